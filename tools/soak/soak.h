#pragma once

#include <QString>
#include <QStringList>

// A soak of the tool against the virtual sensor on a faulty line: the window polls the
// sensor while replies are dropped, corrupted, split by a pause and mixed with line noise,
// and now and then a second status read is clicked right as a reply goes out: it must wait
// until that reply is in, so that no two replies ever share a line of the log. Part-way through the sensor hangs up, a new one
// appears under the same name on a line that echoes the tool's own bytes, and the technician
// reopens the port. Afterwards the run's bookkeeping must add up exactly, frame by frame.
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
    // Of those, the ones that reached the tool whole in one chunk: each must be counted once.
    int repliesReceivedWhole = 0;
    // Of those, the ones behind bytes that are no frame (noise, a corrupted or cut reply).
    int repliesBehindGarbage = 0;
    int chunksLogged = 0;     // "串口接收：" lines in the log's text box
    int chunksReceived = 0;   // received lines the session logged
    int chunksMerged = 0;     // chunks with two or more replies: none with one request on the line
    int chunksReplyNoise = 0; // lines with a reply and bytes that are no frame after it: none,
                              // an answer ends its line
    int chunksEchoed = 0;     // chunks with the echo of a request in them
    bool closedAfterHangUp = false;
    bool faultReported = false;
    double cpuAfterHangUpPercent = 0; // of one core, while the line is dead
    qint64 rssGrowthBytes = 0;        // after warm-up
    qint64 logLinesAdded = 0;         // after warm-up
    QStringList failures;             // empty when every check held
};

// Runs the soak on the calling thread's event loop; needs a QApplication.
SoakResult RunSoak(const SoakOptions& options);
