#pragma once
// The line on simulated time: a clock whose timers fire only when the test moves time on, and a
// byte channel whose far end is the test. The line's owner runs on them unchanged, so its rules
// (the queue, the deadlines, the gap, the echo, the silence that ends a chunk) are tested in
// milliseconds of simulated time. The port itself is tested for real, over pseudo-terminals.

#include "device/lineclock.h"
#include "serial/bytechannel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class SimClock : public LineClock {
  public:
    // Wall-clock time at simulated time 0.
    static constexpr qint64 kEpochMsecs = 1'780'000'000'000;

    qint64 now() const override { return now_; }
    qint64 wallNow() const override { return kEpochMsecs + now_; }
    LineTimer* timer(QObject* parent) override;

    // Moves time on by `ms`, firing every timer that falls due on the way, in time order (a
    // timer started by another's timeout fires too if it falls due in the span).
    void advance(qint64 ms);

  private:
    friend class SimTimer;
    struct Due {
        class SimTimer* timer;
        qint64 at;
        quint64 order;
    };
    void schedule(class SimTimer* timer, qint64 at);
    void cancel(class SimTimer* timer);
    std::optional<Due> nextDue() const;

    qint64 now_ = 0;
    quint64 sequence_ = 0;
    QList<Due> due_;
};

// The far end is the test: it reads what was written and says what the line hears.
class SimChannel : public ByteChannel {
    Q_OBJECT
  public:
    struct Write {
        qint64 at; // simulated time
        QByteArray bytes;
    };

    explicit SimChannel(SimClock& clock, QObject* parent = nullptr);

    void open(const QString& name, qint32 rate) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool setRate(qint32 rate) override;
    qint32 rate() const override { return rate_; }
    bool write(const QByteArray& bytes) override;

    // The line hears `bytes` now.
    void hear(const QByteArray& bytes);

    QList<Write> writes;
    // Every opening, as "name@rate".
    QStringList openings;
    // Ports that do not open (with this reason), rates the driver refuses.
    QHash<QString, QString> refusedPorts;
    QSet<qint32> refusedRates;
    // An echoing adapter: every write comes back as soon as time moves on.
    bool echo = false;
    // A sensor at the far end: what it sends back for each frame written (nothing: silent),
    // heard `turnaroundMs` after the write.
    std::function<QByteArray(const QByteArray& request)> respond;
    int turnaroundMs = 2;

  private:
    SimClock& clock_;
    LineTimer* echoTimer_;
    QByteArray echoed_;
    LineTimer* replyTimer_;
    QByteArray reply_;
    bool open_ = false;
    qint32 rate_ = 9600;
};
