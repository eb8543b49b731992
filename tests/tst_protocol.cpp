// Register requests on the wire, what each answer does, the traffic log's lines and status
// polling, on a line on simulated time whose far end is the test. Frames are the sensor's own,
// as a MODBUS master and slave exchange them.
#include "fixture.h"
#include "app/widgets/logview.h"

#include "device/sensorsession.h"

#include "app/trafficlog.h"
#include "app/widgets/indicator.h"
#include "device/sensorsession.h"
#include "common/errors.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

class TestProtocol : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void logLine_data();
    void logLine();
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void addressField_data();
    void addressField();
    void closedPortSendsNothing();
    void dispatcher_data();
    void dispatcher();
    void statusReply_data();
    void statusReply();
    void largestChunkIsOneLine();
    void commandsAfterAPoll_data();
    void commandsAfterAPoll();
    void firstWriteLearnsTheEcho_data();
    void firstWriteLearnsTheEcho();
    void polling();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

void TestProtocol::logLine_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::newRow("status request") << kSentPrefix << Hex("010300030002340B")
                                    << QStringLiteral("串口发送：01 03 00 03 00 02 34 0B ");
    QTest::newRow("address reply") << kReceivedPrefix << Hex("00030200054587")
                                   << QStringLiteral("串口接收：00 03 02 00 05 45 87 ");
    QTest::newRow("empty frame") << kSentPrefix << QByteArray() << QStringLiteral("串口发送：");
    QTest::newRow("zero and AB") << kReceivedPrefix << Hex("00AB")
                                 << QStringLiteral("串口接收：00 AB ");
    QByteArray largest(2048, '\xAB');
    QTest::newRow("largest chunk")
        << kReceivedPrefix << largest << kReceivedPrefix + QStringLiteral("AB ").repeated(2048);
}

void TestProtocol::logLine() {
    QFETCH(QString, prefix);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    QCOMPARE(LogLine(prefix, bytes), line);
}

// Each request a button sends as a peer at the other end of the line reads it, with the
// register of the request it leaves on the line; the commands that await an answer stop
// polling first. (The total
// floors write has its own table with its refusals.)
void TestProtocol::requestsOnTheWire_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("item"); // the mode or type chosen; -1 for none
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<bool>("stopsPolling");
    QTest::newRow("read-back") << "readConfigButton" << -1 << Hex("01030000000305CB") << "00"
                               << true;
    QTest::newRow("status") << "pollOnceButton" << -1 << Hex("010300030002340B") << "03"
                            << false;
    QTest::newRow("mode 0") << "setDetectionModeButton" << 0 << Hex("010600010000D80A") << "01"
                            << true;
    QTest::newRow("mode 1") << "setDetectionModeButton" << 1 << Hex("01060001000119CA") << "01"
                            << true;
    QTest::newRow("type 0") << "setSensorTypeButton" << 0 << Hex("010600020000280A") << "02"
                            << true;
    QTest::newRow("type 1") << "setSensorTypeButton" << 1 << WithCrc(Hex("010600020001")) << "02"
                            << true;
}

void TestProtocol::requestsOnTheWire() {
    QFETCH(QString, command);
    QFETCH(int, item);
    QFETCH(QByteArray, frame);
    QFETCH(QString, pending);
    QFETCH(bool, stopsPolling);
    TestWindow w(TestWindow::Line::Simulated);
    OpenQuietPort(w);
    const QStringList lines = w.logLines();
    if (item >= 0) {
        w->detectionModeCombo->setCurrentIndex(item);
        w->sensorTypeCombo->setCurrentIndex(item);
    }
    // Polling on, without a tick during the test.
    w->session->pollTimer().start(3600 * 1000);
    w->findChild<QPushButton*>(command)->click();
    w.advance(10);
    QCOMPARE(w.written(), QList<QByteArray>{frame});
    QCOMPARE(w->session->pollTimer().isActive(), !stopsPolling);
    QCOMPARE(PendingText(*w), pending);
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("2"));
    QCOMPARE(w.logLines(), lines + QStringList{SentLine(frame)});
    QVERIFY(w.boxes.isEmpty());
}

