#pragma once

// The owner of the line to the sensor: the port, the requests waiting for it, the one request on
// it with its deadline, the gap between two requests, the line's echo and the reading of what
// comes back. It is the only thing that writes to the port. Its clients (single commands,
// polling, the upload, discovery, the search) submit requests and get a handle back that ends
// exactly once.

#include "device/lineclock.h"
#include "device/request.h"
#include "protocol/exchange.h"
#include "protocol/linereader.h"
#include "serial/bytechannel.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

// The line's decisions (sent, taken and why, echo learned, deadline, silence):
// QT_LOGGING_RULES="fsc.line.debug=true" shows them.
Q_DECLARE_LOGGING_CATEGORY(lcLine)

// One request submitted to the line, and how it ended. The owner deletes it once it can no longer
// be answered (the next request went out, or the port closed); a client keeps it no longer.
class LineRequest : public QObject {
    Q_OBJECT
  public:
    enum class Outcome {
        Waiting,  // queued, or on the line awaiting its answer
        Answered, // its reply or acknowledgement came
        Refused,  // the sensor answered with an exception
        NoReply,  // its deadline passed without an answer
        Dropped,  // the port closed before it was answered
    };
    Q_ENUM(Outcome)

    const SensorRequest& request() const { return request_; }
    Outcome outcome() const { return outcome_; }
    bool isFinished() const { return outcome_ != Outcome::Waiting; }
    // Answered: the answer. Refused: its exception code.
    const QByteArray& reply() const { return reply_; }
    quint8 exceptionCode() const;
    // NoReply: what was heard instead of the answer.
    const Heard& heard() const { return heard_; }
    // An unread request (a probe): every byte heard since it went out, echo included.
    const QByteArray& heardBytes() const { return heardBytes_; }
    // Went out to the line (dropped ones may never have).
    bool sent() const { return sent_; }

  signals:
    // Once, when the outcome is known.
    void finished();
    // Its answer came after its deadline was named, before the next request went out: it
    // takes effect after all. At most once.
    void answeredLate();
    // An unread request heard more bytes (heardBytes()).
    void bytesHeard();

  private:
    friend class SensorLine;
    explicit LineRequest(SensorRequest request, QObject* parent)
        : QObject(parent), request_(std::move(request)) {}

    SensorRequest request_;
    Outcome outcome_ = Outcome::Waiting;
    QByteArray reply_;
    Heard heard_;
    QByteArray heardBytes_;
    bool sent_ = false;
    bool read_ = true;
    int deadlineMs_ = 0;
};

class SensorLine : public QObject {
    Q_OBJECT
  public:
    // How long a request keeps the line waiting for its reply before it ends without one and
    // the next request may go. The worst honest case is a full block write at 1200 baud: 29
    // bytes out (242 ms), up to 600 ms for the sensor to answer and 8 bytes back (67 ms); the
    // rest is room for a busy event loop and a USB adapter's latency.
    static constexpr int kReplyDeadlineMs = 1500;
    // Requests waiting behind the one on the line. Poll ticks never pile up (one status read at
    // a time) and a client's own next step goes ahead of them, so only clicks fill it: eight
    // clicks wait twelve seconds behind a silent sensor.
    static constexpr qsizetype kMaxQueued = 8;
    // Without a proven answer, bytes belong together until the line has been silent this long:
    // junk, a frame cut short, a lone copy of a write whose echo is unknown.
    static constexpr int kChunkSilenceMs = 300;
    // A real port's writer may refuse data in the first moments after opening.
    static constexpr int kWriterStartMs = 10;
    // Status reads that may go ahead of one write to settle the echo: a read that heard only
    // junk (a garbled reply, an idle byte) settles nothing, and the next may. On a line that
    // stays that noisy the write goes out unsettled, and a lone copy of it is no success.
    static constexpr int kMaxSettlingReads = 3;

    // The gap the next request leaves after the line's last answer: 3.5 characters of 10 bits
    // (start, 8 data bits, stop), and 1.75 ms above 19200 baud, rounded up to whole milliseconds.
    static int InterFrameGapMs(qint32 rate);

    // Where a request joins the queue.
    enum class Turn {
        Queue, // behind those waiting, bounded by kMaxQueued: a click, a poll tick
        Next,  // a client's own next step: ahead of those waiting, never refused by the bound
    };
    // Why a request cannot join the queue now.
    enum class Refusal { None, PortClosed, QueueFull };

