/*
 * Maps the clock and timer interfaces onto Qt. A timer wraps a QTimer and passes its timeout on as
 * its own signal. The clock counts from its construction, so its readings serve only for
 * differences, while the wall time follows the system date and can jump.
 */
#include "device/lineclock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace {

class QtLineTimer : public LineTimer {
  public:
    explicit QtLineTimer(QObject* parent) : LineTimer(parent), timer_(this) {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &LineTimer::timeout);
    }
    void setInterval(int ms) override { timer_.setInterval(ms); }
    int interval() const override { return timer_.interval(); }
    void setSingleShot(bool singleShot) override { timer_.setSingleShot(singleShot); }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

} // namespace

struct SystemClock::Private {
    QElapsedTimer elapsed;
};

SystemClock::SystemClock() : d_(std::make_shared<Private>()) {
    // elapsed() is undefined on a timer never started.
    d_->elapsed.start();
}

qint64 SystemClock::now() const {
    return d_->elapsed.elapsed();
}

qint64 SystemClock::wallNow() const {
    return QDateTime::currentMSecsSinceEpoch();
}

LineTimer* SystemClock::timer(QObject* parent) {
    return new QtLineTimer(parent);
}

SystemClock& SystemClock::instance() {
    // Built on the first call, which also sets the zero of now().
    static SystemClock clock;
    return clock;
}
