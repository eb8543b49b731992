// The sensor's frames as values: requests built from typed arguments, the address field's
// reading, reply frames read as typed values, and a received chunk read against the request on
// the line (which bytes answer it, which are the line's echo of it, and what the chunk proves
// about that echo). Every frame is written out as the sensor and a MODBUS master exchange it.
#include "common/errors.h"
#include "protocol/exchange.h"
#include "protocol/frames.h"
#include "protocol/linereader.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

using Frames = QList<QByteArray>;

// A step of what the line brings back: bytes arriving (a short gap after the step before), the
// line falling silent long enough to end a chunk, or the request's deadline passing.
struct Step {
    enum Kind { Piece, Silence, Deadline } kind;
    QByteArray bytes;
};
using Script = QList<Step>;
Step P(const QByteArray& piece) {
    return {Step::Piece, piece};
}
const Step S{Step::Silence, {}};
const Step D{Step::Deadline, {}};
QByteArray idle(int n) {
    return QByteArray(n, '\0');
}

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
Q_DECLARE_METATYPE(Script)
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
    void loggedLines();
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
// and count; the CRC checked. -1: no answer; -2: the front of one, more bytes to come.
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
    QTest::newRow("status reply cut short") << kStatusRequest << kStatusReply.first(8) << -2;
    QTest::newRow("a write's copy cut short") << kModeWrite << kModeWrite.first(5) << -2;
    QTest::newRow("a block acknowledgement's front") << kBlockWrite << kBlockAck.first(7) << -2;
    QTest::newRow("a refusal's front") << kModeWrite << kModeRefused.first(3) << -2;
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
    QTest::newRow("one byte") << kStatusRequest << bytes("01") << -2;
    QTest::newRow("one byte of another address") << kStatusRequest << bytes("02") << -1;
}

void TestFrames::answerLength() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    const AnswerFit fit = FitAnswer(request, bytes);
    const int found = fit.kind == AnswerFit::Kind::Whole     ? int(fit.length)
                      : fit.kind == AnswerFit::Kind::Partial ? -2
                                                             : -1;
    QCOMPARE(found, length);
}

