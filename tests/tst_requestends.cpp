// How each request ends, as the technician sees it against the virtual sensor: its reply, a
// refusal, or silence past the reply deadline, each named in the first status panel; one
// request on the line at a time; and the line's echo told apart from acknowledgements, with
// junk around the replies and with a sensor that refuses. These run in real time.
#include "fixture.h"

#include "device/sensorsession.h"
#include "virtual_sensor.h"

#include <QComboBox>
#include <QLoggingCategory>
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

// Counts the requests the sensor heard while another still awaited its reply.
struct LineWatch {
    int requests = 0;
    int replies = 0;
    int overlaps = 0;
    QList<QByteArray> heard;
    void watch(QObject* context, VirtualSensor& s) {
        QObject::connect(&s, &VirtualSensor::requestReceived, context, [this](const QByteArray& f) {
            if (requests != replies) ++overlaps;
            ++requests;
            heard << f;
        });
        QObject::connect(&s, &VirtualSensor::replySent, context, [this] { ++replies; });
        QObject::connect(&s, &VirtualSensor::replyDropped, context, [this] { ++replies; });
    }
};

} // namespace

class TestRequestEnds : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void quickClicksWaitTheirTurn_data();
    void quickClicksWaitTheirTurn();
    void junkAroundEveryReply_data();
    void junkAroundEveryReply();
    void echoingAdapterRefusingSensor_data();
    void echoingAdapterRefusingSensor();
    void silenceNamedThenLateReply_data();
    void silenceNamedThenLateReply();
    void pollingASilentSensor_data();
    void pollingASilentSensor();
    void refusalsNamed_data();
    void refusalsNamed();
    void discoveryProbesStayUnnamed();
    void garbledSettlingRead();
    void repliesInPieces();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

// Two writes clicked 60 ms apart to a sensor that takes 200 ms to answer: the second goes out
// only once the first is answered, the sensor never hears a request while its reply is due,
// and the upload that follows runs to its end; on a line without echo and through an echoing
// adapter.
void TestRequestEnds::quickClicksWaitTheirTurn_data() {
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

void TestRequestEnds::quickClicksWaitTheirTurn() {
    QFETCH(bool, echo);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, shown);
    VirtualSensor::Options o;
    o.echo = echo;
    o.floors = 30;
    o.table = QList<qint16>(90, 7);
    o.turnaroundMs = 200;
    auto sensor = runningSensor(o);
    LineWatch line;
    line.watch(this, *sensor);
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("-2"), QStringLiteral("20"));
    SetItemIndex(w->detectionModeCombo, 1);

    w->findChild<QPushButton*>(first)->click();
    QTimer::singleShot(60, w->findChild<QPushButton*>(second), &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), shown, kUploadMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w->session->lineBusy() && w->session->queuedRequests() == 0,
                             kUploadMs);
    QCOMPARE(w->session->lineEcho(), echo ? LineEcho::Present : LineEcho::Absent);

    // Whatever the clicks left, a whole upload follows.
    w->uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), kDone, kUploadMs);
    QCOMPARE(int(sensor->reg(0x0000)), 22);
    QCOMPARE(storedTable(*sensor, 23), basementsAndTwenty() + QList<qint16>{7});
    QCOMPARE(line.overlaps, 0);
    QCOMPARE(sensor->counters().collisions, 0);
    QCOMPARE(w->session->lineEcho(), echo ? LineEcho::Present : LineEcho::Absent);
    QVERIFY(w.boxes.isEmpty());
}

// A stray byte behind every reply, or an idle-line byte (00, FF) in front of it, as on an
// unbiased RS-485 line: each reply still takes effect and keeps its text, and the line's echo
// is learned as it is.
void TestRequestEnds::junkAroundEveryReply_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<int>("behind");
    for (const bool echo : {false, true}) {
        const QString line = echo ? QStringLiteral("echoing adapter, ") : QString();
        QTest::newRow(qPrintable(line + "a random byte behind")) << echo << QByteArray() << 1;
        QTest::newRow(qPrintable(line + "00 in front")) << echo << Hex("00") << 0;
        QTest::newRow(qPrintable(line + "FF in front")) << echo << Hex("FF") << 0;
    }
}

void TestRequestEnds::junkAroundEveryReply() {
    QFETCH(bool, echo);
    QFETCH(QByteArray, lead);
    QFETCH(int, behind);
    VirtualSensor::Options o;
    o.echo = echo;
    o.junkBehind = behind;
    o.leadBytes = lead;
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
    QCOMPARE(w->session->line().receivedCount(), w->session->line().sentCount());
    // A reply behind a byte proves nothing of the echo; the echo itself does.
    QVERIFY(w->session->lineEcho() != (echo ? LineEcho::Absent : LineEcho::Present));
    if (echo) QCOMPARE(w->session->lineEcho(), LineEcho::Present);
    QVERIFY(w.boxes.isEmpty());
}

