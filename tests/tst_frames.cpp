// The sensor's frames as values: requests built from typed arguments, the address field's
// reading, reply frames read as typed values, and a received chunk read against the request on
// the line (which bytes answer it, which are the line's echo of it, and what the chunk proves
// about that echo). Every frame is written out as the sensor and a MODBUS master exchange it.
#include "common/errors.h"
#include "protocol/exchange.h"
#include "protocol/frames.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <QRandomGenerator>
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
const QByteArray kModeRefused = bytes("018603 0261");

} // namespace

Q_DECLARE_METATYPE(Frames)
Q_DECLARE_METATYPE(LineEcho)
Q_DECLARE_METATYPE(ProbeAnswer::Kind)

class TestFrames : public QObject {
    Q_OBJECT
  private slots:
    void requests_data();
    void requests();
    void deviceAddress_data();
    void deviceAddress();
    void frameLength_data();
    void frameLength();
    void answerLength_data();
    void answerLength();
    void readAnswer_data();
    void readAnswer();
    void randomChunksStayInside();
    void probeAnswer_data();
    void probeAnswer();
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

// Which bytes answer which request, by the MODBUS rules: the address written to (a broadcast
// read is answered from address 0), the function or its exception, a read's byte count of
// twice the registers asked for, a single write's copy byte for byte, a block write's start
// and count; the CRC checked. -1: no answer.
void TestFrames::answerLength_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    const QByteArray addressQuery = bytes("000300100001841E");
    QTest::newRow("status reply") << kStatusRequest << kStatusReply << 9;
    QTest::newRow("status reply, junk behind") << kStatusRequest << kStatusReply + bytes("FF") << 9;
    QTest::newRow("configuration reply to the status read") << kStatusRequest << kConfigReply << -1;
    QTest::newRow("configuration reply") << kReadBack << kConfigReply << 11;
    QTest::newRow("status reply from device 2")
        << kStatusRequest << bytes("0203040001000558F0") << -1;
    QTest::newRow("status reply, bad CRC") << kStatusRequest << bytes("010304000100056BF1") << -1;
    QTest::newRow("status reply cut short") << kStatusRequest << kStatusReply.first(8) << -1;
    QTest::newRow("the read's copy") << kStatusRequest << kStatusRequest << -1;
    QTest::newRow("acknowledgement") << kTotalWrite << kTotalWrite << 8;
    QTest::newRow("acknowledgement of another value")
        << bytes("01060001000119CA") << kModeWrite << -1;
    QTest::newRow("acknowledgement of another register") << kTotalWrite << kModeWrite << -1;
    QTest::newRow("block acknowledgement") << kBlockWrite << kBlockAck << 8;
    QTest::newRow("the block's copy") << kBlockWrite << kBlockWrite << -1;
    QTest::newRow("block acknowledgement of other layers")
        << kBlockWrite << bytes("0110002000024002") << -1;
    QTest::newRow("block acknowledgement of another count")
        << kBlockWrite << bytes("0110003400014007") << -1;
    QTest::newRow("refusal of the read") << kStatusRequest << kException << 5;
    QTest::newRow("refusal of a write is no answer to a read")
        << kStatusRequest << kModeRefused << -1;
    QTest::newRow("refusal of the write") << kModeWrite << kModeRefused << 5;
    QTest::newRow("refusal from another device") << kModeWrite << bytes("028603F261") << -1;
    QTest::newRow("broadcast query, answered from address 0")
        << addressQuery << bytes("00030200054587") << 7;
    QTest::newRow("broadcast query, a reply from address 1")
        << addressQuery << bytes("01030200017984") << -1;
    QTest::newRow("one byte") << kStatusRequest << bytes("01") << -1;
}

void TestFrames::answerLength() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    const std::optional<qsizetype> expected =
        length < 0 ? std::nullopt : std::optional<qsizetype>(length);
    QCOMPARE(AnswerLength(request, bytes), expected);
}

