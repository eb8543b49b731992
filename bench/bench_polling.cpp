// Polling (自动索取) against the virtual sensor for a bounded time: the tool's CPU use and how
// its resident memory grows beyond the traffic log's own lines.
//
// The sensor runs as its own process (floor-sensor-sim), so getrusage() of this process is the
// tool's CPU time alone. Time is real: the poll timer, the chunk timer and the sensor run as in
// use.

#include "common.h"

#include "app/widgets/logview.h"

#include "app/trafficlog.h"
#include "serial/commport.h"

#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

double PrefillLog(MainWindow& form, int lines);

namespace {

// Share of one core that polling once a second may take.
constexpr double kGoalPercent = 0.15;

// CPU seconds a process has used so far (user + system), from /proc.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold blanks, start after its closing ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

class PaintCounter : public QObject {
  public:
    QMap<QString, std::pair<int, qint64>> byWidget; // paint events, pixels

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            auto& entry = byWidget[watched->objectName().isEmpty()
                                       ? QString::fromLatin1(watched->metaObject()->className())
                                       : watched->objectName()];
            ++entry.first;
            // Every paint event's region, for a closer look at what a poll repaints.
            static const bool eachRect = qEnvironmentVariableIsSet("POLL_PAINT_RECTS");
            if (eachRect) {
                QStringList rects;
                for (const QRect& q : static_cast<QPaintEvent*>(event)->region())
                    rects << QStringLiteral("%1,%2 %3x%4")
                                 .arg(q.x())
                                 .arg(q.y())
                                 .arg(q.width())
                                 .arg(q.height());
                Say(QStringLiteral("  paint %1: %2").arg(watched->objectName(), rects.join(u';')));
            }
            entry.second += qint64(r.width()) * r.height();
        }
        return false;
    }
};

long contextSwitches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

} // namespace

