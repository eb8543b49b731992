#pragma once

// The requests still awaiting their replies: which request a reply frame answers, and which
// requests have gone unanswered past the reply deadline. Pure bookkeeping on a clock in
// milliseconds that the caller keeps.

#include <QByteArray>
#include <QList>
#include <optional>

class ReplyFrame;

// A request as written, with what its reply must carry.
struct AwaitedRequest {
    QByteArray frame;
    quint8 address = 0; // 0: a broadcast, which the sensor answers from its own address
    quint8 function = 0;
    quint8 reg = 0;     // the first register read or written
    quint16 count = 0;  // registers read or written
    qint64 sentAtMs = 0;
    // Its silence has been reported; it still awaits a late reply.
    bool overdue = false;
};

// Builds the record of a request frame built by the request builders (functions 03, 06, 10).
AwaitedRequest AwaitedFromFrame(const QByteArray& frame, qint64 sentAtMs);

// Whether `reply` (a valid frame, an exception reply included) answers `request`: the same
// function, from the address written to, with the register an acknowledgement names or the
// byte count a read of that many registers gets.
bool Answers(const ReplyFrame& reply, const AwaitedRequest& request);

class AwaitedRequests {
  public:
    // A silent sensor under polling adds one a second; replies to older ones are not expected.
    static constexpr qsizetype kMaxAwaited = 16;

    void add(AwaitedRequest request);
    // The newest request that `reply` answers, taken off the list with every older one (those
    // will get no reply now); none when it answers none.
    std::optional<AwaitedRequest> answer(const ReplyFrame& reply);
    // The requests whose deadline has passed at `nowMs` and that were not yet reported, oldest
    // first; they are marked overdue and stay awaited.
    QList<AwaitedRequest> takeOverdue(qint64 nowMs, int deadlineMs);
    // When the next unreported request falls overdue; none when every one is reported.
    std::optional<qint64> nextDeadline(int deadlineMs) const;
    // The frames of every awaited request, oldest first.
    QList<QByteArray> frames() const;
    qsizetype size() const { return requests_.size(); }
    void clear() { requests_.clear(); }

  private:
    QList<AwaitedRequest> requests_; // oldest first
};
