/*
 * Keeps timers and a byte line on a counter instead of real time. Started timers enter the clock's
 * due list, and advancing the clock takes them out by due time and fires them. The channel buffers
 * echo and reply bytes behind two such timers, so a write returns before either is heard.
 */
#include "simline.h"

#include "common/errors.h"

#include <algorithm>

class SimTimer : public LineTimer {
  public:
    SimTimer(SimClock& clock, QObject* parent) : LineTimer(parent), clock_(clock) {}
    // The due list holds raw pointers, so a timer leaves it before it dies; the clock must outlive
    // its timers.
    ~SimTimer() override { clock_.cancel(this); }
    void setInterval(int ms) override { interval_ = ms; }
    int interval() const override { return interval_; }
    void setSingleShot(bool singleShot) override { singleShot_ = singleShot; }
    void start() override {
        active_ = true;
        clock_.schedule(this, clock_.now() + interval_);
    }
    void stop() override {
        active_ = false;
        clock_.cancel(this);
    }
    bool isActive() const override { return active_; }

    void fire() {
        // State is settled before the signal, so a slot may restart or stop the timer. The 1 ms
        // minimum keeps a repeating zero interval from trapping advance() at one instant.
        if (singleShot_)
            active_ = false;
        else
            clock_.schedule(this, clock_.now() + qMax(interval_, 1));
        emit timeout();
    }

  private:
    SimClock& clock_;
    int interval_ = 0;
    bool singleShot_ = false;
    bool active_ = false;
};

LineTimer* SimClock::timer(QObject* parent) {
    return new SimTimer(*this, parent);
}

void SimClock::schedule(SimTimer* timer, qint64 at) {
    cancel(timer);
    due_.append({timer, at, sequence_++});
}

void SimClock::cancel(SimTimer* timer) {
    due_.removeIf([timer](const Due& d) { return d.timer == timer; });
}

std::optional<SimClock::Due> SimClock::nextDue() const {
    if (due_.isEmpty()) return std::nullopt;
    // Equal due times fire in the order they were scheduled.
    return *std::min_element(due_.begin(), due_.end(), [](const Due& a, const Due& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
}

void SimClock::advance(qint64 ms) {
    const qint64 end = now_ + ms;
    for (;;) {
        // Looked up afresh each round because slots change the list. A repeating 4 ms timer
        // started at 0 fires at 4 and 8 during advance(10), leaving 12 queued.
        const std::optional<Due> next = nextDue();
        if (!next || next->at > end) break;
        now_ = qMax(now_, next->at);
        cancel(next->timer);
        next->timer->fire();
    }
    now_ = end;
}

SimChannel::SimChannel(SimClock& clock, QObject* parent)
    : ByteChannel(parent), clock_(clock), echoTimer_(clock.timer(this)),
      replyTimer_(clock.timer(this)) {
    echoTimer_->setSingleShot(true);
    echoTimer_->setInterval(0);
    // Emptied before delivery, so bytes a listener writes in response wait for the next echo.
    connect(echoTimer_, &LineTimer::timeout, this, [this] { hear(std::exchange(echoed_, {})); });
    replyTimer_->setSingleShot(true);
    connect(replyTimer_, &LineTimer::timeout, this, [this] { hear(std::exchange(reply_, {})); });
}

void SimChannel::open(const QString& portName, qint32 rate) {
    if (open_) throw PortError(QStringLiteral("This serial port already opened"));
    if (refusedPorts.contains(portName))
        throw PortError(Texts::OpenFailedInDiscovery, refusedPorts.value(portName));
    open_ = true;
    rate_ = rate;
    openings << QStringLiteral("%1@%2").arg(portName).arg(rate);
}

void SimChannel::close() {
    open_ = false;
    echoed_.clear();
    echoTimer_->stop();
    reply_.clear();
    replyTimer_->stop();
}

bool SimChannel::setRate(qint32 rate) {
    // Refusals count only while open; a closed channel takes any rate.
    if (open_ && refusedRates.contains(rate)) return false;
    rate_ = rate;
    return true;
}

bool SimChannel::write(const QByteArray& bytes) {
    if (!open_ || bytes.isEmpty()) return false;
    writes.append({clock_.now(), bytes});
    if (echo) {
        echoed_ += bytes;
        echoTimer_->start();
    }
    if (respond) {
        // Replies still waiting are joined and the delay restarts: writes at 0 and 1 with a 2 ms
        // turnaround are answered together at 3.
        reply_ += respond(bytes);
        if (!reply_.isEmpty()) replyTimer_->start(turnaroundMs);
    }
    return true;
}

void SimChannel::hear(const QByteArray& bytes) {
    if (open_ && !bytes.isEmpty()) emit bytesArrived(bytes);
}
