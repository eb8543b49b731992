#include "protocol/exchange.h"

#include "protocol/frames.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <QList>

namespace {

quint8 byteAt(QByteArrayView b, qsizetype i) {
    return static_cast<quint8>(b.at(i));
}

quint16 wordAt(QByteArrayView b, qsizetype i) {
    return static_cast<quint16>(byteAt(b, i) << 8 | byteAt(b, i + 1));
}

constexpr qsizetype kRequestHead = 6; // address, function, register, count or value
constexpr qsizetype kExceptionLength = 5;
constexpr qsizetype kAcknowledgementLength = 8;
constexpr qsizetype kReadHead = 3; // address, function, byte count

using Fit = AnswerFit::Kind;

// `length` bytes are due; `bytes` may hold fewer so far.
AnswerFit due(QByteArrayView bytes, qsizetype length, bool exception) {
    if (bytes.size() < length) return {Fit::Partial, 0, exception};
    if (!CrcHolds(bytes.first(length))) return {};
    return {Fit::Whole, length, exception};
}

// How many leading bytes of `bytes` equal those of `request`.
qsizetype copied(QByteArrayView bytes, const QByteArray& request) {
    const qsizetype n = qMin(bytes.size(), request.size());
    qsizetype k = 0;
    while (k < n && bytes.at(k) == request.at(k))
        ++k;
    return k;
}

bool wholeAnswerIn(const QByteArray& request, QByteArrayView bytes) {
    for (qsizetype pos = 0; pos < bytes.size(); ++pos)
        if (FitAnswer(request, bytes.sliced(pos)).kind == Fit::Whole) return true;
    return false;
}

} // namespace

AnswerFit FitAnswer(const QByteArray& request, QByteArrayView bytes) {
    if (request.size() < kRequestHead + 2 || bytes.isEmpty()) return {};
    const quint8 address = byteAt(request, 0);
    const quint8 function = byteAt(request, 1);
    const bool broadcast = address == 0;
    // A broadcast read is answered from address 0; a refusal of it may come from any address.
    if (!broadcast && byteAt(bytes, 0) != address) return {};
    if (bytes.size() < 2) return {Fit::Partial, 0, false};
    const quint8 replyFunction = byteAt(bytes, 1);
    if (replyFunction == (function | Fn::ExceptionBit)) return due(bytes, kExceptionLength, true);
    if (replyFunction != function) return {};
    switch (function) {
    case Fn::Read: {
        if (broadcast && byteAt(bytes, 0) != 0) return {};
        const qsizetype dataBytes = 2 * qsizetype(wordAt(request, 4));
        if (bytes.size() < kReadHead) return {Fit::Partial, 0, false};
        if (byteAt(bytes, 2) != dataBytes) return {};
        return due(bytes, kReadHead + dataBytes + 2, false);
    }
    case Fn::WriteSingle: {
        const qsizetype k = copied(bytes, request);
        if (k == kAcknowledgementLength) return {Fit::Whole, kAcknowledgementLength, false};
        return k == bytes.size() ? AnswerFit{Fit::Partial, 0, false} : AnswerFit{};
    }
    case Fn::WriteMultiple: {
        const qsizetype k = copied(bytes.first(qMin(bytes.size(), kRequestHead)), request);
        if (k < qMin(bytes.size(), kRequestHead)) return {};
        return due(bytes, kAcknowledgementLength, false);
    }
    default:
        return {};
    }
}

std::optional<qsizetype> AnswerLength(const QByteArray& request, QByteArrayView bytes) {
    const AnswerFit fit = FitAnswer(request, bytes);
    if (fit.kind != Fit::Whole) return std::nullopt;
    return fit.length;
}

