#include "device/runcheck.h"

#include "common/showntexts.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

QString floorList(const QList<int>& floors) {
    QStringList names;
    for (int f : floors)
        names << QString::number(f);
    return names.join(Texts::ListSeparator);
}

// The table's floors in the order a run shows them, each once, and where each stands.
struct RunOrder {
    QList<int> floors;
    QHash<int, qsizetype> position;
};

RunOrder orderOf(const FloorTable& table, bool upwards) {
    RunOrder order;
    const qsizetype layers = table.size();
    for (qsizetype i = 0; i < layers; ++i) {
        const int floor = static_cast<int>(table.at(upwards ? i : layers - 1 - i));
        if (order.position.contains(floor)) continue;
        order.position.insert(floor, order.floors.size());
        order.floors << floor;
    }
    return order;
}

struct Ends {
    int bottom = 0, top = 0;
    RunOrder up, down;
};

std::optional<Ends> endsOf(const FloorTable& table) {
    if (table.isEmpty() || table.first() == table.last()) return std::nullopt;
    return Ends{static_cast<int>(table.first()), static_cast<int>(table.last()),
                orderOf(table, true), orderOf(table, false)};
}

qint64 median(QList<qint64>& values) {
    if (values.isEmpty()) return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The run from the reply at `departure` (at one end) to the one at `arrival` (at the other).
RunCheck judge(const RunRecord& record, const Ends& ends, qsizetype departure, qsizetype arrival) {
    RunCheck check;
    const RunEntry& first = record.at(departure);
    const RunEntry& last = record.at(arrival);
    const bool upwards = last.floor == ends.top;
    const RunOrder& order = upwards ? ends.up : ends.down;
    check.upwards = upwards;
    check.fromFloor = first.floor;
    check.toFloor = last.floor;
    check.startMsecs = first.msecs;
    check.endMsecs = last.msecs;
    check.startEntry = record.dropped() + departure;
    check.endEntry = record.dropped() + arrival;

    const qsizetype n = order.floors.size();
    // Per floor of the run's order: shown, shown again after another, shown after a floor
    // that comes later, and the shortest time between two readings that the car passed it in.
    QVarLengthArray<char, 96> seen(n, 0), repeated(n, 0), outOfOrder(n, 0);
    QVarLengthArray<qint64, 96> passGap(n, std::numeric_limits<qint64>::max());
    QSet<int> unexpected;
    const quint8 against = quint8(upwards ? RunningState::Down : RunningState::Up);
    const quint8 stopped = quint8(RunningState::Stopped);
    bool reversed = false;
    QList<qint64> gaps;
    gaps.reserve(arrival - departure);
    qsizetype furthest = -1;
    std::optional<int> previous;
    qsizetype lastPosition = -1; // the last reply showing a floor of the table, and its time
    qint64 lastPositionMsecs = 0;
    // The replies between the ends: their first and last times, and the time the car stood.
    qint64 firstInner = -1, lastInner = -1, standing = 0;
    const RunEntry* previousInner = nullptr;

    for (qsizetype k = departure; k <= arrival; ++k) {
        const RunEntry& e = record.at(k);
        if (k > departure) gaps << e.msecs - record.at(k - 1).msecs;
        if (e.kind != RunEntry::Kind::Reply) {
            ++check.unanswered;
            continue;
        }
        // Only a reading between the end floors can be a reversal: at an end a car may show
        // the way back already, or still the way it came.
        if (k != departure && k != arrival) {
            if (e.code == against) reversed = true;
            if (firstInner < 0)
                firstInner = e.msecs;
            else if (previousInner->floor == e.floor && previousInner->code == stopped &&
                     e.code == stopped)
                standing += e.msecs - previousInner->msecs;
            lastInner = e.msecs;
            previousInner = &e;
        }
        const auto at = order.position.constFind(e.floor);
        const qsizetype p = at == order.position.cend() ? -1 : *at;
        if (p >= 0 && p == lastPosition) lastPositionMsecs = e.msecs;
        if (previous == e.floor) continue;
        previous = e.floor;
        if (p < 0) {
            if (!unexpected.contains(e.floor)) check.unexpected << e.floor;
            unexpected.insert(e.floor);
            continue;
        }
        if (lastPosition >= 0 && lastPosition != p) {
            const qint64 gap = e.msecs - lastPositionMsecs;
            for (qsizetype q = qMin(lastPosition, p) + 1; q < qMax(lastPosition, p); ++q)
                passGap[q] = qMin(passGap[q], gap);
        }
        lastPosition = p;
        lastPositionMsecs = e.msecs;
        if (seen[p])
            repeated[p] = 1;
        else if (p < furthest)
            outOfOrder[p] = 1;
        seen[p] = 1;
        furthest = qMax(furthest, p);
    }

    check.intervalMs = int(median(gaps));
    // The floors between the ends are shown one after another, each for the car's time per
    // floor: the readings between the ends span at most that many floors' times. So this
    // errs short, and a floor is named missed only where it surely would have been read.
    const qsizetype between = n - 2;
    if (between >= 1 && lastInner > firstInner)
        check.floorMs = int(qMax<qint64>(0, lastInner - firstInner - standing) / between);
    for (qsizetype i = 0; i < n; ++i) {
        const int floor = order.floors.at(i);
        if (!seen[i]) (passGap[i] < check.floorMs ? check.missed : check.unseen) << floor;
        if (repeated[i]) check.repeated << floor;
        if (outOfOrder[i]) check.outOfOrder << floor;
    }
    if (!check.unseen.isEmpty()) {
        // Short enough that even a reading late by one interval leaves no floor unread.
        for (int ms : kRunPollIntervalsMs)
            if (2 * ms <= check.floorMs && 5 * ms <= 4 * check.intervalMs) {
                check.suggestedMs = ms;
                break;
            }
    }
    if (reversed)
        check.verdict = RunCheck::Verdict::Reversed;
    else if (!check.missed.isEmpty() || !check.unexpected.isEmpty() || !check.repeated.isEmpty() ||
             !check.outOfOrder.isEmpty())
        check.verdict = RunCheck::Verdict::Faulty;
    else if (!check.unseen.isEmpty())
        check.verdict = RunCheck::Verdict::Unseen;
    else
        check.verdict = RunCheck::Verdict::Clean;
    return check;
}

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QList<RunCheck> CheckRuns(const RunRecord& record, const FloorTable& table) {
    return CheckRuns(record, table, 0);
}

QList<RunCheck> CheckRuns(const RunRecord& record, const FloorTable& table, qsizetype from) {
    QList<RunCheck> runs;
    const std::optional<Ends> ends = endsOf(table);
    if (!ends) return runs;
    // The last reply at an end: which end, and where.
    qsizetype lastAtEnd = -1;
    int lastEnd = 0;
    for (qsizetype k = qMax<qsizetype>(0, from); k < record.size(); ++k) {
        const RunEntry& e = record.at(k);
        if (e.kind != RunEntry::Kind::Reply || (e.floor != ends->bottom && e.floor != ends->top))
            continue;
        if (lastAtEnd >= 0 && e.floor != lastEnd) runs << judge(record, *ends, lastAtEnd, k);
        lastAtEnd = k;
        lastEnd = e.floor;
    }
    return runs;
}

RunCheck CheckRun(const RunRecord& record, const FloorTable& table) {
    RunCheck check;
    const std::optional<Ends> ends = endsOf(table);
    if (!ends) return check;
    check.verdict = RunCheck::Verdict::NoRun;

    // From the newest reply back: the arrival at an end, then the departure from the other.
    qsizetype arrival = -1, departure = -1;
    int arrivalEnd = 0;
    for (qsizetype k = record.size() - 1; k >= 0; --k) {
        const RunEntry& e = record.at(k);
        if (e.kind != RunEntry::Kind::Reply) continue;
        if (arrival < 0) {
            if (e.floor == ends->bottom || e.floor == ends->top) {
                arrival = k;
                arrivalEnd = e.floor;
            }
            continue;
        }
        if (e.floor == arrivalEnd) {
            arrival = k; // an earlier arrival at the same end, after the car last left the other
        } else if (e.floor == (arrivalEnd == ends->bottom ? ends->top : ends->bottom)) {
            departure = k;
            break;
        }
    }
    if (departure < 0) return check;
    return judge(record, *ends, departure, arrival);
}

QString RunSecondsText(int msecs) {
    const int hundredths = qRound(msecs / 10.0);
    if (hundredths % 100 == 0) return QString::number(hundredths / 100);
    QString text = QString::number(hundredths / 100.0, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString RunVerdictText(const RunCheck& check) {
    switch (check.verdict) {
    case RunCheck::Verdict::NoTable:
        return Texts::RunCheckNoTable;
    case RunCheck::Verdict::NoRun:
        return Texts::RunCheckNoRun;
    case RunCheck::Verdict::Reversed:
        return Texts::RunCheckReversed;
    case RunCheck::Verdict::Clean:
        return Texts::RunCheckClean;
    case RunCheck::Verdict::Faulty:
    case RunCheck::Verdict::Unseen:
        break;
    }
    QStringList parts;
    if (!check.missed.isEmpty()) parts << Texts::RunCheckMissed.arg(floorList(check.missed));
    if (!check.unexpected.isEmpty())
        parts << Texts::RunCheckUnexpected.arg(floorList(check.unexpected));
    if (!check.repeated.isEmpty()) parts << Texts::RunCheckRepeated.arg(floorList(check.repeated));
    if (!check.outOfOrder.isEmpty())
        parts << Texts::RunCheckOutOfOrder.arg(floorList(check.outOfOrder));
    if (!check.unseen.isEmpty()) {
        QString unseen;
        if (check.floorMs > 0) unseen = Texts::RunCheckFloorTime.arg(RunSecondsText(check.floorMs));
        unseen += Texts::RunCheckUnseen.arg(check.unseen.size());
        unseen += check.suggestedMs > 0
                      ? Texts::RunCheckTryShorter.arg(RunSecondsText(check.suggestedMs))
                      : Texts::RunCheckTrySlower;
        parts << unseen;
    }
    QString text = parts.join(Texts::RunFaultSeparator);
    if (check.unanswered > 0) text += Texts::RunCheckUnanswered.arg(check.unanswered);
    return text;
}

QString RunCheckText(const RunCheck& check) {
    if (check.verdict == RunCheck::Verdict::NoTable || check.verdict == RunCheck::Verdict::NoRun)
        return RunVerdictText(check);
    return Texts::RunCheckRun.arg(QString::number(check.fromFloor), QString::number(check.toFloor),
                                  RunClockText(check.startMsecs), RunClockText(check.endMsecs),
                                  RunSecondsText(check.intervalMs)) +
           RunVerdictText(check);
}

QByteArray RunListCsv(const QList<RunCheck>& runs) {
    const QString comma = QStringLiteral(","), end = QStringLiteral("\r\n");
    QString text = end + Texts::RunListCsvHeader + end;
    for (const RunCheck& run : runs) {
        text += RunTimeText(run.startMsecs) + comma + RunTimeText(run.endMsecs) + comma +
                (run.upwards ? Texts::GoingUp : Texts::GoingDown) + comma +
                QString::number(run.fromFloor) + comma + QString::number(run.toFloor) + comma +
                RunSecondsText(run.intervalMs) + comma +
                (run.floorMs > 0 ? RunSecondsText(run.floorMs) : QString()) + comma +
                csvField(RunVerdictText(run)) + end;
    }
    return text.toUtf8();
}
