#include "device/runcheck.h"

#include "common/showntexts.h"

#include <QHash>
#include <QSet>

namespace {

QString floorList(const QList<int>& floors) {
    QStringList names;
    for (int f : floors)
        names << QString::number(f);
    return names.join(Texts::ListSeparator);
}

} // namespace

RunCheck CheckRun(const RunRecord& record, const FloorTable& table) {
    RunCheck check;
    if (table.isEmpty() || table.first() == table.last()) return check;
    const int bottom = static_cast<int>(table.first());
    const int top = static_cast<int>(table.last());
    check.verdict = RunCheck::Verdict::NoRun;

    // From the newest reply back: the arrival at an end, then the departure from the other.
    qsizetype arrival = -1, departure = -1;
    int arrivalEnd = 0;
    for (qsizetype k = record.size() - 1; k >= 0; --k) {
        const RunEntry& e = record.at(k);
        if (e.kind != RunEntry::Kind::Reply) continue;
        if (arrival < 0) {
            if (e.floor == bottom || e.floor == top) {
                arrival = k;
                arrivalEnd = e.floor;
            }
            continue;
        }
        if (e.floor == arrivalEnd) {
            arrival = k; // an earlier arrival at the same end, after the car last left the other
        } else if (e.floor == (arrivalEnd == bottom ? top : bottom)) {
            departure = k;
            break;
        }
    }
    if (departure < 0) return check;

    const bool upwards = arrivalEnd == top;
    check.fromFloor = upwards ? bottom : top;
    check.toFloor = arrivalEnd;
    check.startMsecs = record.at(departure).msecs;
    check.endMsecs = record.at(arrival).msecs;

    // Where each floor of the table stands in the order the run should show them.
    QHash<int, qsizetype> position;
    const qsizetype layers = table.size();
    for (qsizetype i = 0; i < layers; ++i) {
        const int floor = static_cast<int>(table.at(upwards ? i : layers - 1 - i));
        if (!position.contains(floor)) position.insert(floor, position.size());
    }
    const quint8 against = quint8(upwards ? RunningState::Down : RunningState::Up);
    bool reversed = false;
    QSet<int> seen, unexpected, repeated, outOfOrder;
    qsizetype furthest = -1;
    std::optional<int> previous;
    for (qsizetype k = departure; k <= arrival; ++k) {
        const RunEntry& e = record.at(k);
        if (e.kind != RunEntry::Kind::Reply) {
            ++check.unanswered;
            continue;
        }
        if (e.code == against) reversed = true;
        if (previous == e.floor) continue;
        previous = e.floor;
        const auto at = position.constFind(e.floor);
        if (at == position.cend()) {
            if (!unexpected.contains(e.floor)) check.unexpected << e.floor;
            unexpected.insert(e.floor);
            continue;
        }
        if (seen.contains(e.floor)) {
            repeated.insert(e.floor);
        } else if (*at < furthest) {
            outOfOrder.insert(e.floor);
        }
        seen.insert(e.floor);
        furthest = qMax(furthest, *at);
    }
    // In the table's order.
    for (qsizetype i = 0; i < layers; ++i) {
        const int floor = static_cast<int>(table.at(upwards ? i : layers - 1 - i));
        if (!seen.contains(floor) && !check.missed.contains(floor)) check.missed << floor;
        if (repeated.contains(floor) && !check.repeated.contains(floor)) check.repeated << floor;
        if (outOfOrder.contains(floor) && !check.outOfOrder.contains(floor))
            check.outOfOrder << floor;
    }
    if (reversed)
        check.verdict = RunCheck::Verdict::Reversed;
    else if (check.missed.isEmpty() && check.unexpected.isEmpty() && check.repeated.isEmpty() &&
             check.outOfOrder.isEmpty())
        check.verdict = RunCheck::Verdict::Clean;
    else
        check.verdict = RunCheck::Verdict::Faulty;
    return check;
}

QString RunCheckText(const RunCheck& check) {
    switch (check.verdict) {
    case RunCheck::Verdict::NoTable:
        return Texts::RunCheckNoTable;
    case RunCheck::Verdict::NoRun:
        return Texts::RunCheckNoRun;
    default:
        break;
    }
    QString text = Texts::RunCheckRun.arg(
        QString::number(check.fromFloor), QString::number(check.toFloor),
        RunTimeText(check.startMsecs).mid(11, 8), RunTimeText(check.endMsecs).mid(11, 8));
    if (check.verdict == RunCheck::Verdict::Reversed) return text + Texts::RunCheckReversed;
    if (check.verdict == RunCheck::Verdict::Clean) return text + Texts::RunCheckClean;
    QStringList faults;
    if (!check.missed.isEmpty()) faults << Texts::RunCheckMissed.arg(floorList(check.missed));
    if (!check.unexpected.isEmpty())
        faults << Texts::RunCheckUnexpected.arg(floorList(check.unexpected));
    if (!check.repeated.isEmpty()) faults << Texts::RunCheckRepeated.arg(floorList(check.repeated));
    if (!check.outOfOrder.isEmpty())
        faults << Texts::RunCheckOutOfOrder.arg(floorList(check.outOfOrder));
    text += faults.join(Texts::RunFaultSeparator);
    if (check.unanswered > 0) text += Texts::RunCheckUnanswered.arg(check.unanswered);
    return text;
}