// Chunks read against the request on the line, one after the other, on a line whose echo is
// unknown, absent or present. `taken` is what each chunk gives as the answer (empty: nothing);
// `echo` is the line's echo after the last chunk, `stray` whether the last held other bytes.
void TestFrames::readAnswer_data() {
    QTest::addColumn<QByteArray>("request"); // empty: none on the line
    QTest::addColumn<LineEcho>("echoBefore");
    QTest::addColumn<Frames>("chunks");
    QTest::addColumn<Frames>("taken");
    QTest::addColumn<LineEcho>("echo");
    QTest::addColumn<bool>("stray");
    using E = LineEcho;
    const QByteArray none;
    const QByteArray idle0 = bytes("00");
    const QByteArray idleFF = bytes("FF");
    const QByteArray modeWrite1 = bytes("01060001000119CA");
    const auto row = [](const char* name, const QByteArray& request, E before, const Frames& chunks,
                        const Frames& taken, E after, bool stray) {
        QTest::newRow(name) << request << before << chunks << taken << after << stray;
    };

    // No request on the line: nothing is an answer.
    row("no request, a status reply", none, E::Absent, {kStatusReply}, {none}, E::Absent, true);
    row("no request, a write's copy", none, E::Unknown, {kTotalWrite}, {none}, E::Unknown, true);

    // A line without echo.
    row("reply", kStatusRequest, E::Absent, {kStatusReply}, {kStatusReply}, E::Absent, false);
    row("acknowledgement", kModeWrite, E::Absent, {kModeWrite}, {kModeWrite}, E::Absent, false);
    row("refusal", kModeWrite, E::Absent, {kModeRefused}, {kModeRefused}, E::Absent, false);
    row("block acknowledgement", kBlockWrite, E::Absent, {kBlockAck}, {kBlockAck}, E::Absent,
        false);
    row("junk behind the reply", kStatusRequest, E::Absent, {kStatusReply + bytes("A02D76")},
        {kStatusReply}, E::Absent, true);
    row("a bad CRC is no reply", kStatusRequest, E::Absent, {bytes("010304000100056BF1")}, {none},
        E::Absent, true);
    row("reply split over two chunks", kStatusRequest, E::Absent,
        {kStatusReply.first(4), kStatusReply.sliced(4)}, {none, none}, E::Absent, true);
    row("a reply twice: the second is stray", kStatusRequest, E::Absent,
        {kStatusReply + kStatusReply}, {kStatusReply}, E::Absent, true);

    // Way 5: an idle-line byte in front of a reply, or a stray frame.
    row("00 in front of the reply", kStatusRequest, E::Absent, {idle0 + kStatusReply},
        {kStatusReply}, E::Absent, true);
    row("FF in front of the acknowledgement", kModeWrite, E::Absent, {idleFF + kModeWrite},
        {kModeWrite}, E::Absent, true);
    row("a glitch byte, then the reply in the next chunk", kStatusRequest, E::Absent,
        {idleFF, kStatusReply}, {none, kStatusReply}, E::Absent, false);
    row("a stray configuration reply in front", kStatusRequest, E::Absent,
        {kConfigReply + kStatusReply}, {kStatusReply}, E::Absent, true);
    row("echoing: 00 in front of echo and reply", kStatusRequest, E::Present,
        {idle0 + kStatusRequest + kStatusReply}, {kStatusReply}, E::Present, true);

    // Way 3: an acknowledgement answers only a write of the same value.
    row("a late acknowledgement of an earlier value", modeWrite1, E::Absent, {kModeWrite}, {none},
        E::Absent, true);
    row("the late one, then the right one", modeWrite1, E::Absent, {kModeWrite + modeWrite1},
        {modeWrite1}, E::Absent, true);

    // Way 4: an exception answers only the request of its function.
    row("a write's refusal under a read", kStatusRequest, E::Absent, {kModeRefused}, {none},
        E::Absent, true);
    row("a read's refusal under a write", kModeWrite, E::Absent, {kException}, {none}, E::Absent,
        true);

    // The echo learned.
    row("first bytes heard are the reply: no echo", kStatusRequest, E::Unknown, {kStatusReply},
        {kStatusReply}, E::Absent, false);
    row("a refusal heard first: no echo", kModeWrite, E::Unknown, {kModeRefused}, {kModeRefused},
        E::Absent, false);
    row("an idle byte leaves no room for the echo", kStatusRequest, E::Unknown,
        {idle0 + kStatusReply}, {kStatusReply}, E::Absent, true);
    row("an idle byte ahead of a write's copy", kModeWrite, E::Unknown, {idleFF + kModeWrite},
        {none}, E::Unknown, true);
    row("junk as long as the request proves nothing", kStatusRequest, E::Unknown,
        {bytes("A0A1A2A3A4A5A6A7") + kStatusReply}, {kStatusReply}, E::Unknown, true);
    row("bytes heard earlier count too", kStatusRequest, E::Unknown,
        {bytes("A0A1A2A3"), bytes("A4A5A6A7") + kStatusReply}, {none, kStatusReply}, E::Unknown,
        true);
    row("a read's copy, then its reply", kStatusRequest, E::Unknown,
        {kStatusRequest + kStatusReply}, {kStatusReply}, E::Present, false);
    row("a read's copy alone", kStatusRequest, E::Unknown, {kStatusRequest}, {none}, E::Present,
        false);
    row("a block's copy, then its acknowledgement", kBlockWrite, E::Unknown,
        {kBlockWrite + kBlockAck}, {kBlockAck}, E::Present, false);
    row("a write's copy, then its acknowledgement", kModeWrite, E::Unknown,
        {kModeWrite + kModeWrite}, {kModeWrite}, E::Present, false);
    // A lone copy of a write while the echo is unknown: its acknowledgement on a line without
    // echo, or the echo of a silent sensor. It is never a success.
    row("a write's lone copy", kModeWrite, E::Unknown, {kModeWrite}, {none}, E::Unknown, false);
    row("a lone copy, then an acknowledgement a chunk later", kModeWrite, E::Unknown,
        {kModeWrite, kModeWrite}, {none, kModeWrite}, E::Present, false);

    // Way 1: a refusal heard through an echoing adapter.
    row("echo unknown: a write's copy, then its refusal", kModeWrite, E::Unknown,
        {kModeWrite + kModeRefused}, {kModeRefused}, E::Present, false);
    row("echo unknown: the refusal a chunk after the copy", kModeWrite, E::Unknown,
        {kModeWrite, kModeRefused}, {none, kModeRefused}, E::Present, false);
    row("echo unknown: the total's copy, then its refusal", kTotalWrite, E::Unknown,
        {kTotalWrite + bytes("018603 0261")}, {bytes("018603 0261")}, E::Present, false);

    // A line known to echo.
    row("echoing: the copy alone is no acknowledgement", kModeWrite, E::Present, {kModeWrite},
        {none}, E::Present, false);
    row("echoing: echo and acknowledgement", kModeWrite, E::Present, {kModeWrite + kModeWrite},
        {kModeWrite}, E::Present, false);
    row("echoing: echo and refusal", kModeWrite, E::Present, {kModeWrite + kModeRefused},
        {kModeRefused}, E::Present, false);
    row("echoing: the acknowledgement 300 ms after the echo", kModeWrite, E::Present,
        {kModeWrite, kModeWrite}, {none, kModeWrite}, E::Present, false);
    // Way 2: the echo lands in the chunk after one that closed as the request went out.
    row("echoing: a write's echo in the next chunk", kModeWrite, E::Present,
        {bytes("A0"), kModeWrite}, {none, none}, E::Present, false);
    row("echoing: a read's echo and reply in the next chunk", kStatusRequest, E::Present,
        {bytes("A0"), kStatusRequest + kStatusReply}, {none, kStatusReply}, E::Present, false);
    row("echoing: a reply without its echo", kStatusRequest, E::Present, {kStatusReply},
        {kStatusReply}, E::Present, false);
    row("echoing: echo, then junk", kModeWrite, E::Present, {kModeWrite + bytes("A0")}, {none},
        E::Present, true);
}

