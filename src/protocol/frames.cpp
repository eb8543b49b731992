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

// A chunk read as from an echoing line.
struct EchoReading {
    ChunkReading reading;
    // A copy of a frame that no reply can look like was skipped.
    bool unmistakableCopy = false;
};

EchoReading readAsEchoing(const QByteArray& chunk, const QList<QByteArray>& sent) {
    EchoReading result;
    ChunkReading& reading = result.reading;
    qsizetype pos = 0;
    qsizetype nextSent = 0; // echoes come back in the order the frames went out
    const auto skipEcho = [&](qsizetype k, const QByteArray& rest) {
        const QByteArray& frame = sent.at(k);
        // Bytes that also read as a valid reply right here could have come from the sensor:
        // they prove nothing, though on a known echoing line they are skipped.
        if (!isWholeReply(frame) && !HasValidFrame(rest)) result.unmistakableCopy = true;
        pos += frame.size();
        nextSent = k + 1;
    };
    const auto startsWithSent = [&](qsizetype k, const QByteArray& rest) {
        return !sent.at(k).isEmpty() && rest.startsWith(sent.at(k));
    };
    while (pos < chunk.size()) {
        const QByteArray rest = chunk.sliced(pos);
        // The echo due next; else a reply (an acknowledgement may equal a later write); else
        // the echo of a later frame, the ones before it lost.
        if (nextSent < sent.size() && startsWithSent(nextSent, rest)) {
            skipEcho(nextSent, rest);
            continue;
        }
        const std::optional<qsizetype> length = ExpectedFrameLength(rest);
        if (length && rest.size() >= *length && HasValidFrame(rest)) {
            reading.replies.append(rest.first(*length));
            pos += *length;
            continue;
        }
        qsizetype later = nextSent + 1;
        while (later < sent.size() && !startsWithSent(later, rest))
            ++later;
        if (later < sent.size()) {
            skipEcho(later, rest);
            continue;
        }
        reading.invalidRest = true;
        break;
    }
    return result;
}

ChunkReading readAsReplies(const QByteArray& chunk) {
    ChunkReading reading;
    qsizetype pos = 0;
    while (pos < chunk.size()) {
        const QByteArray rest = chunk.sliced(pos);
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

// More copies of a write sent since the last chunk than a silent-echo line could give back:
// each write awaiting its acknowledgement explains one copy.
bool excessCopies(const ChunkReading& asReplies, const LineContext& line) {
    for (const QByteArray& frame : line.sentSinceLastChunk) {
        if (!isWholeReply(frame)) continue;
        const qsizetype copies = asReplies.replies.count(frame);
        const qsizetype awaiting = qMax(line.sentSinceLastChunk.count(frame),
                                        line.awaitingReplies.count(frame));
        if (copies > awaiting) return true;
    }
    return false;
}

} // namespace

ChunkReading ReadChunk(const QByteArray& chunk, const LineContext& line) {
    if (chunk.isEmpty()) {
        ChunkReading empty;
        empty.invalidRest = true;
        return empty;
    }
    const EchoReading asEchoing = readAsEchoing(chunk, line.sentSinceLastChunk);
    if (line.echoing) return asEchoing.reading;
    const ChunkReading asReplies = readAsReplies(chunk);
    if (asEchoing.unmistakableCopy || excessCopies(asReplies, line)) {
        ChunkReading proved = asEchoing.reading;
        proved.echoSeen = true;
        return proved;
    }
    return asReplies;
}
