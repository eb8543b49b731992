#pragma once

// The search for a sensor of unknown set-up: every listed port, at each of the eight rates, is
// asked the broadcast address query that "查询设备ID" sends, until one answer names the sensor.
// A client of the line: it opens each port at each rate through the line's owner and judges
// what each probe hears; it knows no widget.

#include "device/sensorline.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class SensorSearch : public QObject {
    Q_OBJECT
  public:
    // One probe: a port at a rate.
    struct Attempt {
        QString port;
        qint32 rate = 0;
        bool operator==(const Attempt&) const = default;
    };

    // How a search ended without a find.
    struct Report {
        QStringList portsTried; // ports that opened, in the order tried
        struct Skipped {
            QString port;
            QString reason; // why it did not open, in the words of the port's error box
        };
        QList<Skipped> skipped;
        QList<Attempt> unreadable; // probes answered by bytes that named no single sensor
    };

    // The sensor's eight rates, by baud-rate index.
    static const QList<qint32> kRates;

    // A fast probe's wait for the first byte of an answer, beyond the time the query and that
    // byte take on the line at `rate`: the sensor's turnaround, a USB adapter's latency timer on
    // the way out and back (up to 16 ms each), and a loaded event loop.
    static constexpr int kTurnaroundAllowanceMs = 150;
    // A slow probe waits as long as one step of "波特率查询".
    static constexpr int kSlowWaitMs = 1000;
    // Once an answer is whole, the probe listens this long for a second one: two devices on
    // one address query answer one after the other, each after its own turnaround.
    static constexpr int kSecondAnswerMs = kTurnaroundAllowanceMs;
    // Bytes that keep coming this long after the first are no answer, but noise.
    static constexpr int kLongestHearingMs = kSlowWaitMs + SensorLine::kChunkSilenceMs;

    // The order of the probes: every port, `chosenPort` first and the others as listed; on
    // each, the rates of `rates`, `chosenRate` first, then 9600, then the others as listed.
    // A chosen port or rate that is not listed is not tried.
    static QList<Attempt> Order(const QStringList& ports, const QString& chosenPort,
                                const QList<qint32>& rates, qint32 chosenRate);
    // How long a fast probe at `rate` waits for the first byte of an answer, in ms.
    static int FirstByteWaitMs(qint32 rate);

    explicit SensorSearch(SensorLine& line, QObject* parent = nullptr);

    // Starts a search over `order` (a fast pass, then a slow one); the port is closed first.
    void start(const QList<Attempt>& order);
    // Ends a running search; the port is left closed. Nothing is emitted.
    void stop();
    bool running() const { return running_; }

  signals:
    // A probe goes out: `done` probes of `total` (both passes) came before it.
    void trying(const QString& port, qint32 rate, int done, int total, bool slowPass);
    // The sensor answered: the port stays open at `rate`.
    void found(const QString& port, qint32 rate, quint8 address);
    // Both passes ended without a find; the port is closed.
    void notFound(const SensorSearch::Report& report);

  private:
    // Stops waiting for the probe on the line and lets it go (no more of it is heard here).
    LineRequest* releaseProbe();
    void next();
    void heard();
    void waitPassed();
    void finish();

    SensorLine& line_;
    LineTimer* wait_;
    QList<Attempt> order_;
    int index_ = -1; // the probe under way, in order_
    bool slow_ = false;
    bool running_ = false;
    QPointer<LineRequest> probe_;
    qint64 sentAt_ = 0;       // on the line's clock
    int probeWaitMs_ = 0;     // the probe's own time for the first byte
    qint64 firstByteAt_ = -1; // -1: nothing heard yet
    bool answered_ = false;   // one clean answer is in, the listening for a second goes on
    QStringList failedPorts_;
    Report report_;
};
