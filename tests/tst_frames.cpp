// The sensor's frames as values: requests built from typed arguments, the address field's
// reading, reply frames read as typed values, and a received chunk read as reply frames
// (where frames end, which CRCs hold, and which bytes are the line's echo of our own
// requests). Every frame is written out as the sensor and a MODBUS master exchange it.
#include "common/errors.h"
#include "device/awaitedrequests.h"
#include "protocol/frames.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <QtTest>

namespace {

QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

using Frames = QList<QByteArray>;

// Requests and their replies, CRCs included.
const QByteArray kStatusRequest = bytes("010300030002340B");
const QByteArray kStatusReply = bytes("010304000100056BF0");
const QByteArray kReadBack = bytes("01030000000305CB");
const QByteArray kConfigReply = bytes("0103060016000100003976");
const QByteArray kTotalWrite = bytes("0106000000160804"); // acknowledged by its own copy
const QByteArray kModeWrite = bytes("010600010000D80A");
const QByteArray kBlockWrite = bytes("01100034000204001300140082");
const QByteArray kBlockAck = bytes("0110003400020006");
const QByteArray kException = bytes("018302C0F1");

} // namespace

Q_DECLARE_METATYPE(Frames)

class TestFrames : public QObject {
    Q_OBJECT
  private slots:
    void requests_data();
    void requests();
    void deviceAddress_data();
    void deviceAddress();
    void frameLength_data();
    void frameLength();
    void readChunk_data();
    void readChunk();
    void replyFields_data();
    void replyFields();
    void answers_data();
    void answers();
    void newestAnsweredTakesOlderOnes();
    void statusShown_data();
    void statusShown();
};

void TestFrames::requests_data() {
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("status") << ReadRequest(0x01, Reg::RunningState, 2) << kStatusRequest;
    QTest::newRow("read-back") << ReadRequest(0x01, Reg::TotalFloors, 3) << kReadBack;
    QTest::newRow("device 10") << ReadRequest(0x0A, Reg::RunningState, 2)
                               << bytes("0A03000300023570");
    QTest::newRow("broadcast rate query")
        << ReadRequest(0x00, Reg::BaudIndex, 1) << bytes("000300110001D5DE");
    QTest::newRow("mode 0") << WriteSingleRequest(0x01, Reg::DetectionMode, 0) << kModeWrite;
    QTest::newRow("type 0") << WriteSingleRequest(0x01, Reg::SensorType, 0)
                            << bytes("010600020000280A");
    QTest::newRow("total 22") << WriteSingleRequest(0x01, Reg::TotalFloors, 22) << kTotalWrite;
    QTest::newRow("layers 20 and 21")
        << WriteMultipleRequest(0x01, Reg::FloorTable + 20, {0x13, 0x14}) << kBlockWrite;
    QTest::newRow("negative floors")
        << WriteMultipleRequest(0x01, Reg::FloorTable, {0xFFFE, 0xFFFF})
        << bytes("01100020000204FFFEFFFFA1E3");
}

void TestFrames::requests() {
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, frame);
    QCOMPARE(built.toHex(' '), frame.toHex(' '));
}

void TestFrames::deviceAddress_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("address"); // -1: none, -2: a conversion error
    QTest::newRow("two digits") << "01" << 1;
    QTest::newRow("one digit") << "1" << 1;
    QTest::newRow("blanks") << " 0 1 " << 1;
    QTest::newRow("lower case") << "a" << 10;
    QTest::newRow("upper case") << "0A" << 10;
    QTest::newRow("largest") << "ff" << 255;
    QTest::newRow("broadcast") << "00" << 0;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("only blanks") << "   " << -1;
    QTest::newRow("three digits") << "1A2" << -2;
    QTest::newRow("leading zero too many") << "001" << -2;
    QTest::newRow("comma") << "0," << -2;
    QTest::newRow("not hex") << "g" << -2;
}