// The address field as technicians type it, in a single request and in a poll tick, read on
// the far end of the line.
void TestProtocol::addressField_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("frame"); // empty: nothing goes out
    QTest::addColumn<QString>("error");    // the error box's text, if any
    const QByteArray toDevice1 = Hex("010300030002340B");
    const QByteArray toDevice10 = WithCrc(Hex("0A0300030002"));
    QTest::newRow("two digits") << "01" << toDevice1 << "";
    QTest::newRow("blanks around") << " 01 " << toDevice1 << "";
    QTest::newRow("blank between") << "0 1" << toDevice1 << "";
    QTest::newRow("one digit") << "1" << toDevice1 << "";
    QTest::newRow("one digit, blanks") << " 1 " << toDevice1 << "";
    QTest::newRow("lower case") << "0a" << toDevice10 << "";
    QTest::newRow("one lower-case digit") << "a" << toDevice10 << "";
    QTest::newRow("one upper-case digit") << "A" << toDevice10 << "";
    QTest::newRow("three digits") << "1A2" << QByteArray()
                                  << "'$1A2' is not a valid integer value.";
    QTest::newRow("not hex") << "0," << QByteArray() << "'$0,' is not a valid integer value.";
    QTest::newRow("empty") << "" << QByteArray() << "";
    QTest::newRow("only blanks") << "  " << QByteArray() << "";
}

void TestProtocol::addressField() {
    QFETCH(QString, address);
    QFETCH(QByteArray, frame);
    QFETCH(QString, error);
    TestWindow w(TestWindow::Line::Simulated);
    // The sensor answers, so that the line is free for the tick's read.
    w.sim->channel.respond = [](const QByteArray& request) {
        return request.at(1) == 0x03 ? WithCrc(request.left(1) + Hex("0304000100 05"))
                                     : QByteArray();
    };
    OpenPort(w);
    w.advance(100);
    w->addressEdit->setText(address);
    QList<ShownBox> expectedBoxes;

    const auto verifyRequest = [&] {
        if (!error.isEmpty()) expectedBoxes.append({ShownBox::Error, error});
        QCOMPARE(w.boxes.size(), expectedBoxes.size());
        for (qsizetype i = 0; i < expectedBoxes.size(); ++i)
            QCOMPARE(w.boxes.at(i).text, expectedBoxes.at(i).text);
        const QList<QByteArray> written = w.written();
        if (frame.isEmpty()) {
            QVERIFY(written.isEmpty());
            QVERIFY(w.logLines().isEmpty());
        } else {
            QCOMPARE(written, QList<QByteArray>{frame});
            QVERIFY(w.logLines().contains(SentLine(frame)));
        }
    };

    w->pollOnceButton->click();
    w.advance(10);
    verifyRequest();
    if (!frame.isEmpty()) QCOMPARE(w->currentFloorValue->text(), QStringLiteral("5"));
    // A poll tick reads the field the same way; an empty one makes no box either.
    w->pollStartButton->click();
    w.advance(SensorSession::kPollIntervalMs + 10);
    w->pollStopButton->click();
    verifyRequest();

    // Only what went out is counted.
    const int counted = frame.isEmpty() ? 0 : 2;
    QCOMPARE(w->session->line().sentCount(), counted);
    QCOMPARE(w->sentCountEdit->text(), QString::number(counted));
}

// With the port closed nothing goes out, so nothing may look sent: no count, no log line, and
// the first panel says why, every time (a poll tick would otherwise look like a silent sensor).
void TestProtocol::closedPortSendsNothing() {
    TestWindow w(TestWindow::Line::Simulated);
    const QList<QPushButton*> commands = {w->pollOnceButton, w->readConfigButton,
                                          w->setDetectionModeButton, w->setSensorTypeButton,
                                          w->queryAddressButton, w->setAddressButton,
                                          w->setBaudButton};
    w->newAddressEdit->setText(QStringLiteral("05"));
    for (QPushButton* command : commands) {
        w->statusPanels->setPanelText(0, QStringLiteral("earlier"));
        command->click();
        QCOMPARE(w.panel(0), kPortNotOpen);
    }
    w->session->pollTick();
    QCOMPARE(w.panel(0), kPortNotOpen);
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("0"));
    QVERIFY(w.logLines().isEmpty());
    QVERIFY(w.boxes.isEmpty());
    // The query gives the address field back.
    QCOMPARE(w->addressEdit->text(), QStringLiteral("01"));
}

