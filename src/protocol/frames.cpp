/*
 * Measures the reply frame at the start of received bytes and checks it: the function code gives
 * the length, and the CRC is then taken over exactly that many bytes, so whatever follows the
 * frame does not matter.
 */
#include "protocol/frames.h"

#include "protocol/hexcodec.h"
#include "protocol/modbus.h"

namespace {

quint8 byteAt(const QByteArray& b, qsizetype i) {
    return static_cast<quint8>(b.at(i));
}

} // namespace

std::optional<qsizetype> ExpectedFrameLength(const QByteArray& bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const quint8 function = byteAt(bytes, 1);
    if (function & Fn::ExceptionBit) return 5;
    if (function == Fn::WriteSingle || function == Fn::WriteMultiple) return 8;
    if (function == Fn::Read) {
        if (bytes.size() < 3) return std::nullopt;
        // Address, function, count and two CRC bytes surround the data: a count of 4 gives 9.
        return 5 + byteAt(bytes, 2);
    }
    return std::nullopt;
}

bool CrcHolds(QByteArrayView frame) {
    const qsizetype n = frame.size();
    if (n < 2) return false;
    const quint16 crc = CRC16(kCrcSeed, frame.first(n - 2));
    return static_cast<quint8>(frame.at(n - 2)) == (crc & 0xFF) &&
           static_cast<quint8>(frame.at(n - 1)) == (crc >> 8);
}

bool HasValidFrame(const QByteArray& bytes) {
    const std::optional<qsizetype> length = ExpectedFrameLength(bytes);
    return length && bytes.size() >= *length && CrcHolds(QByteArrayView(bytes).first(*length));
}