// An echoing adapter whose sensor refuses every write, the first command after opening being a
// write: the copy of the write is never taken for its acknowledgement, the refusal is named,
// and nothing is shown as done.
void TestRequestEnds::echoingAdapterRefusingSensor_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("mode write") << int(SetMode)
                                << " 检测模式设置被传感器拒绝：从站设备故障（异常码 04）";
    QTest::newRow("upload")
        << int(Upload)
        << " 楼层配置未完成（已确认 0/5 层）：总层数设置被拒绝：从站设备故障（异常码 04）";
}

void TestRequestEnds::echoingAdapterRefusingSensor() {
    QFETCH(int, action);
    QFETCH(QString, text);
    VirtualSensor::Options o;
    o.echo = true;
    o.refusedRegisters = {0x00, 0x01, 0x02};
    for (quint16 r = 0x20; r < 0x20 + 90; ++r)
        o.refusedRegisters << r;
    auto sensor = runningSensor(o);
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("1"), QStringLiteral("5"));
    SetItemIndex(w->detectionModeCombo, 1);
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);
    (action == SetMode ? w->setDetectionModeButton : w->uploadButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), text, kNamedWithinMs);
    // Wait past another deadline: nothing more may come of it.
    QTest::qWait(SensorSession::kReplyDeadlineMs + 100);
    QCOMPARE(w.panel(0), text);
    for (const QString& t : SpiedTexts(shown))
        QVERIFY2(!t.contains(QStringLiteral("成功")) && !t.contains(QStringLiteral("完成！")),
                 qPrintable(t));
    QCOMPARE(sensor->reg(0x0001), quint16(0));
    QCOMPARE(w->session->lineEcho(), LineEcho::Present);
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
    // A first write goes behind a status read that learns the echo, answered at once; so is
    // the upload's total. The reply after those comes late.
    const int onTime = action == Upload ? 2 : action == SetMode ? 1 : 0;
    int replies = 0;
    const auto lateFrom = [&] {
        if (replies == onTime) sensor->setTurnaround(kLateTurnaroundMs, false);
    };
    lateFrom();
    connect(sensor.get(), &VirtualSensor::replySent, this, [&] {
        ++replies;
        lateFrom();
    });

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

    QTRY_VERIFY_WITH_TIMEOUT(SpiedTexts(shown).contains(silence), kNamedWithinMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), late, kLateWithinMs);
    QVERIFY(SpiedTexts(shown).lastIndexOf(silence) < SpiedTexts(shown).lastIndexOf(late));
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
    QCOMPARE(sensor->requestsSeen(), onTime + 1);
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
    // Through an echoing adapter the text says that only the echo came back.
    const QString silence =
        echo ? QStringLiteral(" 状态查询无应答（只收到本机发送的回显），请检查接线、设备ID和波特率！")
             : QStringLiteral(" 状态查询无应答，请检查接线、设备ID和波特率！");
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);

    w->pollStartButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), silence, kNamedWithinMs);
    shown.clear();
    const qsizetype lines = w.logLines().size();
    // Two more polls, each with its echo where the adapter echoes.
    QTRY_VERIFY_WITH_TIMEOUT(w.logLines().size() >= lines + (echo ? 4 : 2), 3 * kNamedWithinMs);
    QVERIFY2(!SpiedTexts(shown).contains(QStringLiteral(" ")),
             qPrintable(SpiedTexts(shown).join('|')));
    QCOMPARE(w.panel(0), silence);

    sensor->setDropEvery(0);
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("-2"), kNamedWithinMs);
    QCOMPARE(w.panel(0), QStringLiteral(" "));
    w->pollStopButton->click();
    QVERIFY(w.boxes.isEmpty());
}

// An exception reply names the request refused and the exception's meaning; an upload's says
// how far it got. A refusal counts as an answer received, as the status read ahead of the
// first write does, and nothing after it goes out.
void TestRequestEnds::refusalsNamed_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("refused"); // register
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("received");
    QTest::newRow("mode write, illegal value")
        << int(SetMode) << 0x01 << 0x03 << " 检测模式设置被传感器拒绝：非法数据值（异常码 03）" << 2;
    QTest::newRow("mode write, device failure")
        << int(SetMode) << 0x01 << 0x04 << " 检测模式设置被传感器拒绝：从站设备故障（异常码 04）"
        << 2;
    QTest::newRow("mode write, a code of its own")
        << int(SetMode) << 0x01 << 0x0B << " 检测模式设置被传感器拒绝：未知异常（异常码 0B）" << 2;
    QTest::newRow("second block, illegal address")
        << int(Upload) << 0x2A << 0x02
        << " 楼层配置未完成（已确认 10/22 层）：第 10-19 层被拒绝：非法数据地址（异常码 02）"
        << 4;
    QTest::newRow("the upload's total, illegal function")
        << int(Upload) << 0x00 << 0x01
        << " 楼层配置未完成（已确认 0/22 层）：总层数设置被拒绝：非法功能（异常码 01）" << 2;
}

