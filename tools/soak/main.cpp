// floor-sensor-soak [SECONDS]: polls a faulty virtual sensor for that long and checks the
// bookkeeping afterwards. Exit status 0 when every check held.
#include "soak.h"

#include <QApplication>
#include <cstdio>

// Wraps one soak in a windowless Qt application and prints its figures; the whole run counts as a
// single test, decided by the failures list alone.
int main(int argc, char* argv[]) {
    // Must precede the QApplication, whose constructor picks the platform plugin; it replaces any
    // value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SoakOptions options;
    if (argc > 1) options.seconds = QString::fromLocal8Bit(argv[1]).toInt();
    // Text that is no number parses as 0, so "abc", "-3" and "10" all run 15 seconds. RunSoak then
    // hangs up at 9000 ms and, after 3500 ms of dead line, leaves the second sensor 2500 ms.
    if (options.seconds < 15) options.seconds = 15;
    const SoakResult r = RunSoak(options);
    std::printf("seconds %d\nrequests counted %d, logged %d\nreplies counted %d, valid sent %d\n"
                "valid replies received whole %d, behind garbage %d\n"
                "chunks logged %d, received %d: %d merged, %d reply and noise, %d echoed\n"
                "closed after hang-up %s, reported %s\n"
                "cpu on the dead line %.2f %%\nresident growth %lld bytes for %lld log lines\n",
                options.seconds, r.requestsCounted, r.requestsLogged, r.repliesCounted,
                r.repliesValid, r.repliesReceivedWhole, r.repliesBehindGarbage, r.chunksLogged,
                r.chunksReceived, r.chunksMerged, r.chunksReplyNoise, r.chunksEchoed,
                r.closedAfterHangUp ? "yes" : "no", r.faultReported ? "yes" : "no",
                r.cpuAfterHangUpPercent, static_cast<long long>(r.rssGrowthBytes),
                static_cast<long long>(r.logLinesAdded));
    for (const QString& f : r.failures)
        std::printf("FAILED: %s\n", qPrintable(f));
    // Three failed checks still print "0 passed, 1 failed".
    std::printf("%d passed, %d failed\n", r.failures.isEmpty() ? 1 : 0,
                r.failures.isEmpty() ? 0 : 1);
    return r.failures.isEmpty() ? 0 : 1;
}
