// Fuzz target for what a search's probe hears: the chunk after the broadcast address query. The
// input describes the answers that come (none, one or two, each from any address), whether the
// line hands the query back in front of them, and junk around them. The reader must keep these
// properties:
//  - one answer naming a device address (1 to 247) is found, with its address, wherever junk
//    stands around it and whether or not the line echoes;
//  - two answers are never a find;
//  - an answer naming no device address (0, or above 247) is never a find;
//  - with no answer nothing is found, and an idle line's byte or two is no reason to give up.
// Junk that itself forms an answer, or a copy of the query, would be one on a real line too:
// such inputs are passed over.

#include "lineinput.h"
#include "protocol/exchange.h"
#include "protocol/modbus.h"

#include <cstdint>

using fuzzline::Input;
using fuzzline::junkSpeaks;
using fuzzline::require;
using fuzzline::withCrc;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const quint8 flags = in.byte();
    const bool echoes = flags & 1;
    const int answers = (flags >> 1) % 3;
    const QByteArray query = ReadRequest(0x00, Reg::DeviceAddress, 1);

    QList<quint8> addresses;
    QList<QByteArray> frames;
    for (int i = 0; i < answers; ++i) {
        addresses << in.byte();
        frames << withCrc(QByteArray("\x00\x03\x02\x00", 4) +
                          QByteArray(1, char(addresses.last())));
    }
    // The chunk: the echo, then junk before, between and behind the answers.
    QList<QByteArray> junk;
    for (int i = 0; i <= answers; ++i)
        junk << in.bytes(in.byte() % 6);
    QByteArray chunk = echoes ? query : QByteArray();
    for (int i = 0; i <= answers; ++i) {
        QByteArray behind;
        for (int j = i; j < answers; ++j)
            behind += frames.at(j) + junk.at(j + 1);
        if (junkSpeaks(query, junk.at(i), behind)) return 0;
        chunk += junk.at(i);
        if (i < answers) chunk += frames.at(i);
    }
    qsizetype junkBytes = 0;
    for (const QByteArray& j : junk)
        junkBytes += j.size();

    const ProbeAnswer heard = ReadProbeAnswer(query, chunk);
    switch (answers) {
    case 0:
        require(heard.kind != ProbeAnswer::Kind::Found, "a find with no answer");
        if (junkBytes <= kIdleLineBytes)
            require(heard.kind == ProbeAnswer::Kind::Nothing, "an idle line's byte taken as talk");
        break;
    case 1:
        if (addresses.first() >= kFirstSlaveAddress && addresses.first() <= kLastSlaveAddress) {
            require(heard.kind == ProbeAnswer::Kind::Found, "one clean answer not found");
            require(heard.address == addresses.first(), "the wrong address found");
        } else {
            require(heard.kind != ProbeAnswer::Kind::Found, "a find naming no device address");
        }
        break;
    default:
        require(heard.kind == ProbeAnswer::Kind::Unreadable, "two answers not taken as two");
    }
    return 0;
}
