#include "protocol/exchange.h"

#include "protocol/frames.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <QList>

namespace {

quint8 byteAt(const QByteArray& b, qsizetype i) {
    return static_cast<quint8>(b.at(i));
}

quint16 wordAt(const QByteArray& b, qsizetype i) {
    return static_cast<quint16>(byteAt(b, i) << 8 | byteAt(b, i + 1));
}

constexpr qsizetype kRequestHead = 6; // address, function, register, count or value
constexpr qsizetype kExceptionLength = 5;
constexpr qsizetype kAcknowledgementLength = 8;

bool validAt(const QByteArray& bytes, qsizetype length) {
    return bytes.size() >= length && HasValidFrame(bytes) && ExpectedFrameLength(bytes) == length;
}

} // namespace

std::optional<qsizetype> AnswerLength(const QByteArray& request, const QByteArray& bytes) {
    if (request.size() < kRequestHead + 2 || bytes.size() < 2) return std::nullopt;
    const quint8 address = byteAt(request, 0);
    const quint8 function = byteAt(request, 1);
    const bool broadcast = address == 0;
    if (!broadcast && byteAt(bytes, 0) != address) return std::nullopt;
    const quint8 replyFunction = byteAt(bytes, 1);
    if (replyFunction == (function | Fn::ExceptionBit)) {
        if (validAt(bytes, kExceptionLength)) return kExceptionLength;
        return std::nullopt;
    }
    if (replyFunction != function) return std::nullopt;
    switch (function) {
    case Fn::Read: {
        const qsizetype dataBytes = 2 * qsizetype(wordAt(request, 4));
        if (bytes.size() < 3 || byteAt(bytes, 2) != dataBytes) return std::nullopt;
        // A broadcast is answered from address 0 with the register's value.
        if (broadcast && (byteAt(bytes, 0) != 0 || dataBytes != 2)) return std::nullopt;
        if (validAt(bytes, 5 + dataBytes)) return 5 + dataBytes;
        return std::nullopt;
    }
    case Fn::WriteSingle:
        if (bytes.startsWith(request.first(kAcknowledgementLength))) return kAcknowledgementLength;
        return std::nullopt;
    case Fn::WriteMultiple:
        if (validAt(bytes, kAcknowledgementLength) &&
            bytes.first(kRequestHead) == request.first(kRequestHead))
            return kAcknowledgementLength;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

namespace {

// Whether an answer starts anywhere in `bytes`.
bool answerFollows(const QByteArray& request, const QByteArray& bytes) {
    for (qsizetype pos = 0; pos < bytes.size(); ++pos)
        if (AnswerLength(request, bytes.sliced(pos))) return true;
    return false;
}

} // namespace

ChunkAnswer ReadAnswer(const QByteArray& chunk, Exchange* onLine, LineEcho echo) {
    ChunkAnswer result;
    result.echo = echo;
    if (!onLine) {
        result.strayBytes = !chunk.isEmpty();
        return result;
    }
    Exchange& ex = *onLine;
    const QByteArray& request = ex.request;
    const qsizetype heardBefore = ex.bytesHeard;
    ex.bytesHeard += chunk.size();
    // A copy of a single write equals its acknowledgement; any other copy is no answer.
    const bool copyCanAnswer = request.size() > 1 && byteAt(request, 1) == Fn::WriteSingle;

    qsizetype pos = 0;
    while (pos < chunk.size()) {
        const QByteArray rest = chunk.sliced(pos);
        if (!request.isEmpty() && rest.startsWith(request)) {
            const QByteArray after = rest.sliced(request.size());
            bool isEcho = false;
            if (!copyCanAnswer) {
                isEcho = true;
            } else if (result.echo == LineEcho::Present) {
                isEcho = !ex.echoHeard;
            } else if (result.echo == LineEcho::Unknown) {
                // A copy with an answer behind it, or a second copy after a lone one heard
                // earlier, is the echo: an answer never comes twice.
                if (ex.loneCopy) {
                    ex.echoHeard = true;
                    result.echo = LineEcho::Present;
                } else if (answerFollows(request, after)) {
                    isEcho = true;
                } else {
                    ex.loneCopy = true;
                    pos += request.size();
                    continue;
                }
            }
            if (isEcho) {
                ex.echoHeard = true;
                result.echo = LineEcho::Present;
                pos += request.size();
                continue;
            }
        }
        if (const std::optional<qsizetype> length = AnswerLength(request, rest)) {
            // Too few bytes ahead of the answer to hold the request's echo: the line does not
            // echo. (A glitch byte or two may stand there; an echo is the whole request.)
            if (heardBefore + pos < request.size() && !ex.echoHeard && !ex.loneCopy &&
                result.echo == LineEcho::Unknown)
                result.echo = LineEcho::Absent;
            // An answer behind a lone copy heard earlier: that copy was the echo.
            if (ex.loneCopy && result.echo == LineEcho::Unknown) {
                ex.echoHeard = true;
                result.echo = LineEcho::Present;
            }
            result.reply = rest.first(*length);
            result.strayBytes = result.strayBytes || pos + *length < chunk.size();
            return result;
        }
        result.strayBytes = true;
        ++pos;
    }
    return result;
}

ProbeAnswer ReadProbeAnswer(const QByteArray& query, const QByteArray& chunk) {
    QList<quint8> addresses;
    qsizetype stray = 0;
    for (qsizetype pos = 0; pos < chunk.size();) {
        const QByteArray rest = chunk.sliced(pos);
        // An echoing adapter hands the query back.
        if (rest.startsWith(query)) {
            pos += query.size();
            continue;
        }
        if (const std::optional<qsizetype> length = AnswerLength(query, rest)) {
            const ReplyFrame reply(rest.first(*length));
            if (reply.isBroadcastValue()) {
                addresses << reply.broadcastValue();
                pos += *length;
                continue;
            }
        }
        ++stray;
        ++pos;
    }
    if (addresses.size() == 1 && addresses.first() >= kFirstSlaveAddress &&
        addresses.first() <= kLastSlaveAddress)
        return {ProbeAnswer::Kind::Found, addresses.first()};
    if (!addresses.isEmpty() || stray > kProbeStrayBytes) return {ProbeAnswer::Kind::Unreadable, 0};
    return {};
}