void TestFrames::deviceAddress() {
    QFETCH(QString, field);
    QFETCH(int, address);
    if (address == -2) {
        QVERIFY_THROWS_EXCEPTION(ConversionError, ParseDeviceAddress(field));
        for (int byte : {0x00, 0x01, 0x1A, 0xA2})
            QVERIFY(!AddressMatches(field, quint8(byte)));
        return;
    }
    const std::optional<quint8> expected =
        address < 0 ? std::nullopt : std::optional<quint8>(quint8(address));
    QCOMPARE(ParseDeviceAddress(field), expected);
    for (int byte : {0x00, 0x01, 0x0A, 0xFF})
        QCOMPARE(AddressMatches(field, quint8(byte)), byte == address);
}

void TestFrames::frameLength_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length"); // -1: unknown
    QTest::addColumn<bool>("valid");
    QTest::newRow("status reply") << kStatusReply << 9 << true;
    QTest::newRow("status reply and more") << kStatusReply + kTotalWrite << 9 << true;
    QTest::newRow("configuration reply") << kConfigReply << 11 << true;
    QTest::newRow("write acknowledgement") << kTotalWrite << 8 << true;
    QTest::newRow("block acknowledgement") << kBlockAck << 8 << true;
    QTest::newRow("exception") << kException << 5 << true;
    QTest::newRow("bad CRC") << bytes("010304000100056BF1") << 9 << false;
    QTest::newRow("one byte short") << bytes("010304000100056B") << 9 << false;
    QTest::newRow("no byte count yet") << bytes("0103") << -1 << false;
    QTest::newRow("one byte") << bytes("01") << -1 << false;
    QTest::newRow("unknown function") << bytes("0104020000B930") << -1 << false;
    // A read request read as a reply: byte count 0, and its bytes 3-4 are no CRC.
    QTest::newRow("read request") << kStatusRequest << 5 << false;
}

void TestFrames::frameLength() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(bool, valid);
    const std::optional<qsizetype> expected =
        length < 0 ? std::nullopt : std::optional<qsizetype>(length);
    QCOMPARE(ExpectedFrameLength(bytes), expected);
    QCOMPARE(HasValidFrame(bytes), valid);
}

