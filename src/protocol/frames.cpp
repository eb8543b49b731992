#include "protocol/frames.h"

#include "protocol/hexcodec.h"
#include "protocol/modbus.h"

namespace {

quint8 byteAt(const QByteArray& b, qsizetype i) {
    return static_cast<quint8>(b.at(i));
}

// A frame that reads as a reply of exactly its own length.
bool isWholeReply(const QByteArray& frame) {
    const std::optional<qsizetype> length = ExpectedFrameLength(frame);
    return length && *length == frame.size() && HasValidFrame(frame);
}

} // namespace

std::optional<qsizetype> ExpectedFrameLength(const QByteArray& bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const quint8 function = byteAt(bytes, 1);
    if (function & Fn::ExceptionBit) return 5;
    if (function == Fn::WriteSingle || function == Fn::WriteMultiple) return 8;
    if (function == Fn::Read) {
        if (bytes.size() < 3) return std::nullopt;
        return 5 + byteAt(bytes, 2);
    }
    return std::nullopt;
}

bool HasValidFrame(const QByteArray& bytes) {
    const std::optional<qsizetype> length = ExpectedFrameLength(bytes);
    if (!length || bytes.size() < *length) return false;
    const quint16 crc = CRC16(kCrcSeed, bytes.first(*length - 2));
    return byteAt(bytes, *length - 2) == (crc & 0xFF) && byteAt(bytes, *length - 1) == (crc >> 8);
}

namespace {

ChunkReading readOnce(const QByteArray& chunk, const QList<QByteArray>& writes, bool echoing) {
    ChunkReading reading;
    if (chunk.isEmpty()) {
        reading.invalidRest = true;
        return reading;
    }
    qsizetype pos = 0;
    qsizetype nextWrite = 0; // echoes come back in the order the frames went out
    while (pos < chunk.size()) {
        const QByteArray rest = chunk.sliced(pos);

        bool skipped = false;
        for (qsizetype k = nextWrite; k < writes.size(); ++k) {
            const QByteArray& written = writes.at(k);
            if (written.isEmpty() || !rest.startsWith(written)) continue;
            const bool more = rest.size() > written.size();
            const bool newest = k == writes.size() - 1;
            const bool proof = !isWholeReply(written) || (newest && more);
            if (!echoing && !reading.echoSeen && !proof) continue;
            if (proof) reading.echoSeen = true;
            pos += written.size();
            nextWrite = k + 1;
            skipped = true;
            break;
        }
        if (skipped) continue;

        const std::optional<qsizetype> length = ExpectedFrameLength(rest);
        if (!length || rest.size() < *length || !HasValidFrame(rest)) {
            reading.invalidRest = true;
            break;
        }
        reading.replies.append(rest.first(*length));
        pos += *length;
    }
    return reading;
}

} // namespace

ChunkReading ReadChunk(const QByteArray& chunk, const QList<QByteArray>& writes, bool echoing) {
    ChunkReading reading = readOnce(chunk, writes, echoing);
    // An echo proved late in the chunk means the earlier copies of our writes were echoes too
    // (a write-single request and its acknowledgement look alike): read it again as echoing.
    if (!echoing && reading.echoSeen) {
        reading = readOnce(chunk, writes, true);
        reading.echoSeen = true;
    }
    return reading;
}