void TestRequestEnds::refusalsNamed() {
    QFETCH(int, action);
    QFETCH(int, refused);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, received);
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
    QCOMPARE(w->session->line().receivedCount(), received);
    QVERIFY(!w->session->lineBusy());
    QCOMPARE(w->session->queuedRequests(), 0);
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

    for (const QString& t : SpiedTexts(shown))
        QVERIFY2(!t.contains(QStringLiteral("无应答")), qPrintable(t));
    QVERIFY(w.boxes.isEmpty());
}

namespace {

// The line's decisions as its logging category tells them, gathered while it lives.
class LineDecisions {
  public:
    LineDecisions() {
        seen_ = &messages;
        QLoggingCategory::setFilterRules(QStringLiteral("fsc.line.debug=true"));
        previous_ = qInstallMessageHandler(&LineDecisions::handler);
    }
    ~LineDecisions() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        seen_ = nullptr;
    }
    int count(const QString& text) const {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&](const QString& m) { return m.contains(text); }));
    }
    QStringList messages;

  private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (seen_ && QLatin1String(context.category) == QLatin1String("fsc.line")) {
            *seen_ << text;
            return;
        }
        if (previous_) previous_(type, context, text);
    }
    static inline QStringList* seen_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
};

} // namespace

// The status read that settles the echo before the first write hears a reply with a bad CRC:
// that settles nothing, so another read goes before the write, and the write, then the upload,
// are acknowledged and shown so.
void TestRequestEnds::garbledSettlingRead() {
    VirtualSensor::Options o;
    o.corruptEvery = 1; // the first reply only, below
    auto sensor = runningSensor(o);
    connect(sensor.get(), &VirtualSensor::replySent, this, [&] { sensor->setCorruptEvery(0); });
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("1"), QStringLiteral("5"));
    SetItemIndex(w->detectionModeCombo, 1);
    QSignalSpy shown(w->session, &SensorSession::outcomeShown);

    w->setDetectionModeButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), QStringLiteral("检测模式配置成功"), kNamedWithinMs + 2000);
    QVERIFY(SpiedTexts(shown).contains(
        QStringLiteral(" 状态查询无应答（收到的应答校验错误），请检查接线、设备ID和波特率！")));
    QCOMPARE(w->session->lineEcho(), LineEcho::Absent);
    QCOMPARE(sensor->reg(0x0001), quint16(1));

    w->uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), kDone, kUploadMs);
    QCOMPARE(storedTable(*sensor, 5), (QList<qint16>{1, 2, 3, 4, 5}));
    QVERIFY(w.boxes.isEmpty());
}

// An upload at 9600 baud whose every reply comes in two pieces 5 ms apart: each is taken the
// moment its last byte is in, none waits for a silence, and the log alternates each request
// with its reply.
void TestRequestEnds::repliesInPieces() {
    VirtualSensor::Options o;
    o.pauseEvery = 1;
    o.pauseMs = 5;
    auto sensor = runningSensor(o);
    TestWindow w;
    openWithTable(w, *sensor, QStringLiteral("-2"), QStringLiteral("20"));
    w->pollOnceButton->click(); // the echo learned first
    QTRY_VERIFY_WITH_TIMEOUT(w->session->lineEcho() == LineEcho::Absent, kNamedWithinMs);
    QTRY_VERIFY(!w->session->lineBusy());
    const QStringList before = w.logLines();
    QList<QByteArray> heard, replies;
    connect(sensor.get(), &VirtualSensor::requestReceived, this,
            [&](const QByteArray& f) { heard << f; });
    connect(sensor.get(), &VirtualSensor::replySent, this,
            [&](const QByteArray& r) { replies << r; });

    LineDecisions decisions;
    w->uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), kDone, kUploadMs);

    QCOMPARE(heard.size(), 4); // the total and three blocks
    QCOMPARE(replies.size(), 4);
    QCOMPARE(sensor->counters().pausedReplies, 4 + 1);
    QCOMPARE(decisions.count(QStringLiteral("taken as it arrived")), 4);
    QCOMPARE(decisions.count(QStringLiteral("taken at the chunk's end")), 0);
    QStringList expected;
    for (int i = 0; i < 4; ++i)
        expected << SentLine(heard.at(i)) << ReceivedLine(replies.at(i));
    QCOMPARE(w.logLines().mid(before.size()), expected);
    QVERIFY(w.boxes.isEmpty());
}

QTEST_MAIN(TestRequestEnds)
#include "tst_requestends.moc"
