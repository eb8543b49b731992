// The sensor's frames as values: requests built from typed arguments, the address field's
// reading, reply frames read as typed values, and a received chunk read as reply frames
// (where frames end, which CRCs hold, and which bytes are the line's echo of our own
// requests). Every frame is written out as the sensor and a MODBUS master exchange it.
#include "common/errors.h"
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

void TestFrames::readChunk_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<Frames>("writes"); // written since the last chunk, oldest first
    QTest::addColumn<bool>("echoing");
    QTest::addColumn<Frames>("replies");
    QTest::addColumn<bool>("invalidRest");
    QTest::addColumn<bool>("echoSeen");

    // Without echo.
    QTest::newRow("one reply") << kStatusReply << Frames{kStatusRequest} << false
                               << Frames{kStatusReply} << false << false;
    QTest::newRow("two replies") << kStatusReply + kTotalWrite
                                 << Frames{kStatusRequest, kTotalWrite} << false
                                 << Frames{kStatusReply, kTotalWrite} << false << false;
    QTest::newRow("status and configuration")
        << kStatusReply + kConfigReply << Frames{kStatusRequest, kReadBack} << false
        << Frames{kStatusReply, kConfigReply} << false << false;
    QTest::newRow("good frame, then a bad CRC")
        << kStatusReply + bytes("010304000100056BF1") << Frames{} << false << Frames{kStatusReply}
        << true << false;
    QTest::newRow("good frame, then a short one") << kStatusReply + bytes("0106000000") << Frames{}
                                                  << false << Frames{kStatusReply} << true << false;
    QTest::newRow("good frame, then an unknown function")
        << kStatusReply + bytes("0104020000B930") << Frames{} << false << Frames{kStatusReply}
        << true << false;
    QTest::newRow("bad first frame hides a good one")
        << bytes("01030400010005") + kStatusReply << Frames{} << false << Frames{} << true << false;
    QTest::newRow("empty") << QByteArray() << Frames{} << false << Frames{} << true << false;
    // A write-single acknowledgement is an exact copy of its request.
    QTest::newRow("acknowledgement equal to the write")
        << kTotalWrite << Frames{kTotalWrite} << false << Frames{kTotalWrite} << false << false;
    QTest::newRow("two acknowledgements equal to their writes")
        << kModeWrite + kTotalWrite << Frames{kModeWrite, kTotalWrite} << false
        << Frames{kModeWrite, kTotalWrite} << false << false;

    // The echo proves itself.
    QTest::newRow("echo of the last write, then its acknowledgement")
        << kTotalWrite + kTotalWrite << Frames{kTotalWrite} << false << Frames{kTotalWrite} << false
        << true;
    QTest::newRow("echo of a read, then its reply")
        << kStatusRequest + kStatusReply << Frames{kStatusRequest} << false << Frames{kStatusReply}
        << false << true;
    QTest::newRow("echo of a read alone")
        << kStatusRequest << Frames{kStatusRequest} << false << Frames{} << false << true;
    QTest::newRow("echo of a block, then its acknowledgement")
        << kBlockWrite + kBlockAck << Frames{kBlockWrite} << false << Frames{kBlockAck} << false
        << true;
    QTest::newRow("two echoes with their replies")
        << kStatusRequest + kStatusReply + kTotalWrite + kTotalWrite
        << Frames{kStatusRequest, kTotalWrite} << false << Frames{kStatusReply, kTotalWrite}
        << false << true;
    QTest::newRow("echo, then an exception") << kModeWrite + kException << Frames{kModeWrite}
                                             << false << Frames{kException} << false << true;
    QTest::newRow("echo, then noise") << kStatusRequest + bytes("FF") << Frames{kStatusRequest}
                                      << false << Frames{} << true << true;
    QTest::newRow("two echoes of writes, then their acknowledgements")
        << kModeWrite + kTotalWrite + kModeWrite + kTotalWrite << Frames{kModeWrite, kTotalWrite}
        << false << Frames{kModeWrite, kTotalWrite} << false << true;
    // An earlier write that may be its own acknowledgement proves nothing.
    QTest::newRow("copy of an earlier write, then more")
        << kModeWrite + kStatusReply << Frames{kModeWrite, kStatusRequest} << false
        << Frames{kModeWrite, kStatusReply} << false << false;

    // On a line known to echo.
    QTest::newRow("echoing: a copy of the write alone is no reply")
        << kTotalWrite << Frames{kTotalWrite} << true << Frames{} << false << false;
    QTest::newRow("echoing: echo and acknowledgement")
        << kTotalWrite + kTotalWrite << Frames{kTotalWrite} << true << Frames{kTotalWrite} << false
        << true;
    QTest::newRow("echoing: two writes, two echoes")
        << kModeWrite + kModeWrite + kTotalWrite + kTotalWrite << Frames{kModeWrite, kTotalWrite}
        << true << Frames{kModeWrite, kTotalWrite} << false << true;
    QTest::newRow("echoing: a reply without echo")
        << kStatusReply << Frames{kStatusRequest} << true << Frames{kStatusReply} << false << false;
    QTest::newRow("echoing: nothing written")
        << kStatusReply << Frames{} << true << Frames{kStatusReply} << false << false;
}

void TestFrames::readChunk() {
    QFETCH(QByteArray, chunk);
    QFETCH(Frames, writes);
    QFETCH(bool, echoing);
    QFETCH(Frames, replies);
    QFETCH(bool, invalidRest);
    QFETCH(bool, echoSeen);
    const ChunkReading reading = ReadChunk(chunk, writes, echoing);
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
