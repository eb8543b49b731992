// 自动连接 driven through the window against virtual sensors and peers of the test's own, each on
// a pseudo-terminal of its own, as several ports. These run in real time (probes wait for
// their answers and the 300 ms silence), so they run alone.
#include "fixture.h"

#include "app/settings.h"
#include "app/widgets/indicator.h"
#include "device/sensorsearch.h"
#include "serial/portlist.h"
#include "virtual_sensor.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Worst case for one listed port with nothing on it: eight fast probes and eight slow ones.
constexpr int kSilentPortMs = 8 * 400 + 8 * 1100;

std::unique_ptr<VirtualSensor> startSensor(VirtualSensor::Options o) {
    o.carStill = true;
    auto sensor = std::make_unique<VirtualSensor>(o);
    QString error;
    if (!sensor->start(&error)) qWarning() << error;
    return sensor;
}

// The system reports `ports` (and the list shows them), `chosen` is chosen. 自动连接 reads the
// list again when it starts, and gets the same ports.
void listPorts(TestWindow& w, const QStringList& ports, const QString& chosen,
               const QString& rate = QStringLiteral("9600")) {
    w->portSource = [ports] {
        QList<PortInfo> reported;
        for (const QString& name : ports)
            reported.append({name, {}, {}, true});
        return reported;
    };
    w->refreshPortList();
    w->portCombo->setCurrentIndex(w->portCombo->findText(chosen));
    w->baudCombo->setEditText(rate);
}

// Whether `bytes` are nothing but copies of the search's query.
bool onlyQueries(const QByteArray& bytes) {
    const QByteArray query = SensorRequest::SearchProbe().frame;
    if (bytes.size() % query.size() != 0) return false;
    for (qsizetype i = 0; i < bytes.size(); i += query.size())
        if (bytes.mid(i, query.size()) != query) return false;
    return true;
}

// The broadcast answer of a sensor at `address`.
QByteArray addressAnswer(quint8 address) {
    return WithCrc(Hex("00030200") + QByteArray(1, char(address)));
}

} // namespace

class TestAutoConnect : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void order_data();
    void order();
    void foundOnTheSecondPort();
    void nothingFound();
    void stoppedMidway_data();
    void stoppedMidway();
    void twoSensorsAnswer_data();
    void twoSensorsAnswer();
    void portLostMidSearch();
    void portCreatedAfterTheWindow();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

void TestAutoConnect::order_data() {
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("chosenPort");
    QTest::addColumn<int>("chosenRate");
    QTest::addColumn<QStringList>("portOrder");
    QTest::addColumn<QList<int>>("rateOrder");
    const QStringList abc = {"A", "B", "C"};
    QTest::newRow("chosen port and rate first, then 9600, then as listed")
        << abc << "B" << 19200 << QStringList{"B", "A", "C"}
        << QList<int>{19200, 9600, 1200, 2400, 4800, 38400, 57600, 115200};
    QTest::newRow("9600 chosen is tried once")
        << abc << "A" << 9600 << abc
        << QList<int>{9600, 1200, 2400, 4800, 19200, 38400, 57600, 115200};
    QTest::newRow("the last of each chosen")
        << abc << "C" << 115200 << QStringList{"C", "A", "B"}
        << QList<int>{115200, 9600, 1200, 2400, 4800, 19200, 38400, 57600};
    QTest::newRow("a typed rate the sensor cannot run at is not tried")
        << abc << "A" << 14400 << abc
        << QList<int>{9600, 1200, 2400, 4800, 19200, 38400, 57600, 115200};
    QTest::newRow("a chosen port no longer listed")
        << abc << "COM9" << 1200 << abc
        << QList<int>{1200, 9600, 2400, 4800, 19200, 38400, 57600, 115200};
    QTest::newRow("no port") << QStringList{} << "" << 9600 << QStringList{} << QList<int>{};
}

