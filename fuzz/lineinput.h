#pragma once

// What the line fuzz targets share: the input read as a description of a line, a frame's CRC,
// a broken property's report, and the test for junk that would itself speak on a real line.

#include "protocol/exchange.h"
#include "protocol/hexcodec.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzline {

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline QByteArray withCrc(QByteArray body) {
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

// Whether an answer to `request`, or a copy of it, starts anywhere in `junk`, or runs from the
// junk into the bytes behind it.
inline bool junkSpeaks(const QByteArray& request, const QByteArray& junk,
                       const QByteArray& behind) {
    const QByteArray joined = junk + behind;
    for (qsizetype pos = 0; pos < junk.size(); ++pos) {
        const QByteArray rest = joined.sliced(pos);
        if (AnswerLength(request, rest) || rest.startsWith(request)) return true;
    }
    return false;
}

} // namespace fuzzline
