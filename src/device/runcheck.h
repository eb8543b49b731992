#pragma once

// The run checked against the floor table: the last run of the record from one end of the
// table to the other, and whether it showed every floor of the table, in order, and nothing
// else. Pure.

#include "device/runrecord.h"
#include "device/sessionstate.h"

#include <QList>
#include <QString>

struct RunCheck {
    enum class Verdict {
        NoTable,  // no floor table, or one whose two ends show the same floor
        NoRun,    // the record holds no run from one end of the table to the other
        Clean,    // every floor of the table, in order, and no other
        Faulty,   // floors missed, unexpected, shown twice or out of order
        Reversed, // the car turned back on the way: no one-way run to judge
    };
    Verdict verdict = Verdict::NoTable;
    int fromFloor = 0, toFloor = 0; // the ends, where the run started and ended
    qint64 startMsecs = 0, endMsecs = 0;
    // Floors named in the order of the table (missed, shown twice, out of order) or as shown
    // (unexpected).
    QList<int> missed;
    QList<int> unexpected;
    QList<int> repeated;
    QList<int> outOfOrder;
    // Status reads within the run that got no reply or were refused: a missed floor may
    // only have gone unread.
    int unanswered = 0;
};

// The run ends at the first arrival at one end of the table (layer 0's floor or the last
// layer's) after the car last left the other end; it starts with the last reply at that other
// end. Consecutive replies showing the same floor count once. Costs O(entries of the run) plus
// the entries after it.
RunCheck CheckRun(const RunRecord& record, const FloorTable& table);

// The verdict in words, naming the floors.
QString RunCheckText(const RunCheck& check);
