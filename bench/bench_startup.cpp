// Start-up: from starting the process to the first painted window, for the tool and for a bare
// Qt Widgets window of the same size, taken in turns on the same display.

#include "common.h"

#include <QFileInfo>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Starts `path`, waits for the monotonic time it prints; milliseconds from start to that
// time, or a negative number on failure.
double timeOneStart(const char* path) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* const argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid = 0;
    const qint64 t0 = MonotonicNs();
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    QByteArray text;
    pollfd p{out[0], POLLIN, 0};
    while (!text.contains('\n') && poll(&p, 1, 30000) > 0) {
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, n);
    }
    close(out[0]);
    int status = 0;
    if (!text.contains('\n')) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    bool ok = false;
    const qint64 shownNs = text.trimmed().toLongLong(&ok);
    return ok ? (shownNs - t0) / 1e6 : -1;
}

QString line(const char* what, const std::vector<double>& ms) {
    return QStringLiteral("startup: %1 median %2 ms, min %3, p90 %4, max %5")
        .arg(QLatin1String(what), Fixed(Median(ms), 1), Fixed(Percentile(ms, 0), 1),
             Fixed(Percentile(ms, 90), 1), Fixed(Percentile(ms, 100), 1));
}

} // namespace

int BenchStartup(const QStringList& args) {
    const int runs = qMax(1, args.value(0, QStringLiteral("20")).toInt());
    const char* tool = FSC_START_TOOL_PATH;
    const char* bare = FSC_START_BARE_PATH;
    Say(QStringLiteral("machine: %1").arg(Machine()));
    Say(QStringLiteral("startup: platform %1, display '%2', %3 starts of each, taken in turns "
                       "after one unmeasured start of each")
            .arg(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)")),
                 qEnvironmentVariable("DISPLAY"))
            .arg(runs));
    // The first start of each reads its libraries and fonts from disk; later ones from cache.
    if (timeOneStart(bare) < 0 || timeOneStart(tool) < 0) {
        Say(QStringLiteral("startup: a probe did not show its window"));
        return 1;
    }
    std::vector<double> toolMs, bareMs;
    for (int i = 0; i < runs; ++i) {
        const double b = timeOneStart(bare);
        const double t = timeOneStart(tool);
        if (b < 0 || t < 0) {
            Say(QStringLiteral("startup: a probe did not show its window"));
            return 1;
        }
        bareMs.push_back(b);
        toolMs.push_back(t);
    }
    Say(line("bare QWidget", bareMs));
    Say(line("tool MainWindow ", toolMs));
    Say(QStringLiteral("startup: tool/bare ratio of medians %1, of minimums %2")
            .arg(Fixed(Median(toolMs) / Median(bareMs), 2),
                 Fixed(Percentile(toolMs, 0) / Percentile(bareMs, 0), 2)));
    return 0;
}
