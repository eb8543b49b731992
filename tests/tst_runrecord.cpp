// The run record and the check of a run against the floor table, fed with literal status
// outcomes and times; and the record as a file.

#include "common/showntexts.h"
#include "device/runcheck.h"
#include "device/runrecord.h"

#include <QDateTime>
#include <QtTest>

namespace {

// A record written as text: "t=f/s" a reply at t ms showing floor f in state s (0 停止,
// 1 上行, 2 下行), "t=-" no reply, "t=!c" refused with exception code c.
RunRecord recordOf(const QString& events, qsizetype capacity = RunRecord::kCapacity) {
    RunRecord record(capacity);
    for (const QString& event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = event.split(QLatin1Char('='));
        const qint64 t = parts.at(0).toLongLong();
        const QString what = parts.at(1);
        if (what == QLatin1String("-")) {
            record.addNoReply(t);
        } else if (what.startsWith(QLatin1Char('!'))) {
            record.addRefusal(t, quint8(what.mid(1).toInt()));
        } else {
            const QStringList fs = what.split(QLatin1Char('/'));
            record.addReply(t, fs.at(0).toInt(), quint8(fs.at(1).toInt()));
        }
    }
    return record;
}

// The record back as text, in the same form.
QString textOf(const RunRecord& record) {
    QStringList events;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const RunEntry& e = record.at(i);
        QString what;
        switch (e.kind) {
        case RunEntry::Kind::Reply:
            what = QStringLiteral("%1/%2").arg(e.floor).arg(e.code);
            break;
        case RunEntry::Kind::NoReply:
            what = QStringLiteral("-");
            break;
        case RunEntry::Kind::Refused:
            what = QStringLiteral("!%1").arg(e.code);
            break;
        }
        events << QStringLiteral("%1=%2").arg(e.msecs).arg(what);
    }
    return events.join(QLatin1Char(' '));
}

// A run as floors with their states, one reply a second: "1u" floor 1 going up, "3s"
// stopped at 3, "2d" going down, "-" no reply.
RunRecord runOf(const QString& run) {
    RunRecord record;
    qint64 t = 1'000'000;
    for (const QString& step : run.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        t += 1000;
        if (step == QLatin1String("-")) {
            record.addNoReply(t);
            continue;
        }
        const QChar s = step.back();
        const quint8 state = s == QLatin1Char('u') ? 1 : s == QLatin1Char('d') ? 2 : 0;
        record.addReply(t, step.chopped(1).toInt(), state);
    }
    return record;
}

// A car running the table's layers from one end to the other at `floorMs` a layer, standing
// 3 s before and after, read every `pollMs` from `phaseMs` on. A skipped layer is one the
// sensor does not count: it goes on showing the floor of the layer before.
RunRecord carRun(const FloorTable& table, bool upwards, int floorMs, int pollMs, int phaseMs,
                 const QList<int>& skippedLayers) {
    const qint64 t0 = 1'000'000, departure = t0 + 3000;
    const int layers = int(table.size());
    const qint64 arrival = departure + qint64(layers - 1) * floorMs;
    RunRecord record;
    for (qint64 t = t0 + phaseMs; t <= arrival + 3000; t += pollMs) {
        const int moved =
            t < departure ? 0 : int(qMin<qint64>(layers - 1, (t - departure) / floorMs));
        const int start = upwards ? 0 : layers - 1, back = upwards ? -1 : 1;
        int layer = start - back * moved;
        while (layer != start && skippedLayers.contains(layer))
            layer += back;
        const quint8 state = t < departure || t >= arrival ? 0 : upwards ? 1 : 2;
        record.addReply(t, int(table.at(layer)), state);
    }
    return record;
}

QList<int> ints(const QString& text) {
    QList<int> list;
    for (const QString& n : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list << n.toInt();
    return list;
}

} // namespace

class TestRunRecord : public QObject {
    Q_OBJECT
  private slots:
    void record_data();
    void record();
    void lowerBound();
    void csv();
    void check_data();
    void check();
    void speeds_data();
    void speeds();
    void runs();
    void checkText();
};