int BenchPolling(const QStringList& args) {
    const int seconds = qMax(10, args.value(0, QStringLiteral("120")).toInt());
    const int warmup = qBound(5, seconds / 10, 30);

    QProcess sim;
    if (!StartSim(sim,
                  {QStringLiteral("--name"), QStringLiteral("BENCHPOLL"), QStringLiteral("--seed"),
                   QStringLiteral("7"), QStringLiteral("--travel-ms"), QStringLiteral("1500")})) {
        Say(QStringLiteral("polling: floor-sensor-sim did not start"));
        return 1;
    }

    // The reference, measured over the same stretch: an idle event loop with a 1 s timer in a
    // process of its own, on the same platform (offscreen or X).
    QProcess idle;
    idle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    idle.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("idle-loop"), QString::number(seconds), QString::number(warmup)});

    BenchWindow w;
    if (!w.open(QStringLiteral("BENCHPOLL"))) {
        Say(QStringLiteral("polling: the port did not open"));
        return 1;
    }
    int replies = 0;
    QObject::connect(w->session, &SensorSession::chunkReceived, [&] { ++replies; });
    w->pollStartButton->click();
    // For a breakdown: POLL_HIDE=log polls with the log hidden (lines are still added and laid
    // out, not painted), POLL_HIDE=window with nothing painted at all.
    const QString hide = qEnvironmentVariable("POLL_HIDE");
    if (hide == QLatin1String("log")) w->logView->hide();
    if (hide == QLatin1String("window")) w->hide();
    if (!hide.isEmpty()) Say(QStringLiteral("polling: POLL_HIDE=%1").arg(hide));
    // POLL_RUN_CURVE=1 polls with the window 运行曲线 open beside the main one.
    if (qEnvironmentVariableIsSet("POLL_RUN_CURVE")) {
        w->openRunCurve();
        Say(QStringLiteral("polling: the run curve is open"));
    }
    Say(QStringLiteral("polling: %1 s measured after %2 s of warm-up; sensor in its own process")
            .arg(seconds)
            .arg(warmup));
    Spin(warmup * 1000);

    const int repliesAtStart = replies;
    const int linesAtStart = w->logView->document()->blockCount();
    const double cpu0 = CpuSeconds();
    const double simCpu0 = processCpuSeconds(sim.processId());
    const long switches0 = contextSwitches();
    const qint64 t0 = MonotonicNs();
    std::vector<double> at, rss, cpuAt;
    const int sampleMs = 5000;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        at.push_back((MonotonicNs() - t0) / 60e9); // minutes
        rss.push_back(double(ResidentBytes()));
        cpuAt.push_back(CpuSeconds());
    });
    sampler.start(sampleMs);
    at.push_back(0);
    rss.push_back(double(ResidentBytes()));
    cpuAt.push_back(cpu0);
    Spin(seconds * 1000);
    sampler.stop();
    const double wall = (MonotonicNs() - t0) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    const double simCpu = processCpuSeconds(sim.processId()) - simCpu0;
    const long switches = contextSwitches() - switches0;
    const int polled = replies - repliesAtStart;
    const int linesAdded = w->logView->document()->blockCount() - linesAtStart;

    // What a poll repaints: paint events per widget over ten polls, counted after the measured
    // time so that the counting costs nothing there.
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    const int repliesBefore = replies;
    SpinUntil([&] { return replies - repliesBefore >= 10; }, 15000);
    qApp->removeEventFilter(&counter);
    const int counted = qMax(1, replies - repliesBefore);
    w->pollStopButton->click();

    // What one more log line costs in resident memory, measured now on this very log: the raw
    // slope less the log's own growth is what the rest of the tool grows by.
    Spin(1500);
    const int probeLines = 20000;
    TrimHeap();
    const qint64 before = ResidentBytes();
    PrefillLog(*w.form, probeLines);
    TrimHeap();
    const double perLine = double(ResidentBytes() - before) / probeLines;

    const double minutes = wall / 60;
    const double rawSlope = Slope(at, rss) / 1024;                 // KiB per minute
    const double logSlope = linesAdded / minutes * perLine / 1024; // KiB per minute
    const double cpuPercent = 100 * cpu / wall;
    sim.terminate();
    sim.waitForFinished(3000);
    // It ended its measured time when this process did, give or take the start of a process.
    idle.waitForFinished(30000);
    QString idleLine;
    for (const QByteArray& line : idle.readAllStandardOutput().split('\n'))
        if (line.startsWith("idle-loop:")) idleLine = QString::fromUtf8(line);
    const double idlePercent =
        idleLine.section(QStringLiteral("CPU "), 1).section(QLatin1Char(' '), 0, 0).toDouble();

    Say(QStringLiteral("polling: %1 s, %2 replies handled (%3 per s), %4 log lines added, "
                       "%5 RSS samples")
            .arg(Fixed(wall, 1))
            .arg(polled)
            .arg(Fixed(polled / wall, 2))
            .arg(linesAdded)
            .arg(rss.size()));
    Say(QStringLiteral("polling: platform %1; CPU %2 % of one core (goal <= %3 %, ratio to goal "
                       "%4); %5 context switches per s; the sensor process used %6 %")
            .arg(QGuiApplication::platformName(), Fixed(cpuPercent, 3), Fixed(kGoalPercent, 2),
                 Fixed(cpuPercent / kGoalPercent, 3), Fixed(switches / wall, 1),
                 Fixed(100 * simCpu / wall, 3)));
    Say(idleLine.isEmpty()
            ? QStringLiteral("polling: the idle-loop reference did not report")
            : QStringLiteral("polling: reference, same run: %1; polling / idle loop %2")
                  .arg(idleLine,
                       idlePercent > 0 ? Fixed(cpuPercent / idlePercent, 1) : QStringLiteral("-")));
    Say(QStringLiteral("polling: RSS %1 MiB -> %2 MiB; slope %3 KiB/min raw, log lines %4 "
                       "KiB/min (%5 B per line), excluding the log %6 KiB/min")
            .arg(Fixed(rss.front() / 1048576, 2), Fixed(rss.back() / 1048576, 2),
                 Fixed(rawSlope, 2), Fixed(logSlope, 2), Fixed(perLine, 0),
                 Fixed(rawSlope - logSlope, 2)));
    // CPU in the first and the last fifth of the run: a cost that grows with the run shows here.
    const size_t fifth = qMax<size_t>(1, (cpuAt.size() - 1) / 5);
    const auto share = [&](size_t from, size_t to) {
        return 100 * (cpuAt[to] - cpuAt[from]) / ((at[to] - at[from]) * 60);
    };
    if (cpuAt.size() > 2 * fifth)
        Say(QStringLiteral("polling: CPU in the first fifth %1 %, in the last fifth %2 %")
                .arg(Fixed(share(0, fifth), 3),
                     Fixed(share(cpuAt.size() - 1 - fifth, cpuAt.size() - 1), 3)));
    QStringList paints;
    for (auto it = counter.byWidget.cbegin(); it != counter.byWidget.cend(); ++it)
        paints << QStringLiteral("%1 %2x/%3 kpx")
                      .arg(it.key(), Fixed(double(it->first) / counted, 1),
                           Fixed(double(it->second) / counted / 1000, 1));
    Say(QStringLiteral("polling: paints per poll: %1").arg(paints.join(QStringLiteral(", "))));
    Say(QStringLiteral("polling: CPU goal %1").arg(cpuPercent <= kGoalPercent ? "met" : "MISSED"));
    if (w.boxes->shown) {
        Say(QStringLiteral("polling: a box was shown (%1): void").arg(w.boxes->last));
        return 1;
    }
    return 0;
}
