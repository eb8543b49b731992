// Fuzz target for the rule of the line: which bytes of what the line brings back answer the
// request on it, and when. The input describes a request, a line (echoing or not, its echo
// known or not yet), what the sensor does (answers, refuses, stays silent), junk around it all,
// where the bytes arrive in pieces and where the line falls silent (between the parts only: an
// echo or a reply is not cut by a 300 ms pause). The bytes go to the reader piece by piece, in
// buffers of exactly their size, and the reader must keep these properties:
//  - the sensor's answer is taken exactly once, wherever junk stands around it;
//  - when the answer (behind its echo, if any) is all the line carries, it is taken on the
//    arrival of its last byte, not at a silence;
//  - nothing is taken while no request is on the line;
//  - on an echoing line whose sensor is silent or refuses, no write is ever acknowledged;
//  - a line that echoes is never taken for one that does not, nor the other way round.
// Junk that itself forms an answer, or a copy of the request, would be an answer or an echo on a
// real line too: such inputs are passed over, by the properties' own rule of what answers. Junk
// may hold frames that look like the answer and are none (another device, value, byte count,
// start, or a refusal of another function): a reader that takes one breaks the properties.

#include "lineinput.h"
#include "protocol/linereader.h"
#include "protocol/modbus.h"

#include <cstdint>
#include <vector>

