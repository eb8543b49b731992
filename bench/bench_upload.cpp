// A full 90-layer upload against the virtual sensor at 9600 baud, replies at the line's byte
// rate, compared with the line's own bound for its ten round trips: each round trip's bytes at
// the line's rate, the sensor's turnaround and the MODBUS gap before the next request.

#include "common.h"

#include "app/widgets/statuspanels.h"
#include "serial/commport.h"
#include "virtual_sensor.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr double kRate = 9600;
constexpr double kByteMs = 10 * 1000 / kRate; // start bit, 8 data bits, stop bit
const QString kDone = QStringLiteral(" 楼层配置完成！");

// One round trip as the line bounds it: both frames on the wire, the sensor's turnaround, and
// the 3.5 characters of silence before the next request.
double tripMs(int requestBytes, int replyBytes, int turnaroundMs) {
    return (requestBytes + replyBytes) * kByteMs + turnaroundMs + 3.5 * kByteMs;
}

} // namespace

int BenchUpload(const QStringList& args) {
    const int runs = qMax(1, args.value(0, QStringLiteral("5")).toInt());

    VirtualSensor::Options options; // turnaround 5 ms, replies at the byte rate
    options.carStill = true;
    VirtualSensor sensor(options);
    QString error;
    if (!sensor.start(&error)) {
        Say(QStringLiteral("upload: the virtual sensor did not start: %1").arg(error));
        return 1;
    }
    BenchWindow w;
    if (!w.open(sensor.portName())) {
        Say(QStringLiteral("upload: the port did not open"));
        return 1;
    }
    // A status read first, as a technician reads before writing: it settles the line's echo,
    // so that the first upload's total does not wait behind one.
    w->pollOnceButton->click();
    if (!SpinUntil([&] { return w->session->lineEcho() != LineEcho::Unknown; }, 3000)) {
        Say(QStringLiteral("upload: the first status read settled nothing"));
        return 1;
    }
    // -1, then 1 to 89: ninety layers (there is no floor 0).
    w->lowestFloorEdit->setText(QStringLiteral("-1"));
    w->highestFloorEdit->setText(QStringLiteral("89"));
    w->generateTableButton->click();
    if (w->totalFloorsEdit->text() != QStringLiteral("90")) {
        Say(QStringLiteral("upload: the table has %1 layers, not 90")
                .arg(w->totalFloorsEdit->text()));
        return 1;
    }

    // The bound of the ten round trips: the total (8-byte request, 8-byte acknowledgement),
    // then nine blocks of ten registers (29-byte request, 8-byte acknowledgement).
    double bound = tripMs(8, 8, options.turnaroundMs);
    for (int i = 0; i < 9; ++i)
        bound += tripMs(29, 8, options.turnaroundMs);
    // What a pseudo-terminal allows: it carries the request at once and the sensor's first
    // reply byte leaves at once, so only the reply's remaining bytes take line time.
    const double ptyFloor = 10 * options.turnaroundMs + 10 * 7 * kByteMs;

    QList<int> requestSizes, replySizes;
    // When each request reached the sensor, its reply's last byte left, and the reply took
    // effect: they split the wall time into the tool's part, the line's and the reading's.
    std::vector<qint64> requestAt, replyAt, effectAt;
    QObject::connect(&sensor, &VirtualSensor::requestReceived, [&](const QByteArray& f) {
        requestSizes << int(f.size());
        requestAt.push_back(MonotonicNs());
    });
    QObject::connect(&sensor, &VirtualSensor::replySent, [&](const QByteArray& r) {
        replySizes << int(r.size());
        replyAt.push_back(MonotonicNs());
    });
    qint64 doneNs = 0;
    // An answer is counted as it is taken, right before its effect runs.
    QObject::connect(&w->session->line(), &SensorLine::receivedCountChanged,
                     [&] { effectAt.push_back(MonotonicNs()); });
    // Connected after the window's own handler, so it runs once the panel shows it.
    QObject::connect(w->session, &SensorSession::outcomeShown, [&](const QString& text) {
        if (!doneNs && text == kDone) doneNs = MonotonicNs();
    });

    Say(QStringLiteral("upload: 90 layers at 9600 baud, turnaround %1 ms, byte-rate replies, "
                       "%2 runs")
            .arg(options.turnaroundMs)
            .arg(runs));
    Say(QStringLiteral("  bound (ten round trips at 9600 baud, turnaround and gap): %1 ms")
            .arg(Fixed(bound, 1)));
    Say(QStringLiteral("  pty floor (request instant, first reply byte at once): %1 ms")
            .arg(Fixed(ptyFloor, 1)));

    std::vector<double> walls;
    for (int run = 0; run < runs; ++run) {
        Spin(400); // nothing left on the line from the run before
        requestSizes.clear();
        replySizes.clear();
        requestAt.clear();
        replyAt.clear();
        effectAt.clear();
        doneNs = 0;
        const qint64 t0 = MonotonicNs();
        w->uploadButton->click();
        if (!SpinUntil([&] { return doneNs != 0; }, 15000)) {
            Say(QStringLiteral("  run %1: not finished after 15 s (panel '%2')")
                    .arg(run + 1)
                    .arg(w->statusPanels->panelText(0)));
            return 1;
        }
        const double wall = (doneNs - t0) / 1e6;
        walls.push_back(wall);
        Say(QStringLiteral("  run %1: %2 ms = %3 x bound, %4 x pty floor (%5 requests, %6 "
                           "replies)")
                .arg(run + 1)
                .arg(Fixed(wall, 1), Fixed(wall / bound, 4), Fixed(wall / ptyFloor, 4))
                .arg(requestSizes.size())
                .arg(replySizes.size()));
        const QList<int> expectedRequests{8, 29, 29, 29, 29, 29, 29, 29, 29, 29};
        if (requestSizes != expectedRequests || replySizes != QList<int>(10, 8) ||
            effectAt.size() != 10) {
            Say(QStringLiteral("  the frames were not the expected ten round trips"));
            return 1;
        }
        double toolSend = 0, onLine = 0, chunk = 0;
        for (size_t i = 0; i < 10; ++i) {
            toolSend += (requestAt[i] - (i ? effectAt[i - 1] : t0)) / 1e6;
            onLine += (replyAt[i] - requestAt[i]) / 1e6;
            chunk += (effectAt[i] - replyAt[i]) / 1e6;
        }
        Say(QStringLiteral("    click/effect to request at the sensor %1 ms, sensor (turnaround "
                           "+ reply bytes) %2 ms, last byte to effect %3 ms")
                .arg(Fixed(toolSend, 1), Fixed(onLine, 1), Fixed(chunk, 1)));
    }
    bool tableOk = sensor.reg(VirtualSensor::kRegFloors) == 90 && sensor.reg(0x20) == 0xFFFF;
    for (int k = 1; k < 90; ++k)
        tableOk = tableOk && sensor.reg(quint16(0x20 + k)) == k;
    if (!tableOk || w.boxes->shown) {
        Say(QStringLiteral("  the sensor's table is wrong or a box was shown: void"));
        return 1;
    }
    const double median = Median(walls);
    Say(QStringLiteral("upload: median %1 ms, min %2, max %3; median/bound = %4 (goal <= 1.25); "
                       "median/pty floor = %5")
            .arg(Fixed(median, 1), Fixed(Percentile(walls, 0), 1), Fixed(Percentile(walls, 100), 1),
                 Fixed(median / bound, 4), Fixed(median / ptyFloor, 4)));
    Say(QStringLiteral("upload: goal %1").arg(median / bound <= 1.25 ? "met" : "MISSED"));
    return 0;
}