// A chunk read on both kinds of line. `sent` are the frames written since the last chunk (an
// echo can only be of these), `awaiting` the requests whose replies may still come; where a row
// leaves it out, every frame sent awaits its reply.
void TestFrames::readChunk_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<Frames>("sent");
    QTest::addColumn<Frames>("awaiting");
    QTest::addColumn<bool>("echoing");
    QTest::addColumn<Frames>("replies");
    QTest::addColumn<bool>("invalidRest");
    QTest::addColumn<bool>("echoSeen");
    const QByteArray stray = bytes("A0");
    const auto row = [](const char* name, const QByteArray& chunk, const Frames& sent,
                        bool echoing, const Frames& replies, bool invalidRest, bool echoSeen,
                        const std::optional<Frames>& awaiting = std::nullopt) {
        QTest::newRow(name) << chunk << sent << awaiting.value_or(sent) << echoing << replies
                            << invalidRest << echoSeen;
    };

    // A line that does not echo.
    row("one reply", kStatusReply, {kStatusRequest}, false, {kStatusReply}, false, false);
    row("two replies", kStatusReply + kTotalWrite, {kStatusRequest, kTotalWrite}, false,
        {kStatusReply, kTotalWrite}, false, false);
    row("status and configuration", kStatusReply + kConfigReply, {kStatusRequest, kReadBack},
        false, {kStatusReply, kConfigReply}, false, false);
    row("good frame, then a bad CRC", kStatusReply + bytes("010304000100056BF1"), {}, false,
        {kStatusReply}, true, false);
    row("good frame, then a short one", kStatusReply + bytes("0106000000"), {}, false,
        {kStatusReply}, true, false);
    row("good frame, then an unknown function", kStatusReply + bytes("0104020000B930"), {}, false,
        {kStatusReply}, true, false);
    row("bad first frame hides a good one", bytes("01030400010005") + kStatusReply, {}, false, {},
        true, false);
    row("empty", QByteArray(), {}, false, {}, true, false);
    // A write-single acknowledgement is an exact copy of its request.
    row("acknowledgement equal to the write", kTotalWrite, {kTotalWrite}, false, {kTotalWrite},
        false, false);
    row("two acknowledgements equal to their writes", kModeWrite + kTotalWrite,
        {kModeWrite, kTotalWrite}, false, {kModeWrite, kTotalWrite}, false, false);
    row("the same write twice, both acknowledged", kTotalWrite + kTotalWrite,
        {kTotalWrite, kTotalWrite}, false, {kTotalWrite, kTotalWrite}, false, false);
    row("a stray byte behind an acknowledgement", kModeWrite + stray, {kModeWrite}, false,
        {kModeWrite}, true, false);
    row("stray bytes behind a block acknowledgement", kBlockAck + bytes("A02D76"), {kBlockWrite},
        false, {kBlockAck}, true, false);
    row("a late acknowledgement of an earlier write, then the new one",
        kTotalWrite + kTotalWrite, {kTotalWrite}, false, {kTotalWrite, kTotalWrite}, false, false,
        Frames{kTotalWrite, kTotalWrite});
    row("a copy of an earlier write, then more", kModeWrite + kStatusReply,
        {kModeWrite, kStatusRequest}, false, {kModeWrite, kStatusReply}, false, false);
    row("a write's copy with nothing sent is a reply", kTotalWrite + kTotalWrite, {}, false,
        {kTotalWrite, kTotalWrite}, false, false, Frames{});
    row("exception", kException, {kModeWrite}, false, {kException}, false, false);

    // Proof of an echoing line.
    row("echo of a read, then its reply", kStatusRequest + kStatusReply, {kStatusRequest}, false,
        {kStatusReply}, false, true);
    row("echo of the first request after opening, alone", kStatusRequest, {kStatusRequest}, false,
        {}, false, true);
    row("echo of a block, then its acknowledgement", kBlockWrite + kBlockAck, {kBlockWrite},
        false, {kBlockAck}, false, true);
    row("echo of a write, then its acknowledgement", kTotalWrite + kTotalWrite, {kTotalWrite},
        false, {kTotalWrite}, false, true);
    row("two writes of the same, echoed and acknowledged",
        kTotalWrite + kTotalWrite + kTotalWrite + kTotalWrite, {kTotalWrite, kTotalWrite}, false,
        {kTotalWrite, kTotalWrite}, false, true);
    row("two writes of the same, three copies", kTotalWrite + kTotalWrite + kTotalWrite,
        {kTotalWrite, kTotalWrite}, false, {kTotalWrite}, false, true);
    row("two echoes with their replies", kStatusRequest + kStatusReply + kTotalWrite + kTotalWrite,
        {kStatusRequest, kTotalWrite}, false, {kStatusReply, kTotalWrite}, false, true);
    row("echo, then an exception", kStatusRequest + kException, {kStatusRequest}, false,
        {kException}, false, true);
    row("echo, then noise", kStatusRequest + bytes("FF"), {kStatusRequest}, false, {}, true,
        true);
    row("two echoes of writes, then their acknowledgements",
        kModeWrite + kTotalWrite + kModeWrite + kTotalWrite, {kModeWrite, kTotalWrite}, false,
        {kModeWrite, kTotalWrite}, false, true);
    row("echo of a write, its acknowledgement, then junk", kTotalWrite + kTotalWrite + stray,
        {kTotalWrite}, false, {kTotalWrite}, true, true);

    // On a line known to echo.
    row("echoing: a copy of the write alone is no reply", kTotalWrite, {kTotalWrite}, true, {},
        false, false);
    row("echoing: echo and acknowledgement", kTotalWrite + kTotalWrite, {kTotalWrite}, true,
        {kTotalWrite}, false, false);
    row("echoing: two writes, two echoes", kModeWrite + kModeWrite + kTotalWrite + kTotalWrite,
        {kModeWrite, kTotalWrite}, true, {kModeWrite, kTotalWrite}, false, false);
    row("echoing: the same write twice, two copies are the echoes", kTotalWrite + kTotalWrite,
        {kTotalWrite, kTotalWrite}, true, {}, false, false);
    row("echoing: a reply without echo", kStatusReply, {kStatusRequest}, true, {kStatusReply},
        false, false);
    row("echoing: nothing written", kStatusReply, {}, true, {kStatusReply}, false, false);
    row("echoing: an acknowledgement whose echo came earlier", kTotalWrite, {}, true,
        {kTotalWrite}, false, false, Frames{kTotalWrite});
    row("echoing: echo, then junk", kModeWrite + stray, {kModeWrite}, true, {}, true, false);
    row("echoing: an acknowledgement equal to a later write",
        kTotalWrite + kTotalWrite + kBlockWrite + kBlockAck + kTotalWrite + kTotalWrite,
        {kTotalWrite, kBlockWrite, kTotalWrite}, true, {kTotalWrite, kBlockAck, kTotalWrite},
        false, false);
    row("an acknowledgement equal to a later write proves the echo by the block",
        kTotalWrite + kTotalWrite + kBlockWrite + kBlockAck + kTotalWrite + kTotalWrite,
        {kTotalWrite, kBlockWrite, kTotalWrite}, false, {kTotalWrite, kBlockAck, kTotalWrite},
        false, true);
}

