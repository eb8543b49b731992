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

#include "protocol/exchange.h"
#include "protocol/hexcodec.h"
#include "protocol/modbus.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

QByteArray withCrc(QByteArray body) {
    const quint16 crc = CRC16(kCrcSeed, body);
    body.append(char(crc & 0xFF));
    body.append(char(crc >> 8));
    return body;
}

// Reads the input front to back; past its end every byte is 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    quint8 byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    QByteArray bytes(size_t n) {
        QByteArray out;
        for (size_t i = 0; i < n; ++i)
            out.append(char(byte()));
        return out;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Whether an answer to the query, or a copy of it, starts anywhere in `junk`, or runs from the
// junk into the bytes behind it.
bool junkSpeaks(const QByteArray& query, const QByteArray& junk, const QByteArray& behind) {
    const QByteArray joined = junk + behind;
    for (qsizetype pos = 0; pos < junk.size(); ++pos) {
        const QByteArray rest = joined.sliced(pos);
        if (AnswerLength(query, rest) || rest.startsWith(query)) return true;
    }
    return false;
}

} // namespace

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
        if (junkBytes <= kProbeStrayBytes)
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