// What the line brings back, as it arrives: pieces of bytes with short gaps between them,
// silences that end a chunk, and a request's deadline passing. `taken` is the answer and `when`
// the step that took it: "piece N" (at once, on the N-th arrival), "silence N" (only when the
// N-th silence ended the chunk), or empty (never). `echo` is the line's echo after the last step.
void TestFrames::readAnswer_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<LineEcho>("echoBefore");
    QTest::addColumn<bool>("lateRefusal"); // the request before, alike, went unanswered
    QTest::addColumn<Script>("script");
    QTest::addColumn<QByteArray>("taken");
    QTest::addColumn<QString>("when");
    QTest::addColumn<LineEcho>("echo");
    using E = LineEcho;
    const QByteArray none;
    const QByteArray idle0 = bytes("00");
    const QByteArray idleFF = bytes("FF");
    const QByteArray modeWrite1 = bytes("01060001000119CA");
    const auto row = [](const char* name, const QByteArray& request, E before, const Script& script,
                        const QByteArray& taken, const char* when, E after, bool late = false) {
        QTest::newRow(name) << request << before << late << script << taken << QString(when)
                            << after;
    };

    // No request on the line: nothing is an answer.
    row("no request, a status reply", none, E::Absent, {P(kStatusReply), S}, none, "", E::Absent);

    // As soon as an answer is whole and its CRC right, it is taken.
    row("reply", kStatusRequest, E::Absent, {P(kStatusReply)}, kStatusReply, "piece 1", E::Absent);
    row("reply in pieces, 5 ms apart", kStatusRequest, E::Absent,
        {P(kStatusReply.first(1)), P(kStatusReply.sliced(1, 3)), P(kStatusReply.sliced(4, 4)),
         P(kStatusReply.sliced(8))},
        kStatusReply, "piece 4", E::Absent);
    row("acknowledgement", kModeWrite, E::Absent, {P(kModeWrite)}, kModeWrite, "piece 1",
        E::Absent);
    row("refusal", kModeWrite, E::Absent, {P(kModeRefused)}, kModeRefused, "piece 1", E::Absent);
    row("block acknowledgement", kBlockWrite, E::Absent, {P(kBlockAck)}, kBlockAck, "piece 1",
        E::Absent);
    row("junk behind the reply", kStatusRequest, E::Absent, {P(kStatusReply + bytes("A02D76"))},
        kStatusReply, "piece 1", E::Absent);
    row("a bad CRC is no reply", kStatusRequest, E::Absent, {P(bytes("010304000100056BF1")), S},
        none, "", E::Absent);
    row("a reply cut by a silence is none", kStatusRequest, E::Absent,
        {P(kStatusReply.first(4)), S, P(kStatusReply.sliced(4)), S}, none, "", E::Absent);
    row("a reply twice: the first is taken", kStatusRequest, E::Absent,
        {P(kStatusReply + kStatusReply)}, kStatusReply, "piece 1", E::Absent);
    // A begun answer ahead of a whole one holds it back until it fails.
    row("a begun reply ahead of the reply", kStatusRequest, E::Absent,
        {P(bytes("010304") + kStatusReply)}, kStatusReply, "piece 1", E::Absent);

    // Way 5: an idle-line byte in front of a reply, or a stray frame.
    row("00 in front of the reply", kStatusRequest, E::Absent, {P(idle0 + kStatusReply)},
        kStatusReply, "piece 1", E::Absent);
    row("FF in front of the acknowledgement", kModeWrite, E::Absent, {P(idleFF + kModeWrite)},
        kModeWrite, "piece 1", E::Absent);
    row("a glitch byte, then the reply after a silence", kStatusRequest, E::Absent,
        {P(idleFF), S, P(kStatusReply)}, kStatusReply, "piece 2", E::Absent);
    row("a stray configuration reply in front", kStatusRequest, E::Absent,
        {P(kConfigReply + kStatusReply)}, kStatusReply, "piece 1", E::Absent);
    row("echoing: 00 in front of echo and reply", kStatusRequest, E::Present,
        {P(idle0 + kStatusRequest + kStatusReply)}, kStatusReply, "piece 1", E::Present);

    // Way 3: an acknowledgement answers only a write of the same value.
    row("a late acknowledgement of an earlier value", modeWrite1, E::Absent, {P(kModeWrite), S},
        none, "", E::Absent);
    row("the late one, then the right one", modeWrite1, E::Absent, {P(kModeWrite + modeWrite1)},
        modeWrite1, "piece 1", E::Absent);

    // Way 4: an exception answers only the request of its function.
    row("a write's refusal under a read", kStatusRequest, E::Absent, {P(kModeRefused), S}, none, "",
        E::Absent);
    row("a read's refusal under a write", kModeWrite, E::Absent, {P(kException), S}, none, "",
        E::Absent);
    // The request before went unanswered: a refusal may be its late one. An exact answer
    // beside it in the chunk wins; alone, it is taken when the chunk ends.
    row("a late refusal, then the acknowledgement", kModeWrite, E::Absent,
        {P(kModeRefused + kModeWrite)}, kModeWrite, "piece 1", E::Absent, true);
    row("a late refusal, the acknowledgement 5 ms later", kModeWrite, E::Absent,
        {P(kModeRefused), P(kModeWrite)}, kModeWrite, "piece 2", E::Absent, true);
    row("a refusal that may be late, alone", kModeWrite, E::Absent, {P(kModeRefused), S},
        kModeRefused, "silence 1", E::Absent, true);

    // The echo learned.
    row("first bytes heard are the reply: no echo", kStatusRequest, E::Unknown, {P(kStatusReply)},
        kStatusReply, "piece 1", E::Absent);
    row("a refusal heard first: no echo", kModeWrite, E::Unknown, {P(kModeRefused)}, kModeRefused,
        "piece 1", E::Absent);
    row("an idle byte leaves no room for the echo", kStatusRequest, E::Unknown,
        {P(idle0 + kStatusReply)}, kStatusReply, "piece 1", E::Absent);
    row("an idle byte ahead of a write's copy", kModeWrite, E::Unknown, {P(idleFF + kModeWrite), S},
        none, "", E::Unknown);
    row("junk as long as the request proves nothing", kStatusRequest, E::Unknown,
        {P(bytes("A0A1A2A3A4A5A6A7") + kStatusReply)}, kStatusReply, "piece 1", E::Unknown);
    row("bytes heard in an earlier chunk count too", kStatusRequest, E::Unknown,
        {P(bytes("A0A1A2A3")), S, P(bytes("A4A5A6A7") + kStatusReply)}, kStatusReply, "piece 2",
        E::Unknown);
    row("a read's copy, then its reply", kStatusRequest, E::Unknown,
        {P(kStatusRequest), P(kStatusReply)}, kStatusReply, "piece 2", E::Present);
    row("a read's copy alone", kStatusRequest, E::Unknown, {P(kStatusRequest), S}, none, "",
        E::Present);
    row("a block's copy, then its acknowledgement", kBlockWrite, E::Unknown,
        {P(kBlockWrite + kBlockAck)}, kBlockAck, "piece 1", E::Present);
    row("a write's copy, then its acknowledgement", kModeWrite, E::Unknown,
        {P(kModeWrite), P(kModeWrite)}, kModeWrite, "piece 2", E::Present);
    // A lone copy of a write while the echo is unknown: its acknowledgement on a line without
    // echo, or the echo of a silent sensor. It is never a success.
    row("a write's lone copy", kModeWrite, E::Unknown, {P(kModeWrite), S}, none, "", E::Unknown);
    row("a lone copy, then an acknowledgement a chunk later", kModeWrite, E::Unknown,
        {P(kModeWrite), S, P(kModeWrite)}, kModeWrite, "piece 2", E::Present);

    // Way 1: a refusal heard through an echoing adapter.
    row("echo unknown: a write's copy, then its refusal", kModeWrite, E::Unknown,
        {P(kModeWrite + kModeRefused)}, kModeRefused, "piece 1", E::Present);
    row("echo unknown: the refusal a chunk after the copy", kModeWrite, E::Unknown,
        {P(kModeWrite), S, P(kModeRefused)}, kModeRefused, "piece 2", E::Present);
    row("echo unknown: the total's copy, then its refusal", kTotalWrite, E::Unknown,
        {P(kTotalWrite + bytes("018603 0261"))}, bytes("018603 0261"), "piece 1", E::Present);

    // A line known to echo.
    row("echoing: the copy alone is no acknowledgement", kModeWrite, E::Present, {P(kModeWrite), S},
        none, "", E::Present);
    row("echoing: echo and acknowledgement", kModeWrite, E::Present, {P(kModeWrite + kModeWrite)},
        kModeWrite, "piece 1", E::Present);
    row("echoing: echo and refusal", kModeWrite, E::Present, {P(kModeWrite + kModeRefused)},
        kModeRefused, "piece 1", E::Present);
    row("echoing: the acknowledgement 300 ms after the echo", kModeWrite, E::Present,
        {P(kModeWrite), S, P(kModeWrite)}, kModeWrite, "piece 2", E::Present);
    row("echoing: a read's echo and reply in pieces", kStatusRequest, E::Present,
        {P(kStatusRequest.first(5)), P(kStatusRequest.sliced(5) + kStatusReply.first(2)),
         P(kStatusReply.sliced(2))},
        kStatusReply, "piece 3", E::Present);
    row("echoing: a reply without its echo", kStatusRequest, E::Present, {P(kStatusReply)},
        kStatusReply, "piece 1", E::Present);
    row("echoing: echo, then junk", kModeWrite, E::Present, {P(kModeWrite + bytes("A0")), S}, none,
        "", E::Present);

    // A block's acknowledgement can equal the first eight bytes of the block's own copy: here
    // the block of layers 0-8 to address D4. More of the copy than that is the echo, damaged or
    // cut as it may be; on a line known to echo the eight bytes alone are its echo too.
    const QByteArray d4Block =
        WriteMultipleRequest(0xD4, Reg::FloorTable, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const QByteArray d4Ack = bytes("D410002000091200");
    QByteArray d4Damaged = d4Block;
    d4Damaged[d4Damaged.size() - 1] = char(d4Damaged.back() ^ 0x40);
    row("block copy, last byte damaged", d4Block, E::Present, {P(d4Damaged), S}, none, "",
        E::Present);
    row("block copy, last byte damaged, echo unknown", d4Block, E::Unknown, {P(d4Damaged), S}, none,
        "", E::Present);
    row("block copy cut after 12 bytes", d4Block, E::Present,
        {P(d4Block.first(12)), S, P(d4Block.sliced(12)), S}, none, "", E::Present);
    row("block copy cut after its eighth byte", d4Block, E::Present,
        {P(d4Block.first(8)), S, P(d4Block.sliced(8)), S}, none, "", E::Present);
    row("block copy cut after its eighth byte, echo unknown", d4Block, E::Unknown,
        {P(d4Block.first(8)), S, P(d4Block.sliced(8)), S}, none, "", E::Unknown);
    row("block copy arriving in pieces, then the acknowledgement", d4Block, E::Unknown,
        {P(d4Block.first(8)), P(d4Block.sliced(8)), P(d4Ack)}, d4Ack, "piece 3", E::Present);
    row("the acknowledgement on a line without echo", d4Block, E::Absent, {P(d4Ack)}, d4Ack,
        "piece 1", E::Absent);

    // A deadline passes: an echoing adapter always echoes, so only a request that heard no
    // byte at all proves the line has none. Bytes still arriving count as heard.
    row("nothing before the deadline: no echo", kStatusRequest, E::Unknown, {D}, none, "",
        E::Absent);
    row("noise still arriving at the deadline", kModeWrite, E::Unknown,
        {P(bytes("A5")), P(bytes("5A")), D, P(bytes("A5")), S}, none, "", E::Unknown);
    row("a bad CRC, then the deadline", kStatusRequest, E::Unknown,
        {P(bytes("010304000100056BF1")), S, D}, none, "", E::Unknown);
    row("the answer after the deadline, before the next request", kStatusRequest, E::Absent,
        {D, P(kStatusReply)}, kStatusReply, "piece 1", E::Absent);
}

