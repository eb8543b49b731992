#pragma once

#include <QString>
#include <QStringList>

// A soak of the tool against the virtual sensor on a faulty line: the window polls the
// sensor while replies are dropped, corrupted, split by a pause and mixed with line noise;
// part-way through the sensor hangs up, a new one appears under the same name, and the
// technician reopens the port. Afterwards the run's bookkeeping must add up exactly.
struct SoakOptions {
    int seconds = 40;
    quint32 seed = 1;
    bool verbose = false;
};

struct SoakResult {
    int requestsCounted = 0; // SendCount
    int requestsLogged = 0;  // "串口发送：" lines in the log
    int repliesCounted = 0;  // ReplyCount
    int repliesValid = 0;    // replies both sensors sent whole, with a good check
    int chunksLogged = 0;    // "串口接收：" lines
    bool closedAfterHangUp = false;
    bool faultReported = false;
    double cpuAfterHangUpPercent = 0; // of one core, while the line is dead
    qint64 rssGrowthBytes = 0;        // after warm-up
    qint64 logLinesAdded = 0;         // after warm-up
    QStringList failures;             // empty when every check held
};

// Runs the soak on the calling thread's event loop; needs a QApplication.
SoakResult RunSoak(const SoakOptions& options);
