#pragma once

// The record of a run: every status reply taken while polling (its time, the displayed floor
// and the running state), and every status read that got no reply or was refused. Pure values,
// no widget; the session appends, the run curve reads.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

struct RunEntry {
    enum class Kind : quint8 { Reply, NoReply, Refused };
    qint64 msecs = 0; // wall-clock time, milliseconds since 1970 UTC
    qint16 floor = 0; // the displayed floor (Reply)
    quint8 code = 0;  // the running-state byte (Reply) or the exception code (Refused)
    Kind kind = Kind::Reply;
};

// The running-state bytes the sensor reports; any other byte is shown as "XX".
enum class RunningState : quint8 { Stopped = 0, Up = 1, Down = 2 };

// A ring of the newest entries. Polling once a second, the bound of kCapacity entries keeps 24
// hours of it (about 1.4 MB), ten times a second 2.4 hours; at the bound each new entry drops
// the oldest. Appending costs O(1) (amortised while the ring first grows to its bound).
class RunRecord {
  public:
    static constexpr qsizetype kCapacity = 24 * 60 * 60;

    explicit RunRecord(qsizetype capacity = kCapacity);

    // Entries come in time order; a time before the last one (the clock set back) is taken
    // as the last one, so that the record stays ordered.
    void addReply(qint64 msecs, int floor, quint8 runningState);
    void addNoReply(qint64 msecs);
    void addRefusal(qint64 msecs, quint8 code);
    void clear();

    qsizetype capacity() const { return capacity_; }
    qsizetype size() const { return ring_.size(); }
    bool isEmpty() const { return ring_.isEmpty(); }
    // Entry `i` of those kept, 0 the oldest.
    const RunEntry& at(qsizetype i) const { return ring_.at((head_ + i) % ring_.size()); }
    const RunEntry& last() const { return at(size() - 1); }
    // Entries appended since the start or the last clear(), kept or dropped.
    qint64 added() const { return added_; }
    // Entries dropped at the bound since the start or the last clear().
    qint64 dropped() const { return added_ - ring_.size(); }
    // The first kept entry at or after `msecs` (size() when none).
    qsizetype lowerBound(qint64 msecs) const;
    // Whether a kept reply shows `floor`, and every floor the kept replies show, ascending.
    bool showsFloor(int floor) const;
    QList<int> floorsShown() const;

  private:
    void append(RunEntry entry);
    void count(const RunEntry& entry, int by);

    qsizetype capacity_;
    QList<RunEntry> ring_;
    qsizetype head_ = 0; // index in ring_ of the oldest entry once the ring is full
    qint64 added_ = 0;
    // Replies kept per displayed floor (-155 .. 100, as a floor byte shows them).
    std::array<qint32, 256> perFloor_{};
};

// The record as a file a spreadsheet opens: CSV in UTF-8 with a byte-order mark and CR LF line
// ends, as the floor-table files. Header "时间,楼层,状态,事件"; one row per entry, the time in
// ISO 8601 with milliseconds and the local offset from UTC; floor and state empty for an entry
// without a reply.
QByteArray RunRecordCsv(const RunRecord& record);
// The time as the file and the curve give it.
QString RunTimeText(qint64 msecs);
// Its time of day alone, to the second ("14:03:27"), as run checks name their start and end.
QString RunClockText(qint64 msecs);