void TestRunRecord::record_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QString>("floorsShown");

    QTest::newRow("replies, a gap, a refusal")
        << "1000=1/0 2000=2/1 3500=- 4000=!2 5000=-2/2" << 100
        << "1000=1/0 2000=2/1 3500=- 4000=!2 5000=-2/2" << 0 << "-2 1 2";
    // The byte's whole range of floors: 100 and, from 101 on, below zero down to -155.
    QTest::newRow("floor extremes")
        << "1=100/0 2=-155/2 3=-1/3" << 10 << "1=100/0 2=-155/2 3=-1/3" << 0 << "-155 -1 100";
    QTest::newRow("at the bound the oldest goes")
        << "1=1/1 2=2/1 3=- 4=3/1 5=4/0" << 3 << "3=- 4=3/1 5=4/0" << 2 << "3 4";
    // A floor stays shown while a kept reply shows it.
    QTest::newRow("a dropped floor seen again")
        << "1=5/0 2=6/0 3=5/0 4=7/0" << 2 << "3=5/0 4=7/0" << 2 << "5 7";
    QTest::newRow("the clock set back")
        << "5000=1/0 4000=2/1 6000=3/1" << 10 << "5000=1/0 5000=2/1 6000=3/1" << 0 << "1 2 3";
    QTest::newRow("a bound of one") << "1=1/0 2=- 3=2/0" << 1 << "3=2/0" << 2 << "2";
}

void TestRunRecord::record() {
    QFETCH(QString, events);
    QFETCH(int, capacity);
    QFETCH(QString, kept);
    QFETCH(int, dropped);
    QFETCH(QString, floorsShown);
    const RunRecord r = recordOf(events, capacity);
    QCOMPARE(textOf(r), kept);
    QCOMPARE(r.dropped(), dropped);
    QCOMPARE(r.added(), events.count(QLatin1Char('=')));
    QCOMPARE(r.floorsShown(), ints(floorsShown));
    for (int f : ints(floorsShown))
        QVERIFY(r.showsFloor(f));
    QVERIFY(!r.showsFloor(99));
}

void TestRunRecord::lowerBound() {
    // Wrapped round the ring: the search goes by age, not by slot.
    const RunRecord r = recordOf(QStringLiteral("1=1/0 2=1/0 3=1/0 4=1/0 6=1/0 6=- 9=1/0"), 5);
    QCOMPARE(textOf(r), QStringLiteral("3=1/0 4=1/0 6=1/0 6=- 9=1/0"));
    QCOMPARE(r.lowerBound(0), 0);
    QCOMPARE(r.lowerBound(4), 1);
    QCOMPARE(r.lowerBound(5), 2);
    QCOMPARE(r.lowerBound(6), 2);
    QCOMPARE(r.lowerBound(7), 4);
    QCOMPARE(r.lowerBound(10), 5);
}

void TestRunRecord::csv() {
    const qint64 t = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)).toMSecsSinceEpoch();
    RunRecord r;
    r.addReply(t, -2, 1);
    r.addNoReply(t + 1500);
    r.addRefusal(t + 2000, 0x0B);
    r.addReply(t + 3000, 100, 7);
    const QByteArray bytes = RunRecordCsv(r);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), 5);
    QCOMPARE(bytes.count('\n'), 5);
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(0), Texts::RunCsvHeader);
    QCOMPARE(lines.at(0), QStringLiteral("时间,楼层,状态,事件"));
    const QStringList first = lines.at(1).split(QLatin1Char(','));
    // The time names the moment: read back with its offset it is the same instant.
    QCOMPARE(QDateTime::fromString(first.at(0), Qt::ISODateWithMs).toMSecsSinceEpoch(), t);
    QVERIFY2(first.at(0).startsWith(QLatin1String("2026-03-04T05:06:07.089")),
             qPrintable(first.at(0)));
    QCOMPARE(first.mid(1),
             (QStringList{QStringLiteral("-2"), Texts::GoingUp, Texts::RunEventReply}));
    QCOMPARE(lines.at(2).section(QLatin1Char(','), 1), QStringLiteral(",,无应答"));
    QCOMPARE(lines.at(3).section(QLatin1Char(','), 1), QStringLiteral(",,拒绝（异常码 0B）"));
    QCOMPARE(lines.at(4).section(QLatin1Char(','), 1), QStringLiteral("100,XX,应答"));
}