void TestFrames::readAnswer() {
    QFETCH(QByteArray, request);
    QFETCH(LineEcho, echoBefore);
    QFETCH(Frames, chunks);
    QFETCH(Frames, taken);
    QFETCH(LineEcho, echo);
    QFETCH(bool, stray);
    Exchange exchange{request};
    Exchange* onLine = request.isEmpty() ? nullptr : &exchange;
    LineEcho line = echoBefore;
    ChunkAnswer last;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        last = ReadAnswer(chunks.at(i), onLine, line);
        line = last.echo;
        QCOMPARE(last.reply.value_or(QByteArray()).toHex(' '), taken.at(i).toHex(' '));
        // An answered request leaves the line.
        if (last.reply) onLine = nullptr;
    }
    QCOMPARE(line, echo);
    QCOMPARE(last.strayBytes, stray);
}

// Random chunks against random requests on every kind of line: an answer taken is always a
// whole answer to the request standing in the chunk. Whether a read goes past the chunk's end
// is seen by the sanitizer build: the fronts of whole answers, cut short, take the reader right
// up to that end.
void TestFrames::randomChunksStayInside() {
    QRandomGenerator rng(20261217);
    const Frames requests = {kStatusRequest, kReadBack,   kTotalWrite,
                             kModeWrite,     kBlockWrite, bytes("000300100001841E")};
    const Frames answers = {kStatusReply, kConfigReply, kTotalWrite,  kModeWrite,
                            kBlockAck,    kException,   kModeRefused, bytes("00030200054587")};
    const QList<LineEcho> echoes = {LineEcho::Unknown, LineEcho::Absent, LineEcho::Present};
    const auto pick = [&rng](const auto& list) {
        return list.at(static_cast<qsizetype>(rng.bounded(static_cast<quint32>(list.size()))));
    };
    for (int round = 0; round < 20000; ++round) {
        QByteArray chunk;
        while (chunk.size() < 64 && rng.bounded(3) != 0) {
            switch (rng.bounded(3)) {
            case 0:
                chunk += pick(answers);
                break;
            case 1: {
                const QByteArray whole = pick(answers) + pick(requests);
                chunk += whole.left(static_cast<qsizetype>(rng.bounded(quint32(whole.size()))));
                break;
            }
            default:
                chunk += char(rng.bounded(256));
            }
        }
        Exchange exchange{pick(requests)};
        exchange.echoHeard = rng.bounded(2);
        exchange.bytesHeard = rng.bounded(12);
        const ChunkAnswer answer = ReadAnswer(chunk, &exchange, pick(echoes));
        if (!answer.reply) continue;
        QVERIFY(chunk.contains(*answer.reply));
        QCOMPARE(AnswerLength(exchange.request, *answer.reply),
                 std::optional<qsizetype>(answer.reply->size()));
    }
}

