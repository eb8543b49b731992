// Fuzz target for the rule of the line: which bytes of what the line brings back answer the
// request on it. The input describes a request, a line (echoing or not, its echo known or not
// yet), what the sensor does (answers, refuses, stays silent) and junk around it all, and where
// the chunks end. The bytes go to the reader chunk by chunk, in buffers of exactly their size,
// and the reader must keep these properties:
//  - the sensor's answer is taken exactly once, wherever junk stands around it;
//  - nothing is taken while no request is on the line;
//  - on an echoing line whose sensor is silent or refuses, no write is ever acknowledged;
//  - a line that echoes is never taken for one that does not, nor the other way round.
// Junk that itself forms an answer, or a copy of the request, would be an answer or an echo on a
// real line too: such inputs are passed over.

#include "lineinput.h"
#include "protocol/exchange.h"
#include "protocol/hexcodec.h"
#include "protocol/modbus.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    const Case c = makeCase(in, sensor);

    // The stream: junk, the echo, junk, the answer, junk; each segment a chunk boundary may end.
    std::vector<QByteArray> segments;
    for (int i = 0; i < 3; ++i)
        segments.push_back(in.bytes(in.byte() % 6));
    const QByteArray echo = echoes ? c.request : QByteArray();
    const QByteArray stream = segments[0] + echo + segments[1] + c.answer + segments[2];
    if (junkSpeaks(c.request, segments[0], echo + segments[1] + c.answer + segments[2]) ||
        junkSpeaks(c.request, segments[1], c.answer + segments[2]) ||
        junkSpeaks(c.request, segments[2], QByteArray()) ||
        junkSpeaks(c.request, echo.isEmpty() ? QByteArray() : echo.sliced(1),
                   segments[1] + c.answer + segments[2]))
        return 0;

    // Chunk ends: after the first junk, after the echo, after the second junk, or none.
    const quint8 cuts = in.byte();
    std::vector<qsizetype> ends;
    qsizetype at = segments[0].size();
    if (cuts & 1) ends.push_back(at);
    at += echo.size();
    if (cuts & 2) ends.push_back(at);
    at += segments[1].size();
    if (cuts & 4) ends.push_back(at);
    ends.push_back(stream.size());

    // An answer that stands alone may be the echo of a write whose echo is not known yet: the
    // reader takes no lone copy then, and the tool learns the echo before its first write.
    const bool copyAnswers = c.answer == c.request;
    const bool loneCopyUnresolved =
        copyAnswers && !echoes && before == LineEcho::Unknown && sensor == Sensor::Answers;

    Exchange exchange{c.request};
    LineEcho echoState = before;
    int taken = 0;
    qsizetype start = 0;
    for (const qsizetype end : ends) {
        if (end <= start) continue;
        // A buffer of exactly the chunk's size, so that a read past it is caught.
        std::vector<char> buffer(stream.begin() + start, stream.begin() + end);
        const QByteArray chunk = QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size()));
        start = end;
        const ChunkAnswer answer = ReadAnswer(chunk, onLine ? &exchange : nullptr, echoState);
        echoState = answer.echo;
        require(onLine || !answer.reply, "a reply taken with no request on the line");
        if (!answer.reply) continue;
        ++taken;
        require(*answer.reply == c.answer, "something else taken for the answer");
        require(!(echoes && copyAnswers && sensor != Sensor::Answers),
                "an echoing line's silent or refusing sensor acknowledged a write");
        break; // the answered request leaves the line
    }
    if (onLine && !c.answer.isEmpty() && !loneCopyUnresolved)
        require(taken == 1, "the answer not taken exactly once");
    if (echoes)
        require(echoState != LineEcho::Absent, "an echoing line taken for one without");
    else
        require(echoState != LineEcho::Present, "a line without echo taken for an echoing one");
    return 0;
}
