// Reply latency: from the last byte of a reply leaving the virtual sensor to the reply's effect
// in the window (the floor shown), while the traffic log already holds a long history.

#include "common.h"

#include "app/widgets/logview.h"

#include "app/trafficlog.h"
#include "serial/commport.h"
#include "virtual_sensor.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// A status exchange as the tool logs it: the request sent, the reply received.
const QByteArray kStatusRequest = QByteArray::fromHex("010300030002340B");
const QByteArray kStatusReply = QByteArray::fromHex("01030400000003FA32");

} // namespace

// Fills the log with `lines` lines of status traffic, as polling would have; returns seconds.
double PrefillLog(MainWindow& form, int lines) {
    const qint64 t0 = MonotonicNs();
    for (int i = 0; i < lines; ++i) {
        if (i % 2 == 0)
            emit form.session->frameSent(kStatusRequest);
        else
            emit form.session->chunkReceived(kStatusReply);
        // Each line reaches the log in its own event in the tool; let layout and painting
        // catch up now and then instead of piling up.
        if (i % 1000 == 999) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return (MonotonicNs() - t0) / 1e9;
}

int BenchLatency(const QStringList& args) {
    const int replies = qMax(1, args.value(0, QStringLiteral("200")).toInt());
    const int lines = qMax(0, args.value(1, QStringLiteral("100000")).toInt());

    VirtualSensor::Options options; // 9600 baud, turnaround 5 ms, byte-rate replies
    options.seed = 7;               // the car moves, so the floor shown changes
    options.travelMs = 700;
    options.stopMs = 1500;
    VirtualSensor sensor(options);
    QString error;
    if (!sensor.start(&error)) {
        Say(QStringLiteral("latency: the virtual sensor did not start: %1").arg(error));
        return 1;
    }
    BenchWindow w;
    const double fillSeconds = PrefillLog(*w.form, lines);
    Say(QStringLiteral("latency: log prefilled with %1 lines in %2 s")
            .arg(w->logView->document()->blockCount())
            .arg(Fixed(fillSeconds, 1)));
    if (!w.open(sensor.portName())) {
        Say(QStringLiteral("latency: the port did not open"));
        return 1;
    }

    qint64 lastByteNs = 0;
    std::vector<double> latencies;
    int unmatched = 0;
    int wrongFloor = 0;
    int expectedFloor = 0;
    QObject::connect(&sensor, &VirtualSensor::replySent, [&](const QByteArray& reply) {
        lastByteNs = MonotonicNs();
        expectedFloor = qint8(reply.at(6));
    });
    // Connected after the window's own handler: runs once the reply has taken effect.
    QObject::connect(w->session, &SensorSession::statusShown, [&] {
        const qint64 now = MonotonicNs();
        if (!lastByteNs) {
            ++unmatched;
            return;
        }
        latencies.push_back((now - lastByteNs) / 1e6);
        if (w->currentFloorValue->text() != QString::number(expectedFloor)) ++wrongFloor;
        lastByteNs = 0;
        // The next status request a little later, as a technician's click or the poll would.
        if (int(latencies.size()) < replies)
            QTimer::singleShot(20, w.form.get(), [&w] { w->pollOnceButton->click(); });
    });
    w->pollOnceButton->click();
    if (!SpinUntil([&] { return int(latencies.size()) >= replies; }, replies * 2000)) {
        Say(QStringLiteral("latency: only %1 of %2 replies took effect")
                .arg(latencies.size())
                .arg(replies));
        return 1;
    }
    if (unmatched || wrongFloor || w.boxes->shown) {
        Say(QStringLiteral("latency: %1 chunks without a reply, %2 wrong floors, %3 boxes: void")
                .arg(unmatched)
                .arg(wrongFloor)
                .arg(w.boxes->shown));
        return 1;
    }
    const double minimum = Percentile(latencies, 0), p50 = Median(latencies),
                 p95 = Percentile(latencies, 95), p99 = Percentile(latencies, 99),
                 maximum = Percentile(latencies, 100);
    Say(QStringLiteral("latency: %1 replies, log %2 lines at the end")
            .arg(latencies.size())
            .arg(w->logView->document()->blockCount()));
    Say(QStringLiteral("latency: min %1 ms, median %2, p95 %3, p99 %4, max %5")
            .arg(Fixed(minimum, 2), Fixed(p50, 2), Fixed(p95, 2), Fixed(p99, 2),
                 Fixed(maximum, 2)));
    const bool met = p50 <= 3 && p99 <= 10;
    Say(QStringLiteral("latency: goal (median <= 3 ms, p99 <= 10 ms) %1")
            .arg(met ? "met" : "MISSED"));
    return 0;
}