// The fields of reply frames, read from frames as the sensor sends them.
void TestFrames::replyFields_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("broadcastValue");
    QTest::addColumn<int>("value"); // the broadcast value, or the register an acknowledgement names
    QTest::newRow("address reply") << bytes("00030200054587") << 0x00 << 0x03 << true << 0x05;
    QTest::newRow("broadcast, high byte set") << bytes("0003020105") << 0x00 << 0x03 << false << -1;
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

// A search's probe: the broadcast address query, and what one chunk heard after it means. Each
// chunk is read on a plain line and on one that hands the query back in front of it.
void TestFrames::probeAnswer_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<ProbeAnswer::Kind>("kind");
    QTest::addColumn<int>("address");
    using K = ProbeAnswer::Kind;
    const QByteArray query = bytes("000300100001841E");
    const QByteArray address05 = bytes("00030200054587");
    const QByteArray address03 = bytes("0003020003C585");
    const auto row = [&](const char* name, const QByteArray& heard, K kind, int address) {
        QTest::addRow("%s, plain line", name) << heard << kind << address;
        QTest::addRow("%s, echoing line", name) << query + heard << kind << address;
    };
    row("nothing", {}, K::Nothing, 0);
    row("one idle byte", bytes("00"), K::Nothing, 0);
    row("one answer", address05, K::Found, 5);
    row("00 in front of the answer", bytes("00") + address05, K::Found, 5);
    row("two idle bytes behind the answer", address05 + bytes("FFFF"), K::Found, 5);
    // Junk around one clean answer is the line's, as around any reply.
    row("junk in front of the answer", bytes("00FF00A5") + address05, K::Found, 5);
    row("three bytes of junk and no answer", bytes("00FF00"), K::Unreadable, 0);
    row("two devices answering one after the other", address05 + address03, K::Unreadable, 0);
    row("the same answer twice", address03 + address03, K::Unreadable, 0);
    // Two sensors sending at once: the wire carries the AND of both frames.
    row("two answers collided on the wire", bytes("0003020001 4585"), K::Unreadable, 0);
    row("an answer with a bad CRC", bytes("00030200054588"), K::Unreadable, 0);
    row("a device's own status reply", kStatusReply, K::Unreadable, 0);
}

void TestFrames::probeAnswer() {
    QFETCH(QByteArray, chunk);
    QFETCH(ProbeAnswer::Kind, kind);
    QFETCH(int, address);
    const ProbeAnswer heard = ReadProbeAnswer(bytes("000300100001841E"), chunk);
    QCOMPARE(heard.kind, kind);
    QCOMPARE(int(heard.address), address);
}

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"
