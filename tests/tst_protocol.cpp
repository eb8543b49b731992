// Register requests on the wire, the reply dispatcher, the traffic log's lines and status
// polling. Frames are the sensor's own, as a MODBUS master and slave exchange them.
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
#include <QRandomGenerator>
#include <QTimer>

namespace {

// Whether a chunk starts with a whole reply with a good CRC, by the MODBUS rules and the
// fixture's own CRC: an exception reply is 5 bytes, a 06 or 10 acknowledgement 8, a 03 reply
// 5 plus its byte count.
bool startsWithWholeReply(const QByteArray& chunk) {
    if (chunk.size() < 3) return false;
    const auto function = static_cast<quint8>(chunk.at(1));
    qsizetype length = 0;
    if (function & 0x80)
        length = 5;
    else if (function == 0x06 || function == 0x10)
        length = 8;
    else if (function == 0x03)
        length = 5 + static_cast<quint8>(chunk.at(2));
    else
        return false;
    return chunk.size() >= length && WithCrc(chunk.left(length - 2)) == chunk.left(length);
}

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void logLine_data();
    void logLine();
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void blockRequest();
    void blockRefusesBadCounts_data();
    void blockRefusesBadCounts();
    void addressField_data();
    void addressField();
    void closedPortStillCountsAndLogs();
    void dispatcher_data();
    void dispatcher();
    void statusReply_data();
    void statusReply();
    void largestChunkIsOneLine();
    void repliesInOneChunk_data();
    void repliesInOneChunk();
    void echoOfAWriteAlone();
    void roundTripThroughThePort();
    void polling();
    void randomChunksStayInside();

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
// register it leaves pending; the commands that await an answer stop polling first. (The total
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
    PtyPeer peer;
    TestWindow w;
    OpenPort(w, peer);
    if (item >= 0) {
        w->detectionModeCombo->setCurrentIndex(item);
        w->sensorTypeCombo->setCurrentIndex(item);
    }
    // Polling on, without a tick during the test.
    w->session->pollTimer().start(3600 * 1000);
    w->findChild<QPushButton*>(command)->click();
    QVERIFY(peer.waitForBytes(frame.size()));
    QCOMPARE(peer.take(), frame);
    QCOMPARE(w->session->pollTimer().isActive(), !stopsPolling);
    QCOMPARE(PendingText(*w), pending);
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("1"));
    QCOMPARE(w.logLines(), QStringList{SentLine(frame)});
    QVERIFY(w.boxes.isEmpty());
}

void TestProtocol::blockRequest() {
    PtyPeer peer;
    TestWindow w;
    OpenPort(w, peer);
    w->session->state.floors = FloorTable{-2, -1} + FloorTable(18, 7) + FloorTable{19, 20};
    w->session->state.pendingRegister = PendingOf(QStringLiteral("00"));
    w->session->sendFloorBlock(w->session->state.floors, 20, 2);
    const QByteArray frame = Hex("01100034000204001300140082");
    QVERIFY(peer.waitForBytes(frame.size()));
    QCOMPARE(peer.take(), frame);
    QCOMPARE(PendingText(*w), QStringLiteral("34"));
    // Negative floors as their 16-bit two's complement.
    w->session->sendFloorBlock(w->session->state.floors, 0, 2);
    QVERIFY(peer.waitForBytes(13));
    QCOMPARE(peer.take(), WithCrc(Hex("0110002000020"
                                      "4FFFEFFFF")));
}

void TestProtocol::blockRefusesBadCounts_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("0") << 0;
    QTest::newRow("11") << 11;
    QTest::newRow("-1") << -1;
}

