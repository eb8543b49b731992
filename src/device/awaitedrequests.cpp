/*
 * Keeps the requests that were sent and still await an answer, oldest first, and pairs incoming
 * replies with them. AwaitedFromFrame reads a sent frame into a record, add() queues it, and
 * answer() uses Answers() to find the request that a reply belongs to. A request past its deadline
 * is reported once by takeOverdue() but stays queued, so a late reply can still be matched.
 * Requests must be added in the order they were sent, since nextDeadline() takes the first one
 * that is not overdue as the earliest.
 */
#include "device/awaitedrequests.h"

#include "protocol/modbus.h"
#include "protocol/replies.h"

namespace {
// Gives 0 beyond the end, so a short frame yields zero fields instead of a read out of range. The
// cast keeps bytes from 0x80 up positive where char is signed.
quint8 byteAt(const QByteArray& b, qsizetype i) {
    return i < b.size() ? static_cast<quint8>(b.at(i)) : 0;
}
} // namespace

AwaitedRequest AwaitedFromFrame(const QByteArray& frame, qint64 sentAtMs) {
    AwaitedRequest r;
    r.frame = frame;
    r.address = byteAt(frame, 0);
    r.function = byteAt(frame, 1);
    r.reg = byteAt(frame, 3);
    // In a single write, bytes 4 and 5 hold the value and not a count, so the count is set to 1.
    // Otherwise they are the count, high byte first: 00 02 gives 2.
    r.count = r.function == Fn::WriteSingle
                  ? 1
                  : static_cast<quint16>(byteAt(frame, 4) << 8 | byteAt(frame, 5));
    r.sentAtMs = sentAtMs;
    return r;
}

bool Answers(const ReplyFrame& reply, const AwaitedRequest& request) {
    // Address 0 is the broadcast address, so a reply from any device may answer such a request.
    if (request.address != 0 && reply.address() != request.address) return false;
    const quint8 function = reply.function();
    // A refusal returns the request's function with the exception bit set and names no register,
    // so the function alone has to match: 0x83 answers 0x03.
    if (function & Fn::ExceptionBit) return (function & ~Fn::ExceptionBit) == request.function;
    if (function != request.function) return false;
    // A read reply does not name its register either; its length is compared instead, two bytes
    // for each register, so a count of 2 needs 4 data bytes.
    if (function == Fn::Read) return reply.dataBytes() == 2 * request.count;
    return reply.writtenRegister() == request.reg;
}

void AwaitedRequests::add(AwaitedRequest request) {
    requests_.append(std::move(request));
    // When the queue is over its limit the oldest request is dropped, without being reported as
    // overdue here.
    while (requests_.size() > kMaxAwaited)
        requests_.removeFirst();
}

// Searches from the newest request back and removes the match together with all older ones. With
// A, B and C waiting, a reply that fits B returns B and leaves only C. A reply that fits none
// changes nothing.
std::optional<AwaitedRequest> AwaitedRequests::answer(const ReplyFrame& reply) {
    for (qsizetype i = requests_.size() - 1; i >= 0; --i) {
        if (!Answers(reply, requests_.at(i))) continue;
        // Copied before the removal, which destroys the element in the list.
        AwaitedRequest answered = requests_.at(i);
        requests_.remove(0, i + 1);
        return answered;
    }
    return std::nullopt;
}

QList<AwaitedRequest> AwaitedRequests::takeOverdue(qint64 nowMs, int deadlineMs) {
    QList<AwaitedRequest> overdue;
    for (AwaitedRequest& r : requests_) {
        // The deadline itself counts as overdue: sent at 1000 with 300 ms allowed, a request is
        // taken at 1300. The flag keeps it from being reported again on the next call.
        if (r.overdue || r.sentAtMs + deadlineMs > nowMs) continue;
        r.overdue = true;
        overdue.append(r);
    }
    return overdue;
}

// Gives the moment at which takeOverdue() next has something to report, or nothing when the queue
// is empty or all in it are already overdue.
std::optional<qint64> AwaitedRequests::nextDeadline(int deadlineMs) const {
    for (const AwaitedRequest& r : requests_)
        if (!r.overdue) return r.sentAtMs + deadlineMs;
    return std::nullopt;
}

// Oldest first, including the overdue requests that are still queued.
QList<QByteArray> AwaitedRequests::frames() const {
    QList<QByteArray> frames;
    for (const AwaitedRequest& r : requests_)
        frames.append(r.frame);
    return frames;
}
