// fsc-bench: performance benchmarks of floor-sensor-config. One sub-command per benchmark; each
// prints its figures and the bound or goal it is compared with, measured in the same run.

#include "common.h"
#include "common/version.h"

#include <QApplication>
#include <QTextStream>

#include <cstring>

int BenchUpload(const QStringList& args);
int BenchLatency(const QStringList& args);
int BenchPolling(const QStringList& args);
int BenchLog(const QStringList& args);
int BenchStartup(const QStringList& args);
int BenchIdleLoop(const QStringList& args);
int BenchAutoConnect(const QStringList& args);
int BenchRunCurve(const QStringList& args);
int BenchRunCurvePolling(const QStringList& args);
int BenchReport(const QStringList& args);

namespace {

void usage() {
    QTextStream(stderr)
        << "usage: fsc-bench COMMAND [ARGS]\n"
           "  upload  [runs=5]                      90-layer upload vs the 300 ms bound\n"
           "  latency [replies=200] [lines=100000]  reply latency with a full log\n"
           "  polling [seconds=120]                 CPU and memory while polling\n"
           "  log     [lines=1000000] [appends=2000] one log append with a long log\n"
           "  startup [runs=20]                     start-up vs a bare Qt window\n"
           "  idle-loop [seconds=120] [warm-up=0]  CPU of an idle event loop with a 1 s timer\n"
           "  autoconnect [runs=5]                 自动连接: first port at 9600; fast-pass worst "
           "case\n"
           "  runcurve [runs=5]                    the run curve: append, check, open on 24 h, "
           "repaint\n"
           "  runcurve-poll [seconds=20] [runs=20] 运行曲线's intervals: reads/s and CPU; the\n"
           "                                       0.5 s/floor car polled at 0.1 s, 20 of 20\n"
           "  report [runs=5]                      调试报告: 90 layers, 20 runs, time and size\n";
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        usage();
        return 2;
    }
    const QByteArray command = argv[1];
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Before anything asks for the runtime directory; this run's virtual ports live there.
    PrivateRuntimeDir runtime;
    if (command == "startup") {
        // The driver only starts processes; it shows no window itself.
        QCoreApplication app(argc, argv);
        return BenchStartup(args);
    }
    // Windows are real widgets, painted into an offscreen surface unless a platform is given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(ToolName());
    Say(QStringLiteral("machine: %1").arg(Machine()));
    if (command == "upload") return BenchUpload(args);
    if (command == "latency") return BenchLatency(args);
    if (command == "polling") return BenchPolling(args);
    if (command == "log") return BenchLog(args);
    if (command == "idle-loop") return BenchIdleLoop(args);
    if (command == "autoconnect") return BenchAutoConnect(args);
    if (command == "runcurve") return BenchRunCurve(args);
    if (command == "runcurve-poll") return BenchRunCurvePolling(args);
    if (command == "report") return BenchReport(args);
    usage();
    return 2;
}
