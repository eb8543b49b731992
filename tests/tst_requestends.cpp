// How each request ends, as the technician sees it against the virtual sensor: its reply, a
// refusal, or silence past the reply deadline, each named in the first status panel; and the
// line's echo told apart from acknowledgements when writes cross on the line or junk follows
// the replies. These run in real time.
#include "fixture.h"

#include "device/sensorsession.h"
#include "virtual_sensor.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

namespace {

// The deadline, the silence that ends the chunk, and room for a loaded machine.
constexpr int kNamedWithinMs = SensorSession::kReplyDeadlineMs + 300 + 2000;
// A reply held back this long arrives well after its silence was named.
constexpr int kLateTurnaroundMs = SensorSession::kReplyDeadlineMs + 1000;
constexpr int kLateWithinMs = kLateTurnaroundMs + 300 + 3000;
constexpr int kUploadMs = 20000;

const QString kDone = QStringLiteral(" 楼层配置完成！");

enum Action { PollOnce, SetMode, QueryAddress, Upload };

std::unique_ptr<VirtualSensor> runningSensor(VirtualSensor::Options o) {
    o.carStill = true;
    auto sensor = std::make_unique<VirtualSensor>(o);
    QString error;
    if (!sensor->start(&error)) qWarning() << error;
    return sensor;
}

// Opens the window's port on the sensor and generates the floors lowest..highest.
void openWithTable(TestWindow& w, const VirtualSensor& s, const QString& lowest,
                   const QString& highest) {
    w->portCombo->clear();
    w->portCombo->addItem(s.portName());
    w->portButton->click();
    w->lowestFloorEdit->setText(lowest);
    w->highestFloorEdit->setText(highest);
    w->generateTableButton->click();
}

QList<qint16> storedTable(const VirtualSensor& s, int layers) {
    QList<qint16> t;
    for (int k = 0; k < layers; ++k)
        t << qint16(s.reg(quint16(0x20 + k)));
    return t;
}

// -2, -1, 1 … 20: the floors generated from -2 to 20.
QList<qint16> basementsAndTwenty() {
    QList<qint16> t{-2, -1};
    for (qint16 f = 1; f <= 20; ++f)
        t << f;
    return t;
}

QStringList texts(const QSignalSpy& spy) {
    QStringList shown;
    for (const QList<QVariant>& args : spy)
        shown << args.at(0).toString();
    return shown;
}

} // namespace

class TestRequestEnds : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void writesCrossingOnTheLine_data();
    void writesCrossingOnTheLine();
    void junkBehindEveryReply_data();
    void junkBehindEveryReply();
    void silenceNamedThenLateReply_data();
    void silenceNamedThenLateReply();
    void pollingASilentSensor_data();
    void pollingASilentSensor();
    void refusalsNamed_data();
    void refusalsNamed();
    void discoveryProbesStayUnnamed();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

// Two writes clicked 60 ms apart have both acknowledgements in one chunk, which on a line
// without echo are two copies of writes: they are acknowledgements, not echo, and the upload
// that follows runs to its end. Through an echoing adapter the same clicks prove the echo.
void TestRequestEnds::writesCrossingOnTheLine_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("shown"); // once both are answered
    for (const bool echo : {false, true}) {
        const QString line = echo ? QStringLiteral("echoing adapter: ") : QString();
        QTest::newRow(qPrintable(line + QStringLiteral("total, then the upload")))
            << echo << "setTotalFloorsButton" << "uploadButton" << kDone;
        QTest::newRow(qPrintable(line + QStringLiteral("the upload twice")))
            << echo << "uploadButton" << "uploadButton" << kDone;
        QTest::newRow(qPrintable(line + QStringLiteral("the mode twice")))
            << echo << "setDetectionModeButton" << "setDetectionModeButton"
            << QStringLiteral("检测模式配置成功");
    }
}

void TestRequestEnds::writesCrossingOnTheLine() {
    QFETCH(bool, echo);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, shown);
    VirtualSensor::Options o;
    o.echo = echo;
    o.floors = 30;
    o.table = QList<qint16>(90, 7);
    auto sensor = runningSensor(o);
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("-2"), QStringLiteral("20"));
    SetItemIndex(w->detectionModeCombo, 1);

    w->findChild<QPushButton*>(first)->click();
    QTimer::singleShot(60, w->findChild<QPushButton*>(second), &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), shown, kUploadMs);
    QCOMPARE(w->session->port().echoing(), echo);

    // Whatever the clicks left, a whole upload follows.
    w->uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), kDone, kUploadMs);
    QCOMPARE(int(sensor->reg(0x0000)), 22);
    QCOMPARE(storedTable(*sensor, 23), basementsAndTwenty() + QList<qint16>{7});
    QCOMPARE(w->session->port().echoing(), echo);
    QVERIFY(w.boxes.isEmpty());
}