void TestFrames::readChunk() {
    QFETCH(QByteArray, chunk);
    QFETCH(Frames, sent);
    QFETCH(Frames, awaiting);
    QFETCH(bool, echoing);
    QFETCH(Frames, replies);
    QFETCH(bool, invalidRest);
    QFETCH(bool, echoSeen);
    const ChunkReading reading = ReadChunk(chunk, LineContext{sent, awaiting, echoing});
    QCOMPARE(reading.replies, replies);
    QCOMPARE(reading.invalidRest, invalidRest);
    QCOMPARE(reading.echoSeen, echoSeen);
}

// The fields of reply frames, read from frames as the sensor sends them.
void TestFrames::replyFields_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("broadcastValue");
    QTest::addColumn<int>("value"); // the broadcast value, or the register an acknowledgement names
    QTest::newRow("address reply") << bytes("00030200054587") << 0x00 << 0x03 << true << 0x05;
    QTest::newRow("broadcast, high byte set")
        << bytes("0003020105") << 0x00 << 0x03 << false << -1;
    QTest::newRow("addressed read") << bytes("0103020005") << 0x01 << 0x03 << false << -1;
    QTest::newRow("status") << kStatusReply << 0x01 << 0x03 << false << -1;
    QTest::newRow("total acknowledged") << kTotalWrite << 0x01 << 0x06 << false << 0x00;
    QTest::newRow("mode acknowledged") << kModeWrite << 0x01 << 0x06 << false << 0x01;
    QTest::newRow("block acknowledged") << kBlockAck << 0x01 << 0x10 << false << 0x34;
    QTest::newRow("exception") << kException << 0x01 << 0x83 << false << -1;
}

void TestFrames::replyFields() {
    QFETCH(QByteArray, frame);
    QFETCH(int, address);
    QFETCH(int, function);
    QFETCH(bool, broadcastValue);
    QFETCH(int, value);
    const ReplyFrame reply(frame);
    QCOMPARE(int(reply.address()), address);
    QCOMPARE(int(reply.function()), function);
    QCOMPARE(reply.isBroadcastValue(), broadcastValue);
    if (broadcastValue) QCOMPARE(int(reply.broadcastValue()), value);
    if (function == 0x06 || function == 0x10) QCOMPARE(int(reply.writtenRegister()), value);
}

