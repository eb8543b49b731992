/*
 * Keeps the newest entries in a ring and writes them out as CSV. The add calls all go through
 * append(), which holds times in order, updates the per-floor counts and overwrites the oldest
 * entry once the ring is full. Floor queries read those counts instead of walking the ring, so the
 * two must change together.
 */
#include "device/runrecord.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "protocol/replies.h"

#include <QDateTime>

#include <algorithm>

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
// The lowest floor a floor byte shows (DisplayedFloor of 101).
constexpr int kLowestShown = -155;

// Floor -155 lands in slot 0 and 100 in slot 255; floors beyond either end share the end slot.
int slotOf(int floor) {
    return std::clamp(floor - kLowestShown, 0, 255);
}

} // namespace

RunRecord::RunRecord(qsizetype capacity) : capacity_(qMax<qsizetype>(1, capacity)) {}

void RunRecord::addReply(qint64 msecs, int floor, quint8 runningState) {
    append({msecs, static_cast<qint16>(floor), runningState, RunEntry::Kind::Reply});
}

void RunRecord::addNoReply(qint64 msecs) {
    append({msecs, 0, 0, RunEntry::Kind::NoReply});
}

void RunRecord::addRefusal(qint64 msecs, quint8 code) {
    append({msecs, 0, code, RunEntry::Kind::Refused});
}

void RunRecord::clear() {
    ring_.clear();
    // While the ring refills, append() leaves head_ alone, so a leftover offset would make at()
    // start in the wrong place.
    head_ = 0;
    added_ = 0;
    perFloor_.fill(0);
}

void RunRecord::append(RunEntry entry) {
    // lowerBound() searches by halves and relies on times never decreasing.
    if (!ring_.isEmpty()) entry.msecs = qMax(entry.msecs, last().msecs);
    ++added_;
    count(entry, 1);
    if (ring_.size() < capacity_) {
        ring_.append(entry);
        return;
    }
    // Must come before the overwrite, which loses the old entry's floor.
    count(ring_.at(head_), -1);
    ring_[head_] = entry;
    // At capacity 3 the head goes 0, 1, 2, 0, always resting on the oldest entry.
    head_ = (head_ + 1) % capacity_;
}

void RunRecord::count(const RunEntry& entry, int by) {
    if (entry.kind == RunEntry::Kind::Reply) perFloor_[slotOf(entry.floor)] += by;
}

qsizetype RunRecord::lowerBound(qint64 msecs) const {
    qsizetype low = 0, high = size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (at(mid).msecs < msecs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool RunRecord::showsFloor(int floor) const {
    // Without the range test, floor 101 would be clamped and answer for floor 100.
    return floor >= kLowestShown && floor < kLowestShown + 256 && perFloor_[slotOf(floor)] > 0;
}

QList<int> RunRecord::floorsShown() const {
    QList<int> floors;
    for (int slot = 0; slot < 256; ++slot)
        if (perFloor_[slot] > 0) floors << slot + kLowestShown;
    return floors;
}

QString RunTimeText(qint64 msecs) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs);
    // With the offset written out, as a local time alone names no moment.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString RunClockText(qint64 msecs) {
    // In "2024-05-01T14:03:27.123+02:00" the time starts at index 11.
    return RunTimeText(msecs).mid(11, 8);
}

QByteArray RunRecordCsv(const RunRecord& record) {
    QString text = Texts::RunCsvHeader + QStringLiteral("\r\n");
    text.reserve(record.size() * 48);
    const QString comma = QStringLiteral(",");
    for (qsizetype i = 0; i < record.size(); ++i) {
        const RunEntry& e = record.at(i);
        text += RunTimeText(e.msecs) + comma;
        switch (e.kind) {
        case RunEntry::Kind::Reply:
            text += QString::number(e.floor) + comma + RunningStateText(e.code) + comma +
                    Texts::RunEventReply;
            break;
        case RunEntry::Kind::NoReply:
            // These commas leave floor and state empty, keeping four columns.
            text += comma + comma + Texts::RunEventNoReply;
            break;
        case RunEntry::Kind::Refused:
            text += comma + comma + Texts::RunEventRefused.arg(IntToHex(e.code, 2));
            break;
        }
        text += QStringLiteral("\r\n");
    }
    return kBom + text.toUtf8();
}