namespace {

using fuzzline::Input;
using fuzzline::junkSpeaks;
using fuzzline::require;
using fuzzline::withCrc;

enum class Sensor { Answers, Refuses, Silent };

struct Case {
    QByteArray request;
    QByteArray answer; // empty for a silent sensor
};

Case makeCase(Input& in, Sensor sensor) {
    const quint8 address = in.byte() % 4; // 0: the broadcast query
    Case c;
    switch (address == 0 ? 4 : in.byte() % 4) {
    case 0: { // a read of 1..3 registers
        const int count = 1 + in.byte() % 3;
        c.request = ReadRequest(address, in.byte() % 3, quint16(count));
        c.answer = withCrc(QByteArray(1, char(address)) + QByteArray("\x03", 1) +
                           QByteArray(1, char(2 * count)) + in.bytes(size_t(2 * count)));
        break;
    }
    case 1:
    case 2: // a single write: acknowledged by its copy
        c.request = WriteSingleRequest(address, in.byte() % 3, in.byte());
        c.answer = c.request;
        break;
    case 3: { // a block of 1..10 layers
        const int count = 1 + in.byte() % 10;
        const quint8 start = quint8(Reg::FloorTable + in.byte() % 80);
        QList<quint16> words;
        for (int i = 0; i < count; ++i)
            words << quint16(in.byte() << 8 | in.byte());
        c.request = WriteMultipleRequest(address, start, words);
        c.answer = withCrc(c.request.first(6));
        break;
    }
    default: // the broadcast address query, answered from address 0
        c.request = ReadRequest(0, Reg::DeviceAddress, 1);
        c.answer = withCrc(QByteArray("\x00\x03\x02\x00", 4) + QByteArray(1, char(in.byte())));
    }
    if (sensor == Sensor::Refuses)
        c.answer = withCrc(c.request.left(1) + QByteArray(1, char(c.request.at(1) | 0x80)) +
                           QByteArray(1, char(1 + in.byte() % 4)));
    if (sensor == Sensor::Silent) c.answer.clear();
    return c;
}

// A frame that looks like the answer but is none, its CRC right: the request's function from
// another address, another register or value, another byte count, another start or count, or
// a refusal of another function. A reader that accepts too much takes it.
QByteArray decoy(Input& in, const QByteArray& request) {
    QByteArray body = request.left(6);
    const quint8 function = quint8(request.at(1));
    switch (in.byte() % 4) {
    case 0: // another device
        body[0] = char(quint8(body.at(0)) + 1 + in.byte() % 200);
        break;
    case 1: // a refusal of another function
        return withCrc(request.left(1) + QByteArray(1, char((function ^ (1 + in.byte() % 15)) |
                                                             0x80)) +
                       QByteArray(1, char(in.byte())));
    case 2: // another register, value, start or count
        body[2 + in.byte() % 4] = char(quint8(body.at(2 + in.byte() % 4)) ^ (1 + in.byte() % 255));
        break;
    default: // a read's reply of two bytes more than asked for, whole; another count
        if (function == 0x03) {
            const int bytes = 2 * (quint8(request.at(4)) << 8 | quint8(request.at(5))) + 2;
            return withCrc(request.left(2) + QByteArray(1, char(bytes)) + in.bytes(size_t(bytes)));
        }
        body[5] = char(quint8(body.at(5)) + 1);
        break;
    }
    return withCrc(body);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const quint8 flags = in.byte();
    const bool echoes = flags & 1;
    const auto sensor = Sensor((flags >> 1) % 3);
    // What the reader knows of the echo before: unknown, or what the line really does.
    const LineEcho before =
        (flags & 8) ? (echoes ? LineEcho::Present : LineEcho::Absent) : LineEcho::Unknown;
    const bool onLine = !(flags & 16);
    // The request before, alike, went unanswered: a refusal may be its late one.
    const bool lateRefusal = flags & 32;
    const Case c = makeCase(in, sensor);

    // The stream: junk, the echo, junk, the answer, junk; a piece of junk may hold a frame that
    // looks like the answer and is none.
    std::vector<QByteArray> junk;
    for (int i = 0; i < 3; ++i) {
        const quint8 shape = in.byte();
        QByteArray piece = in.bytes(shape % 6);
        if (shape & 0x80) piece.insert(in.byte() % (piece.size() + 1), decoy(in, c.request));
        junk.push_back(piece);
    }
    const QByteArray echo = echoes ? c.request : QByteArray();
    const QByteArray stream = junk[0] + echo + junk[1] + c.answer + junk[2];
    if (junkSpeaks(c.request, junk[0], echo + junk[1] + c.answer + junk[2]) ||
        junkSpeaks(c.request, junk[1], c.answer + junk[2]) ||
        junkSpeaks(c.request, junk[2], QByteArray()) ||
        junkSpeaks(c.request, echo.isEmpty() ? QByteArray() : echo.sliced(1),
                   junk[1] + c.answer + junk[2]))
        return 0;
    const qsizetype answerStart = junk[0].size() + echo.size() + junk[1].size();
    const qsizetype answerEnd = answerStart + c.answer.size();

    // Where the pieces end: anywhere; where the line falls silent: after the first junk,
    // after the echo, after the second junk, and at the end.
    std::vector<bool> cutAfter(size_t(stream.size()) + 1, false);
    std::vector<bool> silentAfter(size_t(stream.size()) + 1, false);
    for (int n = in.byte() % 8; n > 0; --n)
        cutAfter[size_t(in.byte() % (stream.size() + 1))] = true;
    const quint8 silences = in.byte();
    if (silences & 1) silentAfter[size_t(junk[0].size())] = true;
    if (silences & 2) silentAfter[size_t(junk[0].size() + echo.size())] = true;
    if (silences & 4) silentAfter[size_t(answerStart)] = true;
    silentAfter[size_t(stream.size())] = true;

    // An answer that stands alone may be the echo of a write whose echo is not known yet: the
    // reader takes no lone copy then, and the tool settles the echo before its writes.
    const bool copyAnswers = c.answer == c.request;
    const bool loneCopyUnresolved =
        copyAnswers && !echoes && before == LineEcho::Unknown && sensor == Sensor::Answers;
    const bool refusalWaits = lateRefusal && sensor == Sensor::Refuses;

    LineReader reader(before);
    if (onLine) reader.send(c.request, lateRefusal);
    int taken = 0;
    qsizetype takenAt = -1;
    bool takenAtSilence = false;
    const auto note = [&](const LineReader::Event& e, qsizetype at, bool silence) {
        if (!e.answer) return;
        ++taken;
        takenAt = at;
        takenAtSilence = silence;
        require(onLine, "a reply taken with no request on the line");
        require(*e.answer == c.answer, "something else taken for the answer");
        require(!(echoes && copyAnswers && sensor != Sensor::Answers),
                "an echoing line's silent or refusing sensor acknowledged a write");
    };
    qsizetype start = 0;
    for (qsizetype end = 1; end <= stream.size(); ++end) {
        if (!cutAfter[size_t(end)] && !silentAfter[size_t(end)]) continue;
        // A buffer of exactly the piece's size, so that a read past it is caught.
        std::vector<char> buffer(stream.begin() + start, stream.begin() + end);
        note(reader.arrive(QByteArrayView(buffer.data(), qsizetype(buffer.size()))), end, false);
        start = end;
        if (silentAfter[size_t(end)]) note(reader.endChunk(), end, true);
    }
    if (taken == 0) reader.deadlinePassed();

    if (onLine && !c.answer.isEmpty() && !loneCopyUnresolved)
        require(taken == 1, "the answer not taken exactly once");
    if (taken == 1 && junk[0].isEmpty() && junk[1].isEmpty() && junk[2].isEmpty() &&
        !refusalWaits)
        require(!takenAtSilence && takenAt == answerEnd,
                "a whole answer alone on the line not taken on its last byte");
    if (echoes)
        require(reader.echo() != LineEcho::Absent, "an echoing line taken for one without");
    else
        require(reader.echo() != LineEcho::Present, "a line without echo taken for an echoing one");
    return 0;
}