void TestAutoConnect::order() {
    QFETCH(QStringList, ports);
    QFETCH(QString, chosenPort);
    QFETCH(int, chosenRate);
    QFETCH(QStringList, portOrder);
    QFETCH(QList<int>, rateOrder);
    QList<SensorSearch::Attempt> expected;
    for (const QString& p : portOrder)
        for (const int r : rateOrder)
            expected.append({p, r});
    QCOMPARE(SensorSearch::Order(ports, chosenPort, SensorSearch::kRates, chosenRate), expected);
}

// The sensor at 38400 with address 05 on the second port; the first port stays silent. The
// sensor is found in the fast pass, its configuration and status are shown, and the port and
// rate are kept as chosen ones.
void TestAutoConnect::foundOnTheSecondPort() {
    PtyPeer silent(QStringLiteral("SIM1"));
    QList<qint32> ratesHeard;
    silent.onReceive = [&](const QByteArray&) { ratesHeard << silent.lineSpeed(); };
    VirtualSensor::Options o;
    o.name = QStringLiteral("SIM2");
    o.address = 5;
    o.baudIndex = 5; // 38400
    o.floors = 30;
    o.mode = 1;
    o.type = 1;
    o.carLayer = 4; // shows floor 3 (layers -2, -1, 1, 2, 3 …)
    auto sensor = startSensor(o);
    QList<QByteArray> sensorHeard;
    connect(sensor.get(), &VirtualSensor::requestReceived, this,
            [&](const QByteArray& frame) { sensorHeard << frame; });

    TestWindow w;
    QTemporaryDir settingsDir;
    auto* setup = new RememberedSetup(
        *w, std::make_unique<QSettings>(settingsDir.filePath(QStringLiteral("s.conf")),
                                        QSettings::IniFormat));
    listPorts(w, {QStringLiteral("SIM1"), QStringLiteral("SIM2")}, QStringLiteral("SIM1"));
    w->autoConnectButton->click();
    QCOMPARE(w->autoConnectButton->text(), QStringLiteral("停止连接"));
    QVERIFY(w.panel(0).startsWith(QStringLiteral(" 自动连接：正在试 SIM1，9600（1/32）")));

    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral(" 已连接：SIM2，38400，设备ID 05"),
                              kSilentPortMs);
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("3"), 3000);
    QCOMPARE(w.panel(0), QStringLiteral(" 已连接：SIM2，38400，设备ID 05"));
    QCOMPARE(w->totalFloorsEdit->text(), QStringLiteral("30"));
    QCOMPARE(ItemIndex(w->detectionModeCombo), 1);
    QCOMPARE(ItemIndex(w->sensorTypeCombo), 1);
    QCOMPARE(w->addressEdit->text(), QStringLiteral("05"));
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM2"));
    QCOMPARE(w->baudCombo->currentText(), QStringLiteral("38400"));
    QCOMPARE(w.panel(1), QStringLiteral(" 串口号:SIM2   状态:已开启  波特率:38400"));
    QCOMPARE(w->portButton->text(), QStringLiteral("关闭串口"));
    QCOMPARE(w->portIndicator->brushColor(), clGreen);
    QCOMPARE(w->autoConnectButton->text(), QStringLiteral("自动连接"));
    QVERIFY(w->session->port().isOpen());
    QCOMPARE(sensor->lineRate(), 38400);

    // The first port heard the fast pass's eight probes, in the order promised; the sensor
    // only its own: the probe at 38400, the configuration read and the status read.
    QCOMPARE(ratesHeard.size(), 8);
    QCOMPARE(ratesHeard, (QList<qint32>{9600, 1200, 2400, 4800, 19200, 38400, 57600, 115200}));
    QVERIFY(onlyQueries(silent.received()));
    QCOMPARE(sensorHeard, (QList<QByteArray>{SensorRequest::SearchProbe().frame, WithCrc(Hex("050300000003")),
                                             WithCrc(Hex("050300030002"))}));

    // The next start tries them first.
    QCOMPARE(setup->settings().value(QStringLiteral("port/name")).toString(),
             QStringLiteral("SIM2"));
    QCOMPARE(setup->settings().value(QStringLiteral("port/baudRate")).toString(),
             QStringLiteral("38400"));
    QVERIFY(w.boxes.isEmpty());
}