// What one chunk does, given the request on the line and the address. The window starts with
// floor 88, 7 floors, detection mode 0 and sensor type 1, so that every effect shows; the
// first panel says "earlier" until something replaces it.
void TestProtocol::dispatcher_data() {
    QTest::addColumn<QString>("command"); // the button whose request is on the line; "" none
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("panel0");
    QTest::addColumn<int>("replies");
    QTest::addColumn<QString>("floor"); // currentFloorValue afterwards
    QTest::addColumn<QString>("total"); // totalFloorsEdit afterwards
    QTest::addColumn<int>("mode");      // detectionModeCombo afterwards
    QTest::addColumn<int>("type");      // sensorTypeCombo afterwards

    const QByteArray status = Hex("010304000100056BF0");
    const QByteArray config = Hex("010306001600010000 3976");
    const QByteArray modeAck = Hex("010600010000 D80A");
    const QByteArray typeAck = Hex("010600020001 E9CA");
    const QString none = QStringLiteral(" ");
    const QString earlier = QStringLiteral("earlier");
    const char* poll = "pollOnceButton";
    const char* readBack = "readConfigButton";

    // Status polling.
    QTest::newRow("status reply") << poll << "01" << status << none << 1 << "5"
                                  << "7" << 0 << 1;
    QTest::newRow("no request on the line") << ""
                                            << "01" << status << earlier << 0 << "88"
                                            << "7" << 0 << 1;
    QTest::newRow("other address") << poll << "02" << status << earlier << 0 << "88"
                                   << "7" << 0 << 1;
    QTest::newRow("address with blanks") << poll << " 01 " << status << none << 1 << "5"
                                         << "7" << 0 << 1;
    QTest::newRow("address in lower case")
        << poll << "0a" << WithCrc(Hex("0A0304000100 05")) << none << 1 << "5"
        << "7" << 0 << 1;
    // Bytes that answer nothing are logged and leave the panels as they were.
    QTest::newRow("bad crc") << poll << "01" << Hex("010304000100056BF1") << earlier << 0 << "88"
                             << "7" << 0 << 1;
    QTest::newRow("too short") << poll << "01" << Hex("01030400010005") << earlier << 0 << "88"
                               << "7" << 0 << 1;
    QTest::newRow("one byte") << poll << "01" << Hex("01") << earlier << 0 << "88"
                              << "7" << 0 << 1;
    QTest::newRow("unknown function")
        << poll << "01" << WithCrc(Hex("0104020000")) << earlier << 0 << "88"
        << "7" << 0 << 1;
    QTest::newRow("exception reply")
        << poll << "01" << Hex("018302C0F1")
        << QStringLiteral(" 状态查询被传感器拒绝：非法数据地址（异常码 02）") << 1 << "88"
        << "7" << 0 << 1;

    // The answer is found wherever it stands; one answer per request.
    QTest::newRow("two status replies: the second is stray")
        << poll << "01" << status + WithCrc(Hex("010304000200FE")) << none << 1 << "5"
        << "7" << 0 << 1;
    QTest::newRow("good frame, then one without its CRC")
        << poll << "01" << status + Hex("01030400020005") << none << 1 << "5"
        << "7" << 0 << 1;
    QTest::newRow("good frame, then noise") << poll << "01" << status + Hex("FF") << none << 1
                                            << "5"
                                            << "7" << 0 << 1;
    QTest::newRow("bad frame, then a good one")
        << poll << "01" << Hex("01030400010005") + status << none << 1 << "5"
        << "7" << 0 << 1;
    QTest::newRow("an idle-line byte in front") << poll << "01" << Hex("00") + status << none << 1
                                                << "5"
                                                << "7" << 0 << 1;

    // The configuration read-back.
    QTest::newRow("configuration") << readBack << "01" << config << none << 1 << "88"
                                   << "22" << 1 << 0;
    QTest::newRow("configuration 256")
        << readBack << "01" << WithCrc(Hex("010306010000010000")) << none << 1 << "88"
        << "256" << 1 << 0;
    QTest::newRow("mode out of list")
        << readBack << "01" << WithCrc(Hex("010306001600050000")) << none << 1 << "88"
        << "22" << -1 << 0;
    QTest::newRow("configuration, bad CRC")
        << readBack << "01" << Hex("010306001600010000 3977") << earlier << 0 << "88"
        << "7" << 0 << 1;
    QTest::newRow("configuration, other address")
        << readBack << "01" << WithCrc(Hex("020306001600010000")) << earlier << 0 << "88"
        << "7" << 0 << 1;

    // A reply to another request answers nothing: logged, not counted, not applied.
    QTest::newRow("status under read-back") << readBack << "01" << status << earlier << 0 << "88"
                                            << "7" << 0 << 1;
    QTest::newRow("status under mode") << "setDetectionModeButton"
                                       << "01" << status << earlier << 0 << "88"
                                       << "7" << 0 << 1;
    QTest::newRow("configuration under status") << poll << "01" << config << earlier << 0 << "88"
                                                << "7" << 0 << 1;
    QTest::newRow("type acknowledgement under mode")
        << "setDetectionModeButton"
        << "01" << typeAck << earlier << 0 << "88"
        << "7" << 0 << 1;
    QTest::newRow("register 0x10 acknowledgement under status")
        << poll << "01" << Hex("01060010000209CE") << earlier << 0 << "88"
        << "7" << 0 << 1;

    // The mode and type writes.
    QTest::newRow("mode acknowledged")
        << "setDetectionModeButton"
        << "01" << modeAck << QStringLiteral("检测模式配置成功") << 1 << "88"
        << "7" << 0 << 1;
    QTest::newRow("type acknowledged")
        << "setSensorTypeButton"
        << "01" << typeAck << QStringLiteral("传感器类型配置成功") << 1 << "88"
        << "7" << 0 << 1;
}