void TestFrames::readAnswer() {
    QFETCH(QByteArray, request);
    QFETCH(LineEcho, echoBefore);
    QFETCH(bool, lateRefusal);
    QFETCH(Script, script);
    QFETCH(QByteArray, taken);
    QFETCH(QString, when);
    QFETCH(LineEcho, echo);
    LineReader reader(echoBefore);
    if (!request.isEmpty()) reader.send(request, lateRefusal);
    QByteArray answer;
    QString at;
    int pieces = 0, silences = 0;
    QByteArray logged, heard;
    for (const Step& step : script) {
        LineReader::Event event;
        switch (step.kind) {
        case Step::Piece:
            ++pieces;
            heard += step.bytes;
            event = reader.arrive(step.bytes);
            break;
        case Step::Silence:
            ++silences;
            event = reader.endChunk();
            break;
        case Step::Deadline:
            reader.deadlinePassed();
            break;
        }
        for (const QByteArray& line : event.logged)
            logged += line;
        if (!event.answer) continue;
        QVERIFY2(answer.isEmpty(), "an answer taken twice");
        answer = *event.answer;
        at = step.kind == Step::Piece ? QStringLiteral("piece %1").arg(pieces)
                                      : QStringLiteral("silence %1").arg(silences);
        // The answer's line ends with it: what came ahead of it stands in front.
        QVERIFY(event.logged.last().endsWith(answer));
    }
    QCOMPARE(answer.toHex(' '), taken.toHex(' '));
    QCOMPARE(at, when);
    QCOMPARE(reader.echo(), echo);
    // Every byte heard is logged once, in order, by the last silence.
    QCOMPARE(logged.toHex(' '), heard.first(logged.size()).toHex(' '));
}