void TestProtocol::blockRefusesBadCounts() {
    QFETCH(int, count);
    TestWindow w;
    w->session->state.floors = FloorTable(20, 1);
    w->session->sendFloorBlock(w->session->state.floors, 0, count);
    QCOMPARE(w->session->state.sentCount, 0);
    QVERIFY(w.logLines().isEmpty());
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
    PtyPeer peer;
    TestWindow w;
    OpenPort(w, peer);
    w->addressEdit->setText(address);
    QList<ShownBox> expectedBoxes;

    const auto verifyRequest = [&] {
        if (!error.isEmpty()) expectedBoxes.append({ShownBox::Error, error});
        QCOMPARE(w.boxes.size(), expectedBoxes.size());
        for (qsizetype i = 0; i < expectedBoxes.size(); ++i)
            QCOMPARE(w.boxes.at(i).text, expectedBoxes.at(i).text);
        if (frame.isEmpty()) {
            QVERIFY(!peer.waitForBytes(1, 300));
            QVERIFY(w.logLines().isEmpty());
        } else {
            QVERIFY(peer.waitForBytes(frame.size()));
            QCOMPARE(peer.take(), frame);
            QCOMPARE(w.logLines().last(), SentLine(frame));
        }
    };

    w->pollOnceButton->click();
    verifyRequest();
    // A poll tick reads the field the same way; an empty one makes no box either.
    QSignalSpy tick(&w->session->pollTimer(), &QTimer::timeout);
    w->pollStartButton->click();
    QVERIFY(tick.wait(2500));
    w->pollStopButton->click();
    verifyRequest();

    // An empty field counts nothing; a faulty one counts the request that failed, as a
    // request fails today on a text that is no number.
    const int counted = address.trimmed().isEmpty() ? 0 : 2;
    QCOMPARE(w->session->state.sentCount, counted);
    QCOMPARE(w->sentCountEdit->text(), QString::number(counted));
}

void TestProtocol::closedPortStillCountsAndLogs() {
    TestWindow w;
    for (int i = 0; i < 10; ++i)
        w->session->pollOnce();
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("10"));
    QCOMPARE(w.logLines().size(), 10);
    QCOMPARE(PendingText(*w), QStringLiteral("03"));
    w->session->queryAddress(); // a template frame is not counted
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("10"));
}

// What one chunk does, given the pending register and the address. The window starts with
// floor 88, 7 floors, detection mode 0 and sensor type 1, so that every effect shows.
void TestProtocol::dispatcher_data() {
    QTest::addColumn<QString>("pending");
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
    const QByteArray modeAck = Hex("010600010001 19CA");
    const QByteArray typeAck = Hex("010600020000 280A");
    const QString none = QStringLiteral(" ");

    // Status polling (register 03).
    QTest::newRow("status reply") << "03"
                                  << "01" << status << none << 1 << "5"
                                  << "7" << 0 << 1;
    QTest::newRow("before any request") << ""
                                        << "01" << status << none << 0 << "88"
                                        << "7" << 0 << 1;
    QTest::newRow("other address") << "03"
                                   << "02" << status << none << 0 << "88"
                                   << "7" << 0 << 1;
    QTest::newRow("address with blanks") << "03"
                                         << " 01 " << status << none << 1 << "5"
                                         << "7" << 0 << 1;
    QTest::newRow("address in lower case")
        << "03"
        << "0a" << WithCrc(Hex("0A0304000100 05")) << none << 1 << "5"
        << "7" << 0 << 1;
    QTest::newRow("bad crc") << "03"
                             << "01" << Hex("010304000100056BF1") << kReceiveError << 0 << "88"
                             << "7" << 0 << 1;
    QTest::newRow("too short") << "03"
                               << "01" << Hex("01030400010005") << kReceiveError << 0 << "88"
                               << "7" << 0 << 1;
    QTest::newRow("one byte") << "03"
                              << "01" << Hex("01") << kReceiveError << 0 << "88"
                              << "7" << 0 << 1;
    QTest::newRow("unknown function")
        << "03"
        << "01" << WithCrc(Hex("0104020000")) << kReceiveError << 0 << "88"
        << "7" << 0 << 1;
    QTest::newRow("exception reply") << "03"
                                     << "01" << Hex("018302C0F1") << none << 0 << "88"
                                     << "7" << 0 << 1;

    // Several frames in one chunk.
    QTest::newRow("two status replies")
        << "03"
        << "01" << status + WithCrc(Hex("010304000200FE")) << none << 2 << "-2"
        << "7" << 0 << 1;
    // Junk behind a valid reply leaves what the reply showed; the reply still counts.
    QTest::newRow("good frame, then one without its CRC")
        << "03"
        << "01" << status + Hex("01030400020005") << none << 1 << "5"
        << "7" << 0 << 1;
    QTest::newRow("good frame, then a bad CRC")
        << "03"
        << "01" << status + Hex("010304000200FEDA74") << none << 1 << "5"
        << "7" << 0 << 1;
    QTest::newRow("good frame, then noise")
        << "03"
        << "01" << status + Hex("FF") << none << 1 << "5"
        << "7" << 0 << 1;
    QTest::newRow("bad frame, then a good one")
        << "03"
        << "01" << Hex("01030400010005") + status << kReceiveError << 0 << "88"
        << "7" << 0 << 1;

    // The configuration read-back (register 00).
    QTest::newRow("configuration") << "00"
                                   << "01" << config << none << 1 << "88"
                                   << "22" << 1 << 0;
    QTest::newRow("configuration 256")
        << "00"
        << "01" << WithCrc(Hex("010306010000010000")) << none << 1 << "88"
        << "256" << 1 << 0;
    QTest::newRow("mode out of list")
        << "00"
        << "01" << WithCrc(Hex("010306001600050000")) << none << 1 << "88"
        << "22" << -1 << 0;
    QTest::newRow("configuration, bad CRC")
        << "00"
        << "01" << Hex("010306001600010000 3977") << kReceiveError << 0 << "88"
        << "7" << 0 << 1;
    QTest::newRow("configuration, other address")
        << "00"
        << "01" << WithCrc(Hex("020306001600010000")) << none << 0 << "88"
        << "7" << 0 << 1;

    // A late reply to another request is counted and not applied.
    QTest::newRow("status under read-back") << "00"
                                            << "01" << status << none << 1 << "88"
                                            << "7" << 0 << 1;
    QTest::newRow("status under mode") << "01"
                                       << "01" << status << none << 1 << "88"
                                       << "7" << 0 << 1;
    QTest::newRow("configuration under status") << "03"
                                                << "01" << config << none << 1 << "88"
                                                << "7" << 0 << 1;
    QTest::newRow("type acknowledgement under mode") << "01"
                                                     << "01" << typeAck << none << 1 << "88"
                                                     << "7" << 0 << 1;
    QTest::newRow("register 0x10 echo") << "03"
                                        << "01" << Hex("01060010000209CE") << none << 1 << "88"
                                        << "7" << 0 << 1;

    // The mode and type writes (registers 01 and 02).
    QTest::newRow("mode acknowledged")
        << "01"
        << "01" << modeAck << QStringLiteral("检测模式配置成功") << 1 << "88"
        << "7" << 0 << 1;
    QTest::newRow("type acknowledged")
        << "02"
        << "01" << typeAck << QStringLiteral("传感器类型配置成功") << 1 << "88"
        << "7" << 0 << 1;
}