void TestProtocol::dispatcher() {
    QFETCH(QString, command);
    QFETCH(QString, address);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, panel0);
    QFETCH(int, replies);
    QFETCH(QString, floor);
    QFETCH(QString, total);
    QFETCH(int, mode);
    QFETCH(int, type);
    TestWindow w(TestWindow::Line::Simulated);
    w->addressEdit->setText(address);
    OpenQuietPort(w);
    const int before = w->session->line().receivedCount();
    w->statusPanels->setPanelText(0, QStringLiteral("earlier"));
    w->currentFloorValue->setText(QStringLiteral("88"));
    w->totalFloorsEdit->setText(QStringLiteral("7"));
    w->detectionModeCombo->setCurrentIndex(0);
    w->sensorTypeCombo->setCurrentIndex(1);
    if (!command.isEmpty()) {
        w->findChild<QPushButton*>(command)->click();
        w.advance(10);
        QCOMPARE(w.written().size(), 1);
    }
    w->detectionModeCombo->setCurrentIndex(0);
    w->sensorTypeCombo->setCurrentIndex(1);
    const QStringList lines = w.logLines();
    w.receive(chunk);
    // Every byte is logged once, in order: the answer's line holds what came ahead of it, and
    // what came behind it has a line of its own once the line fell silent.
    QString heard;
    for (const QString& line : w.logLines().mid(lines.size()))
        heard += line.mid(kReceivedPrefix.size());
    QCOMPARE(heard, ReceivedLine(chunk).mid(kReceivedPrefix.size()));
    QCOMPARE(w.panel(0), panel0);
    QCOMPARE(w->session->line().receivedCount() - before, replies);
    QCOMPARE(w->currentFloorValue->text(), floor);
    QCOMPARE(w->totalFloorsEdit->text(), total);
    QCOMPARE(w->detectionModeCombo->currentIndex(), mode);
    QCOMPARE(w->sensorTypeCombo->currentIndex(), type);
    QVERIFY(w.boxes.isEmpty());
}

void TestProtocol::statusReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("floor");
    QTest::addColumn<QString>("state");
    QTest::newRow("5 up") << Hex("01030400010005") << "5"
                          << "上行";
    QTest::newRow("-2 down") << Hex("010304000200FE") << "-2"
                             << "下行";
    QTest::newRow("100") << Hex("01030400000064") << "100"
                         << "停止";
    QTest::newRow("101") << Hex("01030400000065") << "-155"
                         << "停止";
    QTest::newRow("-1") << Hex("010304000000FF") << "-1"
                        << "停止";
    QTest::newRow("0") << Hex("01030400000000") << "0"
                       << "停止";
    QTest::newRow("state 3") << Hex("01030400030001") << "1"
                             << "XX";
    QTest::newRow("high bytes ignored") << Hex("0103047F01FF05") << "5"
                                        << "上行";
}