// Three ports, one held by another program: the two that open are searched in both passes,
// the third is passed over. The panel says the search ended; a box lists each port with what
// happened there, in the order tried, and what to check. The port is closed.
void TestAutoConnect::nothingFound() {
    PtyPeer first(QStringLiteral("SIM1"));
    PtyPeer second(QStringLiteral("SIM2"));
    PtyPeer held(QStringLiteral("SIM3"));
    CommPort holder;
    holder.open(held.name(), 9600);

    TestWindow w;
    listPorts(w, {QStringLiteral("SIM1"), QStringLiteral("SIM2"), QStringLiteral("SIM3")},
              QStringLiteral("SIM2"));
    w->autoConnectButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->session->search().running(), 2 * kSilentPortMs);

    QCOMPARE(w.panel(0), QStringLiteral(" 未找到传感器"));
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Prompt);
    QCOMPARE(w.boxes[0].text.split(QLatin1Char('\n')),
             (QStringList{
                 QStringLiteral("未找到传感器。各端口的情况："),
                 QStringLiteral("SIM2：全部 8 种波特率都没有应答（快速、慢速各一遍）"),
                 QStringLiteral("SIM1：全部 8 种波特率都没有应答（快速、慢速各一遍）"),
                 QStringLiteral("SIM3：无法打开。串口已被其他程序占用，请先关闭占用它的程序。"),
                 QStringLiteral("请检查接线和电源，以及总线上是否另有主站在通信。"),
             }));
    QVERIFY(!w->session->port().isOpen());
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w->portIndicator->brushColor(), clSilver);
    QCOMPARE(w->autoConnectButton->text(), QStringLiteral("自动连接"));
    QCOMPARE(w->searchProgressBar->value(), 0);
    // Both passes: eight probes in each on each port that opened.
    QCOMPARE(first.received(), SensorRequest::SearchProbe().frame.repeated(16));
    QCOMPARE(second.received(), SensorRequest::SearchProbe().frame.repeated(16));
    QVERIFY(held.received().isEmpty());
}

// A search stopped by a second click or by Esc closes the port at once and sends nothing more;
// the sensor (at the last rate tried) has heard nothing it could take.
void TestAutoConnect::stoppedMidway_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("second click") << false;
    QTest::newRow("Esc") << true;
}

void TestAutoConnect::stoppedMidway() {
    QFETCH(bool, byEsc);
    VirtualSensor::Options o;
    o.name = QStringLiteral("SIM1");
    o.baudIndex = 7; // 115200: tried last
    auto sensor = startSensor(o);
    PtyPeer peer(QStringLiteral("SIM0"));

    TestWindow w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    listPorts(w, {QStringLiteral("SIM0"), QStringLiteral("SIM1")}, QStringLiteral("SIM0"));
    w->autoConnectButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() >= 3 * 8, 3000);
    QVERIFY(w->searchProgressBar->value() >= 2);
    if (byEsc)
        QTest::keyClick(w.form.get(), Qt::Key_Escape);
    else
        w->autoConnectButton->click();

    QVERIFY(!w->session->search().running());
    QVERIFY(!w->session->port().isOpen());
    QCOMPARE(w.panel(0), QStringLiteral(" 自动连接已停止，串口已关闭"));
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w->autoConnectButton->text(), QStringLiteral("自动连接"));
    QCOMPARE(w->searchProgressBar->value(), 0);
    // Longer than a probe: nothing more goes out, and every probe that went out before the
    // stop has reached the peer (one may still have been on its way when the stop came).
    const qint32 sent = w->session->line().sentCount();
    QTest::qWait(SensorSearch::kSlowWaitMs);
    QCOMPARE(w->session->line().sentCount(), sent);
    QCOMPARE(peer.received().size(), sent * SensorRequest::SearchProbe().frame.size());
    QVERIFY(onlyQueries(peer.received()));
    QCOMPARE(sensor->counters().requestsSeen, 0);
    QCOMPARE(sensor->reg(VirtualSensor::kRegAddress), quint16(1));
    QCOMPARE(sensor->reg(VirtualSensor::kRegBaudIndex), quint16(7));
    QVERIFY(w.boxes.isEmpty());
}

