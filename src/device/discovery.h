#pragma once

// Baud-rate discovery as a client of the line: the port opened at each of the sensor's eight
// rates in turn, one rate a second, with the broadcast query of the rate index; the answer
// that carries the index under test ends it with the port open at that rate.

#include "device/sensorline.h"

#include <QObject>
#include <QPointer>
#include <functional>

class BaudDiscovery : public QObject {
    Q_OBJECT
  public:
    using Guard = std::function<void(const std::function<void()>&)>;

    // One rate a second.
    static constexpr int kStepMs = 1000;

    BaudDiscovery(SensorLine& line, QObject* parent = nullptr);
    void setGuard(Guard guard) { guard_ = std::move(guard); }

    // Starts over at the first rate on `port`. A port that does not open throws PortError; the
    // discovery is not running then. A start while the steps already tick keeps their rhythm.
    void start(const QString& port);
    // Ends a running discovery; the port stays as it is.
    void stop();
    bool running() const { return running_; }
    // The rate under test, as an index of the sensor's rates.
    int index() const { return index_; }
    LineTimer& timer() { return *timer_; }
    // The next rate at once, as the step's tick does.
    void step();

  signals:
    // The rate at this index of the sensor's rates is under test.
    void rateChosen(int index);
    // The sensor answered at the rate under test; the port stays open at it.
    void found(qint32 rate);
    // No rate answered; the port is closed.
    void notFound();

  private:
    void probe();
    void heard();

    SensorLine& line_;
    LineTimer* timer_;
    Guard guard_;
    QString port_;
    int index_ = 0;
    bool running_ = false;
    QPointer<LineRequest> probe_;
};