void TestProtocol::statusReply() {
    QFETCH(QByteArray, body);
    QFETCH(QString, floor);
    QFETCH(QString, state);
    TestWindow w(TestWindow::Line::Simulated);
    w.sim->channel.respond = [&](const QByteArray&) { return WithCrc(body); };
    OpenPort(w);
    w->pollOnceButton->click();
    w.advance(20);
    QCOMPARE(w->session->line().receivedCount(), 1);
    QCOMPARE(w->currentFloorValue->text(), floor);
    QCOMPARE(w->runningStateValue->text(), state);
    QCOMPARE(w->replyIndicator->brushColor(), clLime);
    w->pollOnceButton->click();
    w.advance(20);
    QCOMPARE(w->session->line().receivedCount(), 2);
    QCOMPARE(w->replyIndicator->brushColor(), clSilver);
}

// The largest chunk stays one line of the log, however the box wraps it.
void TestProtocol::largestChunkIsOneLine() {
    TestWindow w(TestWindow::Line::Simulated);
    OpenPort(w);
    w.receive(QByteArray(2048, '\x01'));
    QCOMPARE(w->logView->document()->blockCount(), 1);
    QCOMPARE(w.logLines().first().size(), kReceivedPrefix.size() + 3 * 2048);
}

// A command clicked right after 单次索取 waits until the status reply is in, then takes effect,
// on a line without echo and on an echoing one (each reply preceded by the request itself).
// An upload started that way runs to its end, each request going out only after the answer to
// the one before.
void TestProtocol::commandsAfterAPoll_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("answer"); // to the command; empty: the acknowledgement
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("total"); // 总层数 afterwards
    QTest::addColumn<int>("choice");    // the mode and type chosen afterwards
    for (const bool echo : {false, true}) {
        const char* line = echo ? "echoing line: " : "";
        const auto row = [line](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QString::fromLatin1(line) + QLatin1String(name)));
        };
        row("upload") << echo << "uploadButton" << QByteArray() << " 楼层配置完成！"
                      << "5" << 0;
        row("total alone") << echo << "setTotalFloorsButton" << QByteArray() << "总层数配置成功"
                           << "5" << 0;
        row("read-back") << echo << "readConfigButton" << WithCrc(Hex("010306001E00010001")) << " "
                         << "30" << 1;
        row("mode") << echo << "setDetectionModeButton" << QByteArray() << "检测模式配置成功"
                    << "5" << 0;
        row("type") << echo << "setSensorTypeButton" << QByteArray() << "传感器类型配置成功"
                    << "5" << 0;
    }
}

void TestProtocol::commandsAfterAPoll() {
    QFETCH(bool, echo);
    QFETCH(QString, command);
    QFETCH(QByteArray, answer);
    QFETCH(QString, panel);
    QFETCH(QString, total);
    QFETCH(int, choice);
    const QByteArray statusRequest = Hex("010300030002340B");
    const QByteArray statusReply = WithCrc(Hex("01030400020007"));
    TestWindow w(TestWindow::Line::Simulated);
    w.sim->channel.echo = echo;
    w.sim->channel.respond = [&](const QByteArray& request) {
        return request == statusRequest ? statusReply
               : request.at(1) == 0x03  ? answer
                                        : WriteAcknowledgement(request);
    };
    OpenPort(w);
    w->lowestFloorEdit->setText(QStringLiteral("1"));
    w->highestFloorEdit->setText(QStringLiteral("5"));
    w->generateTableButton->click();

    w->pollOnceButton->click();
    w.advance(SensorLine::kWriterStartMs);
    w->findChild<QPushButton*>(command)->click();
    // The command waits for the status reply.
    QCOMPARE(w->session->queuedRequests(), 1);

    // Both requests answered, the command's effect shown; one request on the line at a time:
    // each goes out only after the answer to the one before, heard turnaroundMs after it.
    qint64 lastWrite = -1;
    for (int step = 0; step < 100 && (w->session->lineBusy() || w->session->queuedRequests());
         ++step) {
        w.advance(1);
        for (const SimChannel::Write& write : w.sim->channel.writes) {
            QVERIFY2(lastWrite < 0 || write.at > lastWrite + w.sim->channel.turnaroundMs,
                     "a request went out before the one before it was answered");
            lastWrite = write.at;
        }
        w.sim->channel.writes.clear();
        QVERIFY(!w->session->lineBusy() || w->session->line().onLine());
    }
    w.advance(10);
    QCOMPARE(w.panel(0), panel);
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("7"));
    QCOMPARE(w->runningStateValue->text(), QStringLiteral("下行"));
    QCOMPARE(w->totalFloorsEdit->text(), total);
    QCOMPARE(ItemIndex(w->detectionModeCombo), choice);
    QCOMPARE(ItemIndex(w->sensorTypeCombo), choice);
    QCOMPARE(w->session->line().receivedCount(), w->session->line().sentCount());
    QCOMPARE(w->session->lineEcho(), echo ? LineEcho::Present : LineEcho::Absent);
    QVERIFY(w.boxes.isEmpty());
}

