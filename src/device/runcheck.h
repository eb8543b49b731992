#pragma once

// Runs checked against the floor table: each run of the record from one end of the table to
// the other, and whether it showed every floor of the table, in order, and nothing else. What
// the readings could not have seen is told apart from what the sensor got wrong. Pure.

#include "device/runrecord.h"
#include "device/sessionstate.h"

#include <QList>
#include <QString>

#include <array>

// The polling intervals the run curve offers, in milliseconds, the default first.
inline constexpr std::array<int, 4> kRunPollIntervalsMs{1000, 500, 200, 100};

struct RunCheck {
    enum class Verdict {
        NoTable,  // no floor table, or one whose two ends show the same floor
        NoRun,    // the record holds no run from one end of the table to the other
        Clean,    // every floor of the table, in order, and no other
        Faulty,   // floors missed, unexpected, shown twice or out of order: the sensor
        Reversed, // the car turned back between the ends: no one-way run to judge
        Unseen,   // nothing wrong was seen, but floors may have passed between two readings
                  // too far apart for this car: the reading, not the sensor
    };
    Verdict verdict = Verdict::NoTable;
    int fromFloor = 0, toFloor = 0; // the ends, where the run started and ended
    bool upwards = false;           // from layer 0's floor to the last layer's (上行)
    qint64 startMsecs = 0, endMsecs = 0;
    // The run's departure and arrival readings, numbered since the record began (the index
    // in the record plus RunRecord::dropped()).
    qint64 startEntry = 0, endEntry = 0;
    // Floors named in the order of the table (missed, shown twice, out of order) or as shown
    // (unexpected). A floor is named missed only where the readings around it were closer
    // together than the car's time per floor: a floor the sensor showed could not have
    // passed between them.
    QList<int> missed;
    QList<int> unexpected;
    QList<int> repeated;
    QList<int> outOfOrder;
    // Status reads within the run that got no reply or were refused: a missed floor may
    // only have gone unread.
    int unanswered = 0;
    // Floors of the table no reading showed, where the readings around them were too far
    // apart to tell (in the order of the table). They are counted, never named.
    QList<int> unseen;
    // The readings' interval: the median time between status reads in the run.
    int intervalMs = 0;
    // The car's time per floor, estimated from the run (the readings between the ends over
    // the floors between them, leaving out standing still); 0 when too few readings tell.
    int floorMs = 0;
    // For unseen floors: the longest offered interval short enough for this car, when it is
    // shorter than the one read at; 0 when none is (the car should run slower).
    int suggestedMs = 0;
};

// Every run of the record, oldest first. A run ends at an arrival at one end of the table
// (layer 0's floor or the last layer's) after the car last left the other end, and starts with
// the last reply at that other end; the arrival's end is where the next run starts. A reading
// at an end floor never counts as a reversal, whatever direction it shows. Consecutive replies
// showing the same floor count once. Costs O(entries).
QList<RunCheck> CheckRuns(const RunRecord& record, const FloorTable& table);
// The same from index `from` on, as if the record began there: a caller that keeps the runs
// found so far goes on from the last one's arrival (its endEntry - record.dropped()) and
// finds the same runs as a check of the whole record would.
QList<RunCheck> CheckRuns(const RunRecord& record, const FloorTable& table, qsizetype from);
// The newest run (NoRun when there is none, NoTable without a table). Costs O(entries of the
// run) plus the entries after it.
RunCheck CheckRun(const RunRecord& record, const FloorTable& table);

// The verdict in words: the run, the readings' interval, and what was found.
QString RunCheckText(const RunCheck& check);
// The verdict alone, without the run's ends and times (for the list of runs).
QString RunVerdictText(const RunCheck& check);
// An interval in seconds as the texts give it: "1", "0.5", "0.25".
QString RunSecondsText(int msecs);
// Whether the verdict points at the sensor (a fault found).
inline bool PointsAtSensor(const RunCheck& check) {
    return check.verdict == RunCheck::Verdict::Faulty;
}

// The runs as a section of the record's CSV file: an empty line, the header "开始,结束,方向,
// 起点,终点,索取间隔（秒）,每层用时（秒）,结果", then a row per run, oldest first. UTF-8, CR LF,
// no byte-order mark (it follows the readings).
QByteArray RunListCsv(const QList<RunCheck>& runs);