void TestRunRecord::check_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("run");
    QTest::addColumn<RunCheck::Verdict>("verdict");
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QString>("missed");
    QTest::addColumn<QString>("unexpected");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("outOfOrder");
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<QString>("unseen");
    using V = RunCheck::Verdict;
    const QString t = QStringLiteral("-2 -1 1 2 3");

    QTest::newRow("clean run up, standing at the ends")
        << t << "-2s -2s -2u -1u -1u 1u 2u 3u 3s 3s" << V::Clean << "-2 3"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    QTest::newRow("clean run down") << t << "3s 2d 1d -1d -2d -2s" << V::Clean << "3 -2"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << 0 << "";
    // A slow car (four readings at -1): the floor the sensor skipped is named.
    QTest::newRow("skipped floor") << t << "-2s -1u -1u -1u -1u 2u 2u 3s" << V::Faulty << "-2 3"
                                   << "1"
                                   << ""
                                   << ""
                                   << "" << 0 << "";
    // A fast car (a reading a floor): floor 1 may have passed between two readings.
    QTest::newRow("a floor between two readings") << t << "-2s -1u 2u 3s" << V::Unseen << "-2 3"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "" << 0 << "1";
    QTest::newRow("floor shown twice") << t << "-2s -1u 1u -1u 1u 2u 3s" << V::Faulty << "-2 3"
                                       << ""
                                       << ""
                                       << "-1 1"
                                       << "" << 0 << "";
    QTest::newRow("floor not in the table") << t << "-2s -1u 0u 1u 2u 3s" << V::Faulty << "-2 3"
                                            << ""
                                            << "0"
                                            << ""
                                            << "" << 0 << "";
    QTest::newRow("floors out of order") << t << "-2s -1u 2u 1u 3s" << V::Faulty << "-2 3"
                                         << ""
                                         << ""
                                         << ""
                                         << "1" << 0 << "";
    QTest::newRow("reversal midway, then on to the end")
        << t << "-2s -1u 1u 1s -1d 1u 2u 3s" << V::Reversed << "-2 3"
        << ""
        << ""
        << "-1 1"
        << "" << 0 << "";
    QTest::newRow("reversal midway, back to the start")
        << t << "-2s -1u 1u 1s -1d -2d -2s" << V::NoRun << "0 0"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    QTest::newRow("not yet at the other end") << t << "-2s -1u 1u 2u" << V::NoRun << "0 0"
                                              << ""
                                              << ""
                                              << ""
                                              << "" << 0 << "";
    QTest::newRow("no table") << ""
                              << "-2s -1u 1u 2u 3s" << V::NoTable << "0 0"
                              << ""
                              << ""
                              << ""
                              << "" << 0 << "";
    QTest::newRow("table of one floor") << "1"
                                        << "1s 1s" << V::NoTable << "0 0"
                                        << ""
                                        << ""
                                        << ""
                                        << "" << 0 << "";
    // A floor read through a gap is only missed; the check says the reads failed meanwhile.
    QTest::newRow("no reply inside the run")
        << t << "-2s -1u -1u -1u -1u -1u - 2u 2u 2u 2u 3s" << V::Faulty << "-2 3"
        << "1"
        << ""
        << ""
        << "" << 1 << "";
    // The newest complete run counts, not an older faulty one, and not the wobble after it.
    QTest::newRow("the last run counts")
        << t << "-2s -1u 3s 2d 1d -1d -2s -1u 1u 2u 3s 2d 3u 3s" << V::Clean << "-2 3"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    // The ends. A car often shows the way back as soon as it reaches an end floor, and a
    // departure reading may still show the direction it came with: neither is a reversal.
    QTest::newRow("arrival at the top already going down")
        << t << "-2s -2u -1u 1u 2u 3d 3d 3s" << V::Clean << "-2 3"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    QTest::newRow("arrival at the bottom already going up")
        << t << "3s 2d 1d -1d -2u -2s" << V::Clean << "3 -2"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    QTest::newRow("departure from the bottom still going down")
        << t << "-1d -2d -2d -1u 1u 2u 3s" << V::Clean << "-2 3"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    QTest::newRow("departure from the top still going up")
        << t << "2u 3u 3u 2d 1d -1d -2s" << V::Clean << "3 -2"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    QTest::newRow("turning at both ends, the newest run judged")
        << t << "-2s -1u 1u 2u 3d 3d 2d 1d -1d -2u -2u" << V::Clean << "3 -2"
        << ""
        << ""
        << ""
        << "" << 0 << "";
    // A slow car (three readings a floor): the floor the sensor skipped is named.
    QTest::newRow("turning at both ends, a skipped floor named")
        << t << "-2d -2d -1u -1u -1u -1u -1u -1u 2u 2u 2u 3d" << V::Faulty << "-2 3"
        << "1"
        << ""
        << ""
        << "" << 0 << "";
    // Renumbered tables need not ascend: the ends are the first and the last layer.
    QTest::newRow("table in the layers' order") << "5 7 6"
                                                << "5s 7u 6u 6s" << V::Clean << "5 6"
                                                << ""
                                                << ""
                                                << ""
                                                << "" << 0 << "";
}