void TestProtocol::dispatcher() {
    QFETCH(QString, pending);
    QFETCH(QString, address);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, panel0);
    QFETCH(int, replies);
    QFETCH(QString, floor);
    QFETCH(QString, total);
    QFETCH(int, mode);
    QFETCH(int, type);
    TestWindow w;
    w->statusPanels->setPanelText(0, QStringLiteral("earlier"));
    w->totalFloorsEdit->setText(QStringLiteral("7"));
    w->detectionModeCombo->setCurrentIndex(0);
    w->sensorTypeCombo->setCurrentIndex(1);
    w->session->state.pendingRegister = PendingOf(pending);
    w->addressEdit->setText(address);
    w.receive(chunk);
    QCOMPARE(w.panel(0), panel0);
    QCOMPARE(w->session->state.receivedCount, replies);
    QCOMPARE(w->receivedCountEdit->text(), QString::number(replies));
    QCOMPARE(w->currentFloorValue->text(), floor);
    QCOMPARE(w->totalFloorsEdit->text(), total);
    QCOMPARE(w->detectionModeCombo->currentIndex(), mode);
    QCOMPARE(w->sensorTypeCombo->currentIndex(), type);
    QCOMPARE(w.logLines(), QStringList{ReceivedLine(chunk)});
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
    TestWindow w;
    w->session->state.pendingRegister = PendingOf(QStringLiteral("03"));
    w.receive(WithCrc(body));
    QCOMPARE(w->currentFloorValue->text(), floor);
    QCOMPARE(w->runningStateValue->text(), state);
    QCOMPARE(w->replyIndicator->brushColor(), clLime);
    w.receive(WithCrc(body));
    QCOMPARE(w->replyIndicator->brushColor(), clSilver);
}

