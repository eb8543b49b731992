// Reading a received chunk as reply frames: where frames end, which CRCs hold, and which
// leading bytes are the line's echo of our own requests. Every frame is written out as the
// sensor and a MODBUS master exchange it.
#include "protocol/frames.h"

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
    void frameLength_data();
    void frameLength();
    void readChunk_data();
    void readChunk();
};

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

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"