void TestRunRecord::check() {
    QFETCH(QString, table);
    QFETCH(QString, run);
    QFETCH(RunCheck::Verdict, verdict);
    QFETCH(QString, ends);
    FloorTable floors;
    for (int f : ints(table))
        floors << f;
    const RunCheck c = CheckRun(runOf(run), floors);
    QCOMPARE(c.verdict, verdict);
    QCOMPARE((QList<int>{c.fromFloor, c.toFloor}), ints(ends));
    QFETCH(QString, missed);
    QFETCH(QString, unexpected);
    QFETCH(QString, repeated);
    QFETCH(QString, outOfOrder);
    QCOMPARE(c.missed, ints(missed));
    QCOMPARE(c.unexpected, ints(unexpected));
    QCOMPARE(c.repeated, ints(repeated));
    QCOMPARE(c.outOfOrder, ints(outOfOrder));
    QTEST(c.unanswered, "unanswered");
    QFETCH(QString, unseen);
    QCOMPARE(c.unseen, ints(unseen));
}

// Readings at several intervals against cars of several speeds, at several phases of the
// readings against the car: a floor is named missed only where readings close together
// around it show that the sensor skipped it; where they were too far apart for this car the
// verdict speaks of the interval instead, and suggests one short enough.
void TestRunRecord::speeds_data() {
    QTest::addColumn<int>("floorMs");
    QTest::addColumn<int>("pollMs");
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<QList<int>>("skipped"); // layers of -2 -1 1 2 3 4
    QTest::addColumn<RunCheck::Verdict>("verdict");
    QTest::addColumn<QString>("missed");
    QTest::addColumn<int>("suggestedMs"); // -1: not compared
    using V = RunCheck::Verdict;
    const QList<int> none, floor2{3}, floorMinus1{1};

    QTest::newRow("0.5 s car, 0.1 s, clean") << 500 << 100 << true << none << V::Clean << "" << 0;
    QTest::newRow("0.5 s car, 0.1 s, 2 skipped")
        << 500 << 100 << true << floor2 << V::Faulty << "2" << 0;
    QTest::newRow("0.5 s car, 0.1 s, 2 skipped, down")
        << 500 << 100 << false << floor2 << V::Faulty << "2" << 0;
    // Next to the end it starts from: the start floor stays on longer.
    QTest::newRow("0.5 s car, 0.1 s, -1 skipped")
        << 500 << 100 << true << floorMinus1 << V::Faulty << "-1" << 0;
    QTest::newRow("0.5 s car, 0.2 s, 2 skipped")
        << 500 << 200 << true << floor2 << V::Faulty << "2" << 0;
    // A reading a floor: one each, when nothing is skipped.
    QTest::newRow("0.5 s car, 0.5 s, clean") << 500 << 500 << true << none << V::Clean << "" << 0;
    QTest::newRow("0.5 s car, 0.5 s, 2 skipped")
        << 500 << 500 << true << floor2 << V::Unseen << "" << 100;
    QTest::newRow("0.6 s car, 1 s, clean") << 600 << 1000 << true << none << V::Unseen << "" << -1;
    QTest::newRow("0.6 s car, 1 s, 2 skipped")
        << 600 << 1000 << true << floor2 << V::Unseen << "" << -1;
    QTest::newRow("0.6 s car, 1 s, 2 skipped, down")
        << 600 << 1000 << false << floor2 << V::Unseen << "" << -1;
    QTest::newRow("1.5 s car, 1 s, 2 skipped")
        << 1500 << 1000 << true << floor2 << V::Faulty << "2" << 0;
    QTest::newRow("3 s car, 1 s, clean") << 3000 << 1000 << true << none << V::Clean << "" << 0;
    QTest::newRow("3 s car, 1 s, 2 skipped")
        << 3000 << 1000 << true << floor2 << V::Faulty << "2" << 0;
}