ReadResult ReadAnswer(QByteArrayView bytes, const Exchange& exchange, LineEcho echo, ReadPoint at) {
    ReadResult result;
    result.exchange = exchange;
    result.echo = echo;
    Exchange& ex = result.exchange;
    const QByteArray& request = ex.request;
    const bool arrival = at == ReadPoint::Arrival;
    const qsizetype heardBefore = ex.bytesHeard;
    const qsizetype n = bytes.size();
    if (request.size() < 2) {
        ex.bytesHeard += n;
        result.strayBytes = n > 0;
        return result;
    }
    const quint8 function = byteAt(request, 1);
    // A copy of a single write equals its acknowledgement; any other copy is no answer.
    const bool copyCanAnswer = function == Fn::WriteSingle;
    const bool blockWrite = function == Fn::WriteMultiple;
    const auto heardEcho = [&] {
        ex.echoHeard = true;
        result.echo = LineEcho::Present;
    };
    // The request's echo is still due, or may be: it comes once, and never on a line known
    // not to echo.
    const auto echoMayCome = [&] { return result.echo != LineEcho::Absent && !ex.echoHeard; };
    // A refusal that may be the late one of the request before: kept while an answer beside it
    // may still turn up.
    std::optional<qsizetype> heldRefusal;
    const auto take = [&](qsizetype pos, qsizetype length) {
        // Too few bytes ahead of the answer to hold the request's echo: the line does not echo.
        // (A glitch byte or two may stand there; an echo is the whole request.)
        if (heardBefore + pos < request.size() && !ex.echoHeard && !ex.loneCopy &&
            result.echo == LineEcho::Unknown)
            result.echo = LineEcho::Absent;
        // An answer behind a lone copy heard earlier: that copy was the echo.
        if (ex.loneCopy && result.echo == LineEcho::Unknown) heardEcho();
        result.reply = bytes.sliced(pos, length).toByteArray();
        result.end = pos + length;
        ex.bytesHeard = heardBefore + result.end;
        if ((heldRefusal && *heldRefusal != pos) || result.end < n) result.strayBytes = true;
        return result;
    };
    const auto wait = [&] {
        ReadResult waiting;
        waiting.exchange = exchange;
        waiting.echo = echo;
        return waiting;
    };

    qsizetype pos = 0;
    while (pos < n) {
        const QByteArrayView rest = bytes.sliced(pos);
        const qsizetype k = copied(rest, request);
        if (k == request.size()) {
            // A whole copy of the request.
            bool isEcho = false;
            if (!copyCanAnswer) {
                isEcho = true;
            } else if (result.echo == LineEcho::Present) {
                isEcho = !ex.echoHeard;
            } else if (result.echo == LineEcho::Unknown) {
                const QByteArrayView after = rest.sliced(k);
                if (ex.loneCopy) {
                    // A second copy after a lone one: an answer never comes twice, so that one
                    // was the echo and this is the acknowledgement.
                    heardEcho();
                } else if (wholeAnswerIn(request, after)) {
                    isEcho = true;
                } else if (arrival) {
                    // The acknowledgement, or the echo of an answer still to come: the next
                    // bytes or the silence tell.
                    return wait();
                } else {
                    ex.loneCopy = true;
                    pos += k;
                    continue;
                }
            }
            if (isEcho) {
                heardEcho();
                pos += k;
                continue;
            }
        } else if (k == rest.size() && echoMayCome()) {
            // The bytes run out inside a copy of the request: its echo, or an answer equal to
            // its front, still arriving.
            if (arrival) return wait();
            if (blockWrite && k > kAcknowledgementLength) {
                heardEcho();
                pos += k;
                continue;
            }
        } else if (blockWrite && k > kAcknowledgementLength) {
            // More of a block's copy than an acknowledgement is long: its echo, damaged here.
            heardEcho();
            pos += k;
            continue;
        }

        const AnswerFit fit = FitAnswer(request, rest);
        if (fit.kind == Fit::Partial && arrival) return wait();
        if (fit.kind == Fit::Whole) {
            // A block's acknowledgement equal to the front of the block's copy (its CRC falls
            // so): with nothing behind it, the copy's ninth byte would tell. It is the
            // acknowledgement only where no echo of this request is due; otherwise it is the
            // echo, cut or damaged after its eighth byte.
            if (blockWrite && k == kAcknowledgementLength && echoMayCome()) {
                if (arrival && pos + k == n) return wait();
                // On a line known to echo it is this request's echo; on one not known yet it
                // proves nothing either way.
                if (result.echo == LineEcho::Present)
                    heardEcho();
                else
                    result.strayBytes = true;
                pos += k;
                continue;
            }
            if (fit.exception && ex.lateRefusalPossible) {
                if (!heldRefusal) heldRefusal = pos;
                pos += fit.length;
                continue;
            }
            return take(pos, fit.length);
        }
        result.strayBytes = true;
        ++pos;
    }
    if (heldRefusal) {
        if (arrival) return wait();
        const qsizetype held = *heldRefusal;
        const bool stray = result.strayBytes;
        take(held, kExceptionLength);
        result.strayBytes = stray;
        return result;
    }
    if (arrival) return wait();
    ex.bytesHeard = heardBefore + n;
    return result;
}

Heard ClassifyHeard(const QByteArray& request, QByteArrayView heard) {
    bool echoHeard = false;
    qsizetype junk = 0;
    bool badCrc = false;
    bool cut = false;
    std::optional<quint8> other;
    const quint8 address = request.isEmpty() ? 0 : byteAt(request, 0);
    for (qsizetype pos = 0; pos < heard.size();) {
        const QByteArrayView rest = heard.sliced(pos);
        if (!request.isEmpty() && rest.startsWith(request)) {
            echoHeard = true;
            pos += request.size();
            continue;
        }
        const std::optional<qsizetype> length = ExpectedFrameLength(rest.toByteArray());
        if (length && *length <= rest.size()) {
            const QByteArrayView frame = rest.first(*length);
            if (CrcHolds(frame) && byteAt(frame, 0) != address && address != 0) {
                other = byteAt(frame, 0);
                pos += *length;
                continue;
            }
            // The answer itself, which only a silence in its middle kept from being taken.
            if (FitAnswer(request, frame).kind == Fit::Whole) {
                cut = true;
                pos += *length;
                continue;
            }
            // The answer's shape, whole, but its CRC fails.
            const AnswerFit head = FitAnswer(request, frame.first(*length - 2));
            if (!CrcHolds(frame) && head.kind == Fit::Partial) {
                badCrc = true;
                pos += *length;
                continue;
            }
        }
        ++junk;
        ++pos;
    }
    if (other) return {Heard::Kind::OtherDevice, *other};
    if (badCrc) return {Heard::Kind::BadCrc, 0};
    if (cut) return {Heard::Kind::CutAnswer, 0};
    if (junk > kIdleLineBytes) return {Heard::Kind::Junk, 0};
    if (echoHeard) return {Heard::Kind::EchoOnly, 0};
    return {};
}

ProbeAnswer ReadProbeAnswer(const QByteArray& query, QByteArrayView heard) {
    QList<quint8> addresses;
    qsizetype stray = 0;
    for (qsizetype pos = 0; pos < heard.size();) {
        const QByteArrayView rest = heard.sliced(pos);
        // An echoing adapter hands the query back.
        if (rest.startsWith(query)) {
            pos += query.size();
            continue;
        }
        if (const std::optional<qsizetype> length = AnswerLength(query, rest)) {
            const ReplyFrame reply(rest.first(*length).toByteArray());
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
    if (!addresses.isEmpty() || stray > kIdleLineBytes) return {ProbeAnswer::Kind::Unreadable, 0};
    return {};
}