// Two sensors on one bus answer the broadcast together at 9600: their replies collide into
// garbage, or the slower one's follows the faster one's. Neither is a find.
void TestAutoConnect::twoSensorsAnswer_data() {
    QTest::addColumn<bool>("collide");
    QTest::newRow("at once: the bits collide") << true;
    QTest::newRow("one after the other") << false;
}

void TestAutoConnect::twoSensorsAnswer() {
    QFETCH(bool, collide);
    PtyPeer bus(QStringLiteral("SIM1"));
    bus.onReceive = [&](const QByteArray&) {
        if (bus.lineSpeed() != 9600 || !bus.received().endsWith(SensorRequest::SearchProbe().frame)) return;
        const QByteArray one = addressAnswer(0x01), five = addressAnswer(0x05);
        if (collide) {
            // An RS-485 receiver hears a dominant zero wherever either driver sends one.
            QByteArray both = one;
            for (qsizetype i = 0; i < both.size(); ++i)
                both[i] = char(quint8(one.at(i)) & quint8(five.at(i)));
            bus.write(both);
        } else {
            bus.write(one + five);
        }
    };

    TestWindow w;
    listPorts(w, {QStringLiteral("SIM1")}, QStringLiteral("SIM1"));
    w->autoConnectButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->session->search().running(), kSilentPortMs);
    QCOMPARE(w.panel(0), QStringLiteral(" 未找到传感器"));
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].text.split(QLatin1Char('\n')).value(1),
             QStringLiteral("SIM1：在 9600 波特率下的应答无法辨认，总线上似乎不止一个设备"));
    QVERIFY(!w->session->port().isOpen());
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w->addressEdit->text(), QStringLiteral("01"));
    // Every probe that went out is counted.
    QCOMPARE(w->session->line().sentCount(),
             bus.received().size() / SensorRequest::SearchProbe().frame.size());
}

// The first port's adapter is pulled out while it is probed: no box, and the search goes on to
// the sensor on the next port.
void TestAutoConnect::portLostMidSearch() {
    PtyPeer lost(QStringLiteral("SIM1"));
    lost.onReceive = [&](const QByteArray&) {
        QTimer::singleShot(0, &lost, [&] { lost.hangUp(); });
    };
    VirtualSensor::Options o;
    o.name = QStringLiteral("SIM2");
    auto sensor = startSensor(o);

    TestWindow w;
    listPorts(w, {QStringLiteral("SIM1"), QStringLiteral("SIM2")}, QStringLiteral("SIM1"));
    w->autoConnectButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral(" 已连接：SIM2，9600，设备ID 01"),
                              kSilentPortMs);
    QVERIFY(w->session->port().isOpen());
    QVERIFY(w.boxes.isEmpty());
}

// The adapter is plugged in after the window opened, and nothing has read the port list since:
// 自动连接 reads it again and finds the sensor there. The chosen port, still listed, goes first.
void TestAutoConnect::portCreatedAfterTheWindow() {
    PtyPeer silent(QStringLiteral("SIM1"));
    TestWindow w;
    w->portSource = VirtualPorts;
    w->refreshPortList();
    QCOMPARE(w->portNames(), QStringList{QStringLiteral("SIM1")});

    VirtualSensor::Options o;
    o.name = QStringLiteral("SIM0"); // listed before the chosen port
    o.address = 0x0A;
    auto sensor = startSensor(o);
    QVERIFY(sensor->isRunning());
    QCOMPARE(w->portNames(), QStringList{QStringLiteral("SIM1")});

    w->autoConnectButton->click();
    QCOMPARE(w->portNames(), (QStringList{QStringLiteral("SIM0"), QStringLiteral("SIM1")}));
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM1"));
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral(" 已连接：SIM0，9600，设备ID 0A"),
                              kSilentPortMs);
    // The chosen port was tried first: the silent one heard the fast pass.
    QCOMPARE(silent.received(), SensorRequest::SearchProbe().frame.repeated(8));
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM0"));
    QVERIFY(w.boxes.isEmpty());
}

QTEST_MAIN(TestAutoConnect)
#include "tst_autoconnect.moc"