// The largest chunk stays one line of the log, however the box wraps it.
void TestProtocol::largestChunkIsOneLine() {
    TestWindow w;
    w.receive(QByteArray(2048, '\x01'));
    QCOMPARE(w->logView->document()->blockCount(), 1);
    QCOMPARE(w.logLines().first().size(), kReceivedPrefix.size() + 3 * 2048);
}

// A status reply and the answer to a command clicked right after it reach the tool as one
// chunk; with an echoing adapter each is preceded by the request itself. Both take effect, and
// an upload started that way runs to its end.
void TestProtocol::repliesInOneChunk_data() {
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

void TestProtocol::repliesInOneChunk() {
    QFETCH(bool, echo);
    QFETCH(QString, command);
    QFETCH(QByteArray, answer);
    QFETCH(QString, panel);
    QFETCH(QString, total);
    QFETCH(int, choice);
    const QByteArray statusRequest = Hex("010300030002340B");
    const QByteArray statusReply = Hex("01030400020007");
    PtyPeer peer;
    auto gathered = std::make_shared<QByteArray>();
    QList<QByteArray> held;
    peer.onReceive = [&, gathered](const QByteArray& piece) {
        *gathered += piece;
        for (const QByteArray& request : TakeRequests(*gathered)) {
            const QByteArray reply = request == statusRequest ? WithCrc(statusReply)
                                     : request.at(1) == 0x03  ? answer
                                                              : WriteAcknowledgement(request);
            held << (echo ? request : QByteArray()) + reply;
            // The status reply waits for the command's answer; both go out in one write.
            if (held.size() == 1 && request == statusRequest) continue;
            peer.write(held.join());
            held.clear();
        }
    };
    TestWindow w;
    OpenPort(w, peer);
    w->lowestFloorEdit->setText(QStringLiteral("1"));
    w->highestFloorEdit->setText(QStringLiteral("5"));
    w->generateTableButton->click();

    w->pollOnceButton->click();
    w->findChild<QPushButton*>(command)->click();

    QTRY_COMPARE_WITH_TIMEOUT(w.panel(0), panel, 5000);
    QCOMPARE(w->currentFloorValue->text(), QStringLiteral("7"));
    QCOMPARE(w->runningStateValue->text(), QStringLiteral("下行"));
    QCOMPARE(w->totalFloorsEdit->text(), total);
    QCOMPARE(ItemIndex(w->detectionModeCombo), choice);
    QCOMPARE(ItemIndex(w->sensorTypeCombo), choice);
    QCOMPARE(w->session->state.receivedCount, w->session->state.sentCount);
    QCOMPARE(w->session->port().echoing(), echo);
    QVERIFY(w.boxes.isEmpty());
}

// Once the line has shown that it echoes, a chunk that is only the copy of a write is the echo
// and no acknowledgement: a silent sensor must not confirm anything. Before that, the same
// chunk is the acknowledgement.
void TestProtocol::echoOfAWriteAlone() {
    const QByteArray modeWrite = Hex("010600010000D80A");
    PtyPeer peer;
    TestWindow w;
    OpenPort(w, peer);
    const auto writeModeAndAnswer = [&](const QByteArray& answer) {
        w->statusPanels->setPanelText(0, QStringLiteral("earlier"));
        const qsizetype lines = w.logLines().size();
        w->setDetectionModeButton->click();
        QVERIFY(peer.waitForBytes(8));
        peer.take();
        peer.write(answer);
        // The request's line, then the chunk's.
        QTRY_COMPARE_WITH_TIMEOUT(w.logLines().size(), lines + 2, 3000);
    };

    writeModeAndAnswer(modeWrite);
    QCOMPARE(w.panel(0), QStringLiteral("检测模式配置成功"));
    QVERIFY(!w->session->port().echoing());

    writeModeAndAnswer(modeWrite + modeWrite);
    QCOMPARE(w.panel(0), QStringLiteral("检测模式配置成功"));
    QVERIFY(w->session->port().echoing());

    // Only the echo: nothing confirmed, and the panel keeps what it showed.
    writeModeAndAnswer(modeWrite);
    QCOMPARE(w.panel(0), QStringLiteral("earlier"));
    QCOMPARE(w->session->state.receivedCount, 2);

    // Closing forgets the echo: the next adapter may be another one.
    w->portButton->click();
    QVERIFY(!w->session->port().echoing());
}

void TestProtocol::roundTripThroughThePort() {
    PtyPeer peer;
    peer.onReceive = [&peer](const QByteArray& request) {
        if (request == Hex("010300030002340B")) peer.write(Hex("010304000200FEDA73"));
    };
    TestWindow w;
    OpenPort(w, peer);
    w->pollOnceButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("-2"), 3000);
    QCOMPARE(w->runningStateValue->text(), QStringLiteral("下行"));
    QCOMPARE(w->receivedCountEdit->text(), QStringLiteral("1"));
    QCOMPARE(w.logLines(), (QStringList{QStringLiteral("串口发送：01 03 00 03 00 02 34 0B "),
                                        QStringLiteral("串口接收：01 03 04 00 02 00 FE DA 73 ")}));
}