// The first write after opening waits behind a status read: an echoing adapter echoes that read
// whether or not the sensor answers, so its echo or the lack of one tells whether a copy of the
// write is its acknowledgement. Whatever the line and the sensor, a success is shown only for
// an acknowledgement.
void TestProtocol::firstWriteLearnsTheEcho_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("sensor"); // "answers", "refuses", "silent"
    QTest::addColumn<QString>("panel");
    const QString success = QStringLiteral("检测模式配置成功");
    const QString refused = QStringLiteral(" 检测模式设置被传感器拒绝：非法数据值（异常码 03）");
    const QString silent = QStringLiteral(" 检测模式设置无应答，请检查接线、设备ID和波特率！");
    const QString echoOnly = QStringLiteral(
        " 检测模式设置无应答（只收到本机发送的回显），请检查接线、设备ID和波特率！");
    for (const bool echo : {false, true}) {
        const QString line = echo ? QStringLiteral("echoing line, ") : QString();
        QTest::newRow(qPrintable(line + "sensor answers")) << echo << "answers" << success;
        QTest::newRow(qPrintable(line + "sensor refuses")) << echo << "refuses" << refused;
        QTest::newRow(qPrintable(line + "sensor silent"))
            << echo << "silent" << (echo ? echoOnly : silent);
    }
}

void TestProtocol::firstWriteLearnsTheEcho() {
    QFETCH(bool, echo);
    QFETCH(QString, sensor);
    QFETCH(QString, panel);
    const QByteArray statusRequest = Hex("010300030002340B");
    const QByteArray modeWrite = Hex("010600010000D80A");
    TestWindow w(TestWindow::Line::Simulated);
    QList<QByteArray> heard;
    w.sim->channel.echo = echo;
    w.sim->channel.respond = [&](const QByteArray& request) {
        heard << request;
        if (sensor == QLatin1String("answers"))
            return request == statusRequest ? WithCrc(Hex("01030400000003")) : request;
        if (sensor == QLatin1String("refuses"))
            return WithCrc(request.left(1) + QByteArray(1, char(request.at(1) | 0x80)) + Hex("03"));
        return QByteArray();
    };
    OpenPort(w);
    QCOMPARE(w->session->lineEcho(), LineEcho::Unknown);
    w->detectionModeCombo->setCurrentIndex(0);
    w->setDetectionModeButton->click();
    w.advance(2 * SensorSession::kReplyDeadlineMs + 100);
    QCOMPARE(heard, (QList<QByteArray>{statusRequest, modeWrite}));
    QCOMPARE(w->session->lineEcho(), echo ? LineEcho::Present : LineEcho::Absent);
    QCOMPARE(w.panel(0), panel);
    QVERIFY(w.boxes.isEmpty());

    // Closing forgets the echo: the next adapter may be another one.
    w->portButton->click();
    QCOMPARE(w->session->lineEcho(), LineEcho::Unknown);
}

// 自动索取 reads the status once a period; a second click while polling runs does not restart
// the period, a 单次索取 between two ticks goes out once the line is free, and 关闭索取 stops it.
void TestProtocol::polling() {
    TestWindow w(TestWindow::Line::Simulated);
    w.sim->channel.respond = [](const QByteArray&) { return WithCrc(Hex("01030400000003")); };
    OpenPort(w);
    const qint64 start = w.sim->clock.now();
    w->pollStartButton->click();
    QVERIFY(w->session->pollTimer().isActive());
    w.advance(400);
    w->pollStartButton->click();
    w.advance(1700);
    w->pollOnceButton->click();
    w.advance(100);
    w->pollStopButton->click();
    QVERIFY(!w->session->pollTimer().isActive());
    w.advance(3000);
    QList<qint64> at;
    for (const SimChannel::Write& write : w.sim->channel.writes)
        at << write.at - start;
    QCOMPARE(at, (QList<qint64>{1000, 2000, 2100}));
    QCOMPARE(w.panel(0), QStringLiteral(" "));
}

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