// A stray byte behind every reply, as on an unbiased RS-485 line: each reply still takes
// effect and keeps its text, and nothing takes the line for an echoing one.
void TestRequestEnds::junkBehindEveryReply_data() {
    QTest::addColumn<bool>("echo");
    QTest::newRow("line without echo") << false;
    QTest::newRow("echoing adapter") << true;
}

void TestRequestEnds::junkBehindEveryReply() {
    QFETCH(bool, echo);
    VirtualSensor::Options o;
    o.echo = echo;
    o.junkBehind = 1;
    auto sensor = runningSensor(o);
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("-2"), QStringLiteral("20"));
    SetItemIndex(w->detectionModeCombo, 1);

    w->setDetectionModeButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral("检测模式配置成功"), kNamedWithinMs);
    QCOMPARE(sensor->reg(0x0001), quint16(1));

    w->uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), kDone, kUploadMs);
    QCOMPARE(storedTable(*sensor, 22), basementsAndTwenty());
    QCOMPARE(w->session->state.receivedCount, w->session->state.sentCount);
    QCOMPARE(w->session->port().echoing(), echo);
    QVERIFY(w.boxes.isEmpty());
}

// A request the sensor does not answer in time is named, with what to check; its reply, when it
// comes after all, still takes effect and replaces the text.
void TestRequestEnds::silenceNamedThenLateReply_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("silence");
    QTest::addColumn<QString>("late"); // the panel once the late reply took effect
    QTest::newRow("status read") << int(PollOnce)
                                 << " 状态查询无应答，请检查接线、设备ID和波特率！"
                                 << " ";
    QTest::newRow("mode write") << int(SetMode)
                                << " 检测模式设置无应答，请检查接线、设备ID和波特率！"
                                << "检测模式配置成功";
    QTest::newRow("address query") << int(QueryAddress)
                                   << " 设备ID查询无应答，请检查接线和波特率！"
                                   << " ";
    QTest::newRow("upload block")
        << int(Upload)
        << " 楼层配置未完成（已确认 0/5 层）：传感器无应答，检查后请重新发送楼层配置！"
        << kDone;
}

void TestRequestEnds::silenceNamedThenLateReply() {
    QFETCH(int, action);
    QFETCH(QString, silence);
    QFETCH(QString, late);
    auto sensor = runningSensor({});
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("1"), QStringLiteral("5"));
    SetItemIndex(w->detectionModeCombo, 1);
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);
    QMetaObject::Connection once;
    if (action == Upload) {
        // The total is acknowledged at once; the block's acknowledgement comes late.
        once = connect(sensor.get(), &VirtualSensor::replySent, this, [&] {
            disconnect(once);
            sensor->setTurnaround(kLateTurnaroundMs, false);
        });
    } else {
        sensor->setTurnaround(kLateTurnaroundMs, false);
    }

    switch (action) {
    case PollOnce:
        w->pollOnceButton->click();
        break;
    case SetMode:
        w->setDetectionModeButton->click();
        break;
    case QueryAddress:
        w->queryAddressButton->click();
        break;
    default:
        w->uploadButton->click();
        break;
    }

    QTRY_VERIFY_WITH_TIMEOUT(texts(shown).contains(silence), kNamedWithinMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), late, kLateWithinMs);
    QVERIFY(texts(shown).lastIndexOf(silence) < texts(shown).lastIndexOf(late));
    switch (action) {
    case PollOnce:
        // The car stands at layer 0, which the sensor's own table shows as -2.
        QCOMPARE(w->currentFloorValue->text(), QStringLiteral("-2"));
        break;
    case SetMode:
        QCOMPARE(sensor->reg(0x0001), quint16(1));
        break;
    case QueryAddress:
        QCOMPARE(w->addressEdit->text(), QStringLiteral("01"));
        break;
    default:
        QCOMPARE(storedTable(*sensor, 5), (QList<qint16>{1, 2, 3, 4, 5}));
        break;
    }
    // Nothing was sent again.
    QCOMPARE(sensor->requestsSeen(), action == Upload ? 2 : 1);
    QVERIFY(w.boxes.isEmpty());
}