void TestProtocol::polling() {
    PtyPeer peer;
    TestWindow w;
    OpenPort(w, peer);
    w->pollStartButton->click();
    QVERIFY(w->session->pollTimer().isActive());
    // A second click while polling runs does not restart the period.
    QTRY_VERIFY(w->session->pollTimer().remainingTime() < 700);
    w->pollStartButton->click();
    QVERIFY(w->session->pollTimer().remainingTime() < 700);
    QVERIFY(peer.waitForBytes(16, 2600));
    QCOMPARE(peer.take(), Hex("010300030002340B010300030002340B"));
    // An extra single request goes out beside the timer's.
    w->pollOnceButton->click();
    QVERIFY(peer.waitForBytes(8));
    peer.take();
    w->pollStopButton->click();
    QVERIFY(!w->session->pollTimer().isActive());
    const int sent = w->session->state.sentCount;
    QTest::qWait(1300);
    QCOMPARE(w->session->state.sentCount, sent);
    QVERIFY(peer.received().isEmpty());
}

// Random chunks of any size with random window state never have an effect without a valid
// frame. Whether a read goes past the chunk's end is seen by the sanitizer build only: that is
// what this test is there for. The fronts of whole replies, cut one byte or more short, take
// the reader right up to that end.
void TestProtocol::randomChunksStayInside() {
    TestWindow w;
    QRandomGenerator rng(20261216);
    const QStringList pendings = {"", "00", "01", "02", "03", "20", "34"};
    const QList<QByteArray> wholeReplies = {
        Hex("010304000100056BF0"), Hex("010306001600010000 3976"),
        Hex("01060010000209CE"),   Hex("0110003400020006"),
        Hex("018302C0F1"),         Hex("00030200054587"),
    };
    for (const QByteArray& reply : wholeReplies)
        QVERIFY(startsWithWholeReply(reply));
    for (int round = 0; round < 3000; ++round) {
        QByteArray chunk;
        if (rng.bounded(4) == 0) {
            const QByteArray& reply =
                wholeReplies[static_cast<int>(rng.bounded(wholeReplies.size()))];
            chunk = reply.left(1 + static_cast<int>(rng.bounded(reply.size() - 1)));
        } else {
            const int size = static_cast<int>(rng.bounded(round < 2000 ? 16 : 2049));
            chunk = QByteArray(size, '\0');
            for (char& c : chunk)
                c = static_cast<char>(rng.bounded(256));
            // Make the first bytes look like replies often enough to reach the effects.
            if (size > 1 && rng.bounded(2)) chunk[0] = static_cast<char>(rng.bounded(2));
            if (size > 2 && rng.bounded(2)) chunk[1] = "\x03\x06\x10\x83"[rng.bounded(4)];
        }
        w->session->state.pendingRegister =
            PendingOf(pendings[static_cast<int>(rng.bounded(pendings.size()))]);
        w->session->state.discoveryRunning = rng.bounded(2);
        const int before = w->session->state.receivedCount;
        const bool valid = startsWithWholeReply(chunk);
        w->session->receiveChunk(chunk);
        if (!valid) {
            QCOMPARE(w->session->state.receivedCount, before);
            QCOMPARE(w.panel(0), kReceiveError);
        }
    }
}

QTEST_MAIN(TestProtocol)
#include "tst_protocol.moc"
