#pragma once

// What the line fuzz targets share: the input read as a description of a line, a frame's CRC,
// a broken property's report, and the test for junk that would itself speak on a real line.
// The properties keep a rule of their own of what answers a request, and a CRC of their own:
// a reader that accepts too much must not also widen the filter of its inputs and so hide.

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

// CRC-16/MODBUS bit by bit: reflected 0xA001, seed 0xFFFF, low byte first on the wire.
inline quint16 crc16(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

inline QByteArray withCrc(QByteArray body) {
    const quint16 crc = crc16(body);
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

// Whether `bytes` start with a whole frame, CRC right, that answers `request` as a MODBUS
// master reads it: from the address asked (from address 0 for a broadcast read; a refusal of a
// broadcast from any), the request's function or that function with the high bit (5 bytes,
// the code and the CRC), and then for a read a byte count twice the registers asked and as
// many data bytes, for a single write the request itself, for a block write its first six
// bytes.
inline bool answers(const QByteArray& request, const QByteArray& bytes) {
    if (request.size() < 8 || bytes.size() < 5) return false;
    const quint8 address = quint8(request[0]);
    const quint8 function = quint8(request[1]);
    const bool broadcast = address == 0;
    const quint8 from = quint8(bytes[0]);
    const quint8 replyFunction = quint8(bytes[1]);
    const auto whole = [&](qsizetype n) {
        return bytes.size() >= n && withCrc(bytes.left(n - 2)) == bytes.left(n);
    };
    if (replyFunction == (function | 0x80)) return (broadcast || from == address) && whole(5);
    if (replyFunction != function || from != (broadcast ? 0 : address)) return false;
    if (function == 0x03) {
        const int count = quint8(request[4]) << 8 | quint8(request[5]);
        return quint8(bytes[2]) == 2 * count && whole(5 + 2 * count);
    }
    if (function == 0x06) return bytes.startsWith(request.left(8));
    if (function == 0x10) return bytes.left(6) == request.left(6) && whole(8);
    return false;
}

// Whether junk holds, at any place, something the line would hear as more than junk: an
// answer to the request (one that runs from the junk into the bytes behind it too), the whole
// request (its echo), or more of a block write's copy than an acknowledgement is long.
inline bool junkSpeaks(const QByteArray& request, const QByteArray& junk,
                       const QByteArray& behind) {
    const QByteArray joined = junk + behind;
    for (qsizetype pos = 0; pos < junk.size(); ++pos) {
        const QByteArray rest = joined.sliced(pos);
        if (answers(request, rest) || rest.startsWith(request)) return true;
        qsizetype copied = 0;
        while (copied < rest.size() && copied < request.size() && rest[copied] == request[copied])
            ++copied;
        if (request.size() > 1 && quint8(request[1]) == 0x10 && copied > 8) return true;
    }
    return false;
}

} // namespace fuzzline