// The log's lines: an answer's line holds it and what came ahead of it, at once; what comes
// behind it waits for the silence (or the next request) to end it.
void TestFrames::loggedLines() {
    LineReader reader(LineEcho::Absent);
    reader.send(kStatusRequest, false);
    LineReader::Event e = reader.arrive(idle(1) + kStatusReply.first(5));
    QVERIFY(e.logged.isEmpty());
    e = reader.arrive(kStatusReply.sliced(5) + bytes("A0A1"));
    QCOMPARE(e.logged, QList<QByteArray>{idle(1) + kStatusReply});
    e = reader.arrive(bytes("A2"));
    QVERIFY(e.logged.isEmpty());
    e = reader.endChunk();
    QCOMPARE(e.logged, QList<QByteArray>{bytes("A0A1A2")});
    // Bytes gathered when the next request goes out are a line of their own, ahead of it.
    reader.arrive(bytes("B0"));
    e = reader.send(kModeWrite, false);
    QCOMPARE(e.logged, QList<QByteArray>{bytes("B0")});
    // A chunk at its limit is cut into a line of its own.
    e = reader.arrive(QByteArray(LineReader::kMaxChunk + 3, '\x5A'));
    QCOMPARE(e.logged.size(), 1);
    QCOMPARE(e.logged.first().size(), LineReader::kMaxChunk);
    QCOMPARE(reader.endChunk().logged.first().size(), 3);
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
        exchange.loneCopy = rng.bounded(2);
        exchange.lateRefusalPossible = rng.bounded(2);
        exchange.bytesHeard = rng.bounded(12);
        const ReadPoint at = rng.bounded(2) ? ReadPoint::Arrival : ReadPoint::ChunkEnd;
        const ReadResult answer = ReadAnswer(chunk, exchange, pick(echoes), at);
        if (!answer.reply) continue;
        QCOMPARE(chunk.mid(answer.end - answer.reply->size(), answer.reply->size()), *answer.reply);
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
    // An answer naming no address a device may have: the broadcast address, a reserved one.
    row("an answer naming address 00", bytes("00030200008584"), K::Unreadable, 0);
    row("an answer naming address F8", bytes("00030200F88406"), K::Unreadable, 0);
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