    struct Options {
        Turn turn = Turn::Queue;
        int deadlineMs = kReplyDeadlineMs;
        // Read the bytes against the request; an unread request (a probe) is ended by its
        // client, which judges heardBytes() itself, or by its deadline.
        bool read = true;
    };

    SensorLine(ByteChannel& channel, LineClock& clock, QObject* parent = nullptr);
    ~SensorLine() override;

    ByteChannel& channel() { return channel_; }
    LineClock& clock() { return clock_; }

    // The port. Opening closes first; both end every request waiting or on the line as Dropped.
    // open() throws PortError and leaves the line closed.
    void open(const QString& name, qint32 rate);
    void close();
    bool isOpen() const { return channel_.isOpen(); }
    QString portName() const { return portName_; }
    qint32 rate() const { return channel_.rate(); }
    // Moves an open line to another rate; false when the driver refused it.
    bool setRate(qint32 rate);

    Refusal refusal(Turn turn = Turn::Queue) const;
    // Queues a request; it goes out once the line is free. The line must take it
    // (refusal(options.turn) is None). The handle may end before this returns only through
    // a later event: every outcome is reported from the event loop.
    LineRequest* submit(const SensorRequest& request, Options options);
    LineRequest* submit(const SensorRequest& request) { return submit(request, Options{}); }
    // Ends an unread request with `outcome` (Answered or NoReply), as its client judged it.
    void end(LineRequest* request, LineRequest::Outcome outcome);
    // Takes a request that has not gone out yet back from the queue: it ends as Dropped.
    void withdraw(LineRequest* request);
    // Gives an unread request on the line `ms` from now before its deadline.
    void extendDeadline(LineRequest* request, int ms);

    LineEcho echo() const { return reader_.echo(); }
    // The request on the line: awaiting its answer, or past its deadline until the next goes.
    const LineRequest* onLine() const { return onLine_; }
    // A request keeps the line: sent, and neither answered nor past its deadline.
    bool busy() const { return onLine_ && !onLine_->isFinished(); }
    qsizetype queued() const { return queue_.size(); }
    // A request for `purpose` waits in the queue or keeps the line.
    bool pending(SensorRequest::Purpose purpose) const;

    qint32 sentCount() const { return sentCount_; }
    qint32 receivedCount() const { return receivedCount_; }

  signals:
    void frameSent(const QByteArray& frame);
    // A received line of the log: an answer with what came ahead of it, or a chunk.
    void received(const QByteArray& bytes);
    void sentCountChanged(qint32 count);
    void receivedCountChanged(qint32 count);
    // Before a write whose acknowledgement the line's unknown echo would leave in doubt, the
    // line reads the status of the write's device: a read's copy is always echo, so its echo,
    // or its answer without one, settles the line (kMaxSettlingReads at most). Its client shows
    // it as any status read.
    void echoSettling(LineRequest* statusRead);
    // The port failed while open and is closed; every request was dropped.
    void lineFault();

  private:
    struct Waiting {
        QPointer<LineRequest> request;
        // Status reads sent ahead of this write to settle the echo.
        int settlingReads = 0;
    };

    void sendSoon();
    void sendNext();
    void transmit(LineRequest* request);
    void arrived(const QByteArray& bytes);
    void silence();
    void deadlinePassed();
    // `chunkEnd`: the bytes were final (a silence, the chunk limit, the next request, the close).
    void handle(const LineReader::Event& event, bool chunkEnd);
    void answer(LineRequest* request, const QByteArray& frame);
    void finish(LineRequest* request, LineRequest::Outcome outcome);
    void lineIsFree();
    void endAll();
    void dropAll();
    void retire(LineRequest* request);
    void countSent();
    void countReceived();

    ByteChannel& channel_;
    LineClock& clock_;
    LineReader reader_;
    QString portName_;
    QList<Waiting> queue_;
    QPointer<LineRequest> onLine_;
    LineTimer* deadline_;
    LineTimer* silence_;
    LineTimer* gap_;
    qint64 freeAt_ = 0; // on the monotonic clock: no request leaves before
    qint32 sentCount_ = 0;
    qint32 receivedCount_ = 0;
};