void TestRunRecord::speeds() {
    QFETCH(int, floorMs);
    QFETCH(int, pollMs);
    QFETCH(bool, upwards);
    QFETCH(QList<int>, skipped);
    QFETCH(RunCheck::Verdict, verdict);
    QFETCH(QString, missed);
    QFETCH(int, suggestedMs);
    const FloorTable table{-2, -1, 1, 2, 3, 4};
    for (int phase : {0, pollMs / 4, pollMs / 2, pollMs * 3 / 4, pollMs - 7}) {
        const RunCheck c = CheckRun(carRun(table, upwards, floorMs, pollMs, phase, skipped), table);
        const QString at = QStringLiteral("phase %1 ms: %2").arg(phase).arg(RunCheckText(c));
        QVERIFY2(c.verdict == verdict, qPrintable(at));
        QVERIFY2(c.upwards == upwards, qPrintable(at));
        QVERIFY2(c.missed == ints(missed), qPrintable(at));
        QVERIFY2(c.intervalMs == pollMs, qPrintable(at));
        QVERIFY2(c.floorMs <= floorMs, qPrintable(at)); // it errs short, never long
        // Every floor not shown is either named or counted as unseen.
        QVERIFY2(c.unseen.isEmpty() == (verdict != RunCheck::Verdict::Unseen), qPrintable(at));
        if (suggestedMs >= 0) QVERIFY2(c.suggestedMs == suggestedMs, qPrintable(at));
        if (c.suggestedMs > 0) {
            QVERIFY2(c.suggestedMs < pollMs, qPrintable(at));
            QVERIFY2(RunCheckText(c).contains(
                         Texts::RunCheckTryShorter.arg(RunSecondsText(c.suggestedMs))),
                     qPrintable(at));
        }
    }
}

// Every run of the record, oldest first; going on from the newest one's arrival finds the
// same runs as checking the whole record, also once the ring has dropped the first entries.
void TestRunRecord::runs() {
    const FloorTable table{-2, -1, 1, 2, 3};
    const RunRecord record =
        runOf(QStringLiteral("1u -2s -1u 1u 2u 3d 2d 1d -1d -2u -1u 2u 3s 3s 2d - 1d -1d -2s -1u"));
    const QList<RunCheck> runs = CheckRuns(record, table);
    const auto summary = [](const QList<RunCheck>& list) {
        QStringList lines;
        for (const RunCheck& r : list)
            lines << QStringLiteral("%1>%2 %3 %4-%5 %6")
                         .arg(r.fromFloor)
                         .arg(r.toFloor)
                         .arg(int(r.verdict))
                         .arg(r.startEntry)
                         .arg(r.endEntry)
                         .arg(r.unanswered);
        return lines.join(QLatin1String(", "));
    };
    using V = RunCheck::Verdict;
    QCOMPARE(summary(runs), QStringLiteral("-2>3 %1 1-5 0, 3>-2 %1 5-9 0, -2>3 %2 9-12 0, "
                                           "3>-2 %1 13-18 1")
                                .arg(int(V::Clean))
                                .arg(int(V::Unseen)));
    QCOMPARE(runs.at(0).upwards, true);
    QCOMPARE(runs.at(1).upwards, false);
    QCOMPARE(summary({CheckRun(record, table)}), summary({runs.last()}));
    QCOMPARE(summary(CheckRuns(record, table, runs.at(1).endEntry)), summary(runs.mid(2)));
    QVERIFY(CheckRuns(record, {}).isEmpty());

    // A ring that has dropped the first run's departure: the rest, numbered as before.
    RunRecord ring(16);
    for (qsizetype i = 0; i < record.size(); ++i) {
        const RunEntry& e = record.at(i);
        if (e.kind == RunEntry::Kind::Reply)
            ring.addReply(e.msecs, e.floor, e.code);
        else
            ring.addNoReply(e.msecs);
    }
    QCOMPARE(ring.dropped(), 4);
    const QList<RunCheck> kept = CheckRuns(ring, table);
    QCOMPARE(summary(kept), summary(runs.mid(1)));
    QCOMPARE(summary(CheckRuns(ring, table, kept.at(0).endEntry - ring.dropped())),
             summary(runs.mid(2)));

    // The runs as the CSV file's second section.
    const QStringList lines = QString::fromUtf8(RunListCsv(runs)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), runs.size() + 3); // the empty line, the header, the runs, the end
    QCOMPARE(lines.at(0), QString());
    QCOMPARE(lines.at(1),
             QStringLiteral("开始,结束,方向,起点,终点,索取间隔（秒）,每层用时（秒）,结果"));
    const QStringList first = lines.at(2).split(QLatin1Char(','));
    QCOMPARE(first.size(), 8);
    QCOMPARE(QDateTime::fromString(first.at(0), Qt::ISODateWithMs).toMSecsSinceEpoch(),
             runs.at(0).startMsecs);
    QCOMPARE(QDateTime::fromString(first.at(1), Qt::ISODateWithMs).toMSecsSinceEpoch(),
             runs.at(0).endMsecs);
    QCOMPARE(first.mid(2),
             (QStringList{Texts::GoingUp, QStringLiteral("-2"), QStringLiteral("3"),
                          QStringLiteral("1"), QStringLiteral("0.67"), Texts::RunCheckClean}));
    QCOMPARE(lines.at(3).section(QLatin1Char(','), 2, 4), QStringLiteral("下行,3,-2"));
    QCOMPARE(lines.at(4).section(QLatin1Char(','), 7), RunVerdictText(runs.at(2)));
    QCOMPARE(lines.last(), QString());
}