// Polling asks every second: a silent sensor is named all the same, without a box, and stays
// named while the polls go on, also through an echoing adapter whose echo arrives each time;
// the first reply takes the text away.
void TestRequestEnds::pollingASilentSensor_data() {
    QTest::addColumn<bool>("echo");
    QTest::newRow("line without echo") << false;
    QTest::newRow("echoing adapter") << true;
}

void TestRequestEnds::pollingASilentSensor() {
    QFETCH(bool, echo);
    VirtualSensor::Options o;
    o.echo = echo;
    o.dropEvery = 1;
    auto sensor = runningSensor(o);
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("1"), QStringLiteral("5"));
    const QString silence = QStringLiteral(" 状态查询无应答，请检查接线、设备ID和波特率！");
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);

    w->pollStartButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), silence, kNamedWithinMs);
    shown.clear();
    const qsizetype lines = w.logLines().size();
    // Two more polls, each with its echo where the adapter echoes.
    QTRY_VERIFY_WITH_TIMEOUT(w.logLines().size() >= lines + (echo ? 4 : 2), 3 * kNamedWithinMs);
    QVERIFY2(!texts(shown).contains(QStringLiteral(" ")), qPrintable(texts(shown).join('|')));
    QCOMPARE(w.panel(0), silence);

    sensor->setDropEvery(0);
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("-2"), kNamedWithinMs);
    QCOMPARE(w.panel(0), QStringLiteral(" "));
    w->pollStopButton->click();
    QVERIFY(w.boxes.isEmpty());
}

// An exception reply names the request refused and the exception's meaning; an upload's says
// how far it got. Counting and the pending request stay as they were.
void TestRequestEnds::refusalsNamed_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("refused"); // register
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("received");
    QTest::addColumn<QString>("pending");
    QTest::newRow("mode write, illegal value")
        << int(SetMode) << 0x01 << 0x03 << " 检测模式设置被传感器拒绝：非法数据值（异常码 03）" << 0
        << "01";
    QTest::newRow("mode write, device failure")
        << int(SetMode) << 0x01 << 0x04 << " 检测模式设置被传感器拒绝：从站设备故障（异常码 04）"
        << 0 << "01";
    QTest::newRow("mode write, a code of its own")
        << int(SetMode) << 0x01 << 0x0B << " 检测模式设置被传感器拒绝：未知异常（异常码 0B）" << 0
        << "01";
    QTest::newRow("second block, illegal address")
        << int(Upload) << 0x2A << 0x02
        << " 楼层配置未完成（已确认 10/22 层）：第 10-19 层被拒绝：非法数据地址（异常码 02）"
        << 2 << "2A";
    QTest::newRow("the upload's total, illegal function")
        << int(Upload) << 0x00 << 0x01
        << " 楼层配置未完成（已确认 0/22 层）：总层数设置被拒绝：非法功能（异常码 01）"
        << 0 << "00";
}

void TestRequestEnds::refusalsNamed() {
    QFETCH(int, action);
    QFETCH(int, refused);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, received);
    QFETCH(QString, pending);
    VirtualSensor::Options o;
    o.table = QList<qint16>(90, 7);
    o.refusedRegisters = {quint16(refused)};
    o.refusalCode = quint8(code);
    auto sensor = runningSensor(o);
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("-2"), QStringLiteral("20"));
    SetItemIndex(w->detectionModeCombo, 1);

    const quint16 before = sensor->reg(quint16(refused));
    if (action == SetMode)
        w->setDetectionModeButton->click();
    else
        w->uploadButton->click();

    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), text, kUploadMs);
    QCOMPARE(w->session->state.receivedCount, received);
    QCOMPARE(PendingText(*w), pending);
    QCOMPARE(sensor->reg(quint16(refused)), before);
    QVERIFY(w.boxes.isEmpty());
}

// Discovery's probes at the wrong rates go unanswered by design: its own end texts tell the
// outcome, and no probe is named as unanswered.
void TestRequestEnds::discoveryProbesStayUnnamed() {
    VirtualSensor::Options o;
    o.baudIndex = 4; // 19200: four silent probes first
    auto sensor = runningSensor(o);
    TestWindow w;
    w->portCombo->clear();
    w->portCombo->addItem(sensor->portName());
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);

    w->discoverBaudButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(1), QStringLiteral("波特率 = (19200)，查询成功！"), 15000);

    for (const QString& t : texts(shown))
        QVERIFY2(!t.contains(QStringLiteral("无应答")), qPrintable(t));
    QVERIFY(w.boxes.isEmpty());
}

QTEST_MAIN(TestRequestEnds)
#include "tst_requestends.moc"
