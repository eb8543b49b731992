// The reference for the polling figure: an idle Qt event loop with a 1 s timer, on the same
// platform as the tool's window. The polling benchmark starts it as its own process at the
// same moment as its own run, so both are measured over the same stretch of the machine's load.

#include "common.h"

#include <QTimer>

int BenchIdleLoop(const QStringList& args) {
    const int seconds = qMax(1, args.value(0, QStringLiteral("120")).toInt());
    const int warmup = qMax(0, args.value(1, QStringLiteral("0")).toInt());
    int ticks = 0;
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start();
    Spin(warmup * 1000);
    ticks = 0;
    const double cpu0 = CpuSeconds();
    const qint64 t0 = MonotonicNs();
    Spin(seconds * 1000);
    const double wall = (MonotonicNs() - t0) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    Say(QStringLiteral("idle-loop: %1 s, %2 ticks, CPU %3 % of one core")
            .arg(Fixed(wall, 1))
            .arg(ticks)
            .arg(Fixed(100 * cpu / wall, 3)));
    return 0;
}
