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
    using V = RunCheck::Verdict;
    const QString t = QStringLiteral("-2 -1 1 2 3");

    QTest::newRow("clean run up, standing at the ends")
        << t << "-2s -2s -2u -1u -1u 1u 2u 3u 3s 3s" << V::Clean << "-2 3"
        << ""
        << ""
        << ""
        << "" << 0;
    QTest::newRow("clean run down") << t << "3s 2d 1d -1d -2d -2s" << V::Clean << "3 -2"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << 0;
    QTest::newRow("skipped floor") << t << "-2s -1u 2u 3s" << V::Faulty << "-2 3"
                                   << "1"
                                   << ""
                                   << ""
                                   << "" << 0;
    QTest::newRow("floor shown twice") << t << "-2s -1u 1u -1u 1u 2u 3s" << V::Faulty << "-2 3"
                                       << ""
                                       << ""
                                       << "-1 1"
                                       << "" << 0;
    QTest::newRow("floor not in the table") << t << "-2s -1u 0u 1u 2u 3s" << V::Faulty << "-2 3"
                                            << ""
                                            << "0"
                                            << ""
                                            << "" << 0;
    QTest::newRow("floors out of order") << t << "-2s -1u 2u 1u 3s" << V::Faulty << "-2 3"
                                         << ""
                                         << ""
                                         << ""
                                         << "1" << 0;
    QTest::newRow("reversal midway, then on to the end")
        << t << "-2s -1u 1u 1s -1d 1u 2u 3s" << V::Reversed << "-2 3"
        << ""
        << ""
        << "-1 1"
        << "" << 0;
    QTest::newRow("reversal midway, back to the start")
        << t << "-2s -1u 1u 1s -1d -2d -2s" << V::NoRun << "0 0"
        << ""
        << ""
        << ""
        << "" << 0;
    QTest::newRow("not yet at the other end") << t << "-2s -1u 1u 2u" << V::NoRun << "0 0"
                                              << ""
                                              << ""
                                              << ""
                                              << "" << 0;
    QTest::newRow("no table") << ""
                              << "-2s -1u 1u 2u 3s" << V::NoTable << "0 0"
                              << ""
                              << ""
                              << ""
                              << "" << 0;
    QTest::newRow("table of one floor") << "1"
                                        << "1s 1s" << V::NoTable << "0 0"
                                        << ""
                                        << ""
                                        << ""
                                        << "" << 0;
    // A floor read through a gap is only missed; the check says the reads failed meanwhile.
    QTest::newRow("no reply inside the run") << t << "-2s -1u - 2u 3s" << V::Faulty << "-2 3"
                                             << "1"
                                             << ""
                                             << ""
                                             << "" << 1;
    // The newest complete run counts, not an older faulty one, and not the wobble after it.
    QTest::newRow("the last run counts")
        << t << "-2s -1u 3s 2d 1d -1d -2s -1u 1u 2u 3s 2d 3u 3s" << V::Clean << "-2 3"
        << ""
        << ""
        << ""
        << "" << 0;
    // Renumbered tables need not ascend: the ends are the first and the last layer.
    QTest::newRow("table in the layers' order") << "5 7 6"
                                                << "5s 7u 6u 6s" << V::Clean << "5 6"
                                                << ""
                                                << ""
                                                << ""
                                                << "" << 0;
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
    QVERIFY2(clean.endsWith(Texts::RunCheckClean), qPrintable(clean));
}

QTEST_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
