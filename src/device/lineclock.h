#pragma once

// The time of the device layer: a monotonic clock and its timers, and the wall clock that
// records carry. Everything on the line runs on these, so that its rules (the queue, the
// deadlines, the echo, the silence that ends a chunk) can be run on simulated time; the program
// runs them on Qt's timers.

#include <QObject>
#include <QtGlobal>
#include <memory>

// A timer as QTimer has it: single-shot or repeating, at an interval in milliseconds.
class LineTimer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    // Starts, or starts over, at the interval.
    virtual void start() = 0;
    void start(int ms) {
        setInterval(ms);
        start();
    }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

  signals:
    void timeout();
};

class LineClock {
  public:
    virtual ~LineClock() = default;
    // Milliseconds on a monotonic clock.
    virtual qint64 now() const = 0;
    // Wall-clock milliseconds since 1970 UTC, for what is recorded.
    virtual qint64 wallNow() const = 0;
    // A new stopped timer owned by `parent`.
    virtual LineTimer* timer(QObject* parent) = 0;
};

// The program's clock: QElapsedTimer, QDateTime and precise QTimers. A coarse timer may fire
// 5 % early, which would end a chunk or a deadline before its time.
class SystemClock : public LineClock {
  public:
    SystemClock();
    qint64 now() const override;
    qint64 wallNow() const override;
    LineTimer* timer(QObject* parent) override;
    // One clock serves every line of the program.
    static SystemClock& instance();

  private:
    struct Private;
    std::shared_ptr<Private> d_;
};