// Which request a reply answers, so that the reply deadline ends for it.
void TestFrames::answers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answers");
    const QByteArray addressQuery = bytes("000300100001841E");
    QTest::newRow("status reply") << kStatusRequest << kStatusReply << true;
    QTest::newRow("configuration reply to the status read")
        << kStatusRequest << kConfigReply << false;
    QTest::newRow("configuration reply") << kReadBack << kConfigReply << true;
    QTest::newRow("status reply from device 2") << kStatusRequest << bytes("0203040001000558F0")
                                                << false;
    QTest::newRow("acknowledgement") << kTotalWrite << kTotalWrite << true;
    QTest::newRow("acknowledgement of another register") << kTotalWrite << kModeWrite << false;
    QTest::newRow("block acknowledgement") << kBlockWrite << kBlockAck << true;
    QTest::newRow("block acknowledgement of other layers")
        << kBlockWrite << bytes("0110002000024002") << false;
    QTest::newRow("refusal of the read") << kStatusRequest << kException << true;
    QTest::newRow("refusal of a write is no answer to a read")
        << kStatusRequest << bytes("018602C3A1") << false;
    QTest::newRow("refusal of the write") << kModeWrite << bytes("018602C3A1") << true;
    QTest::newRow("broadcast query, answered from address 0")
        << addressQuery << bytes("00030200054587") << true;
    QTest::newRow("broadcast query, answered from address 1")
        << addressQuery << bytes("01030200017984") << true;
}

void TestFrames::answers() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, answers);
    QCOMPARE(Answers(ReplyFrame(reply), AwaitedFromFrame(request, 0)), answers);
}

// A reply ends its request and every one written before it (their replies are not coming);
// requests written after it still await theirs, and so does an overdue one until it is answered.
void TestFrames::newestAnsweredTakesOlderOnes() {
    AwaitedRequests awaited;
    awaited.add(AwaitedFromFrame(kModeWrite, 0));
    awaited.add(AwaitedFromFrame(kStatusRequest, 100));
    awaited.add(AwaitedFromFrame(kTotalWrite, 200));
    QCOMPARE(awaited.nextDeadline(1500), std::optional<qint64>(1500));

    const QList<AwaitedRequest> overdue = awaited.takeOverdue(1600, 1500);
    QCOMPARE(overdue.size(), 2);
    QCOMPARE(overdue.last().frame, kStatusRequest);
    QCOMPARE(awaited.nextDeadline(1500), std::optional<qint64>(1700));
    QVERIFY(awaited.takeOverdue(1650, 1500).isEmpty());

    const std::optional<AwaitedRequest> answered = awaited.answer(ReplyFrame(kStatusReply));
    QVERIFY(answered);
    QCOMPARE(answered->frame, kStatusRequest);
    QCOMPARE(awaited.frames(), Frames{kTotalWrite});
    QVERIFY(!awaited.answer(ReplyFrame(kStatusReply)));

    // A silent sensor under polling: the list keeps only the newest.
    for (int i = 0; i < 40; ++i)
        awaited.add(AwaitedFromFrame(kStatusRequest, 1000 * i));
    QCOMPARE(awaited.size(), AwaitedRequests::kMaxAwaited);
    QCOMPARE(awaited.nextDeadline(1500), std::optional<qint64>(24 * 1000 + 1500));
}

// A status reply as the technician reads it (CRCs left off where the fields do not depend on
// them), and the configuration read back.
void TestFrames::statusShown_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("floor");
    QTest::addColumn<QString>("state");
    QTest::newRow("up at 5") << kStatusReply << 5 << QStringLiteral("上行");
    QTest::newRow("floor 0, stopped") << bytes("01030400000000") << 0 << QStringLiteral("停止");
    QTest::newRow("floor 100, down") << bytes("01030400020064") << 100 << QStringLiteral("下行");
    QTest::newRow("byte 101 is -155") << bytes("01030400000065") << -155 << QStringLiteral("停止");
    QTest::newRow("byte FE is -2") << bytes("010304000000FE") << -2 << QStringLiteral("停止");
    QTest::newRow("unknown state") << bytes("01030400030001") << 1 << QStringLiteral("XX");
}

void TestFrames::statusShown() {
    QFETCH(QByteArray, frame);
    QFETCH(int, floor);
    QFETCH(QString, state);
    const SensorStatus status = ReadStatus(ReplyFrame(frame));
    QCOMPARE(DisplayedFloor(status.floorByte), floor);
    QCOMPARE(RunningStateText(status.runningState), state);

    const SensorConfiguration c = ReadConfiguration(ReplyFrame(kConfigReply));
    QCOMPARE(c.totalFloors, 22);
    QCOMPARE(c.detectionMode, 1);
    QCOMPARE(c.sensorType, 0);
}

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"