void TestRunRecord::checkText() {
    const FloorTable table{-2, -1, 1, 2, 3};
    const RunCheck c = CheckRun(runOf(QStringLiteral("-2s -1u - 0u 2u 2u -1u 2u 3s")), table);
    const QString text = RunCheckText(c);
    QVERIFY2(text.startsWith(Texts::RunCheckRun.left(5)), qPrintable(text));
    for (const QString& part :
         {Texts::RunCheckMissed.arg(QStringLiteral("1")),
          Texts::RunCheckUnexpected.arg(QStringLiteral("0")),
          Texts::RunCheckRepeated.arg(QStringLiteral("-1、2")), Texts::RunCheckUnanswered.arg(1)})
        QVERIFY2(text.contains(part), qPrintable(text + QStringLiteral(" lacks ") + part));
    const QString clean = RunCheckText(CheckRun(runOf(QStringLiteral("-2s -1u 1u 2u 3s")), table));
    QVERIFY2(clean.startsWith(QStringLiteral("全程运行 -2 → 3（")), qPrintable(clean));
    QVERIFY2(clean.endsWith(QStringLiteral("，每 1 秒索取一次）：") + Texts::RunCheckClean),
             qPrintable(clean));

    // Unseen floors are counted, never named, with the car's time per floor and a shorter
    // interval; when none of the offered is short enough, the car should run slower.
    const RunCheck unseen =
        CheckRun(carRun({-2, -1, 1, 2, 3, 4}, true, 600, 1000, 0, {3}), {-2, -1, 1, 2, 3, 4});
    QCOMPARE(RunCheckText(unseen),
             Texts::RunCheckRun.arg(QStringLiteral("-2"), QStringLiteral("4"),
                                    RunTimeText(unseen.startMsecs).mid(11, 8),
                                    RunTimeText(unseen.endMsecs).mid(11, 8), QStringLiteral("1")) +
                 Texts::RunCheckFloorTime.arg(RunSecondsText(unseen.floorMs)) +
                 Texts::RunCheckUnseen.arg(unseen.unseen.size()) +
                 Texts::RunCheckTryShorter.arg(RunSecondsText(unseen.suggestedMs)));
    RunCheck tooFast = unseen;
    tooFast.floorMs = 150;
    tooFast.suggestedMs = 0;
    QVERIFY(RunVerdictText(tooFast).endsWith(Texts::RunCheckTrySlower));
    QCOMPARE(RunSecondsText(1004), QStringLiteral("1"));
    QCOMPARE(RunSecondsText(103), QStringLiteral("0.1"));
    QCOMPARE(RunSecondsText(250), QStringLiteral("0.25"));
}

QTEST_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
