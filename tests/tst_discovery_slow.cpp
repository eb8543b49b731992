// Baud-rate discovery end to end with the window's own one-second timer: a sensor that only
// hears the query at 9600 is found on the fourth step, and the timer's later ticks leave the
// port open at that rate.
#include "fixture.h"

#include "app/widgets/indicator.h"

#include <QComboBox>
#include <QtTest>

class TestDiscoverySlow : public QObject {
    Q_OBJECT
  private slots:
    void findsRateWithRealTimer();

  private:
    PrivateRuntimeDir runtime_;
};

void TestDiscoverySlow::findsRateWithRealTimer() {
    const QByteArray query = Hex("000300110001 D5DE");
    TestWindow w;
    PtyPeer peer;
    QVERIFY(peer.ok());
    QByteArray input;
    int queries = 0;
    peer.onReceive = [&](const QByteArray& piece) {
        input += piece;
        while (input.size() >= query.size()) {
            QCOMPARE(input.left(query.size()), query);
            input.remove(0, query.size());
            ++queries;
            // A sensor on another rate hears only noise and stays silent.
            if (peer.lineSpeed() == 9600) peer.write(WithCrc(Hex("0003020003")));
        }
    };
    w->portCombo->clear();
    w->portCombo->addItem(peer.name());

    w->discoverBaudButton->click();

    QTRY_COMPARE_WITH_TIMEOUT(w.panel(1), QStringLiteral("波特率 = (9600)，查询成功！"), 10000);
    QCOMPARE(queries, 4);
    QCOMPARE(w->discoveryIndicator->brushColor(), clSilver);
    QCOMPARE(w->portButton->text(), QStringLiteral("关闭串口"));

    // Two more periods of the timer: nothing moves any more.
    QTest::qWait(2500);
    QVERIFY(w->session->port().isOpen());
    QCOMPARE(peer.lineSpeed(), 9600);
    QCOMPARE(w->baudCombo->currentText(), QStringLiteral("9600"));
    QCOMPARE(w.panel(1), QStringLiteral("波特率 = (9600)，查询成功！"));
    QCOMPARE(queries, 4);
    QVERIFY(w.boxes.isEmpty());
}

QTEST_MAIN(TestDiscoverySlow)
#include "tst_discovery_slow.moc"
