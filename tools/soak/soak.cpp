#include "soak.h"

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/widgets/logview.h"
#include "app/widgets/statuspanels.h"
#include "serial/commport.h"
#include "serial/portlist.h"
#include "virtual_sensor.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

class QuietDialogs : public Dialogs {
  public:
    QStringList shown;
    void prompt(const QString& t) override { shown << t; }
    void plain(const QString& t) override { shown << t; }
    void error(const QString& t) override { shown << t; }
    bool question(const QString& t) override {
        shown << t;
        return false;
    }
};

qint64 cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Lets the event loop run (and sleep when idle) for `ms`.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int countLines(const QPlainTextEdit* log, const QString& prefix) {
    int n = 0;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(prefix)) ++n;
    return n;
}

VirtualSensor::Options sensorOptions(quint32 seed, bool echo) {
    VirtualSensor::Options o;
    o.name = QStringLiteral("SOAK1");
    o.seed = seed;
    o.travelMs = 700;
    o.stopMs = 1500;
    o.dropEvery = 7;
    o.corruptEvery = 5;
    o.pauseEvery = 11;
    o.echo = echo;
    return o;
}

// After some replies, noise well after it, so that it arrives as a chunk of its own: it must be
// reported and must not cost a reply the tool could have taken. After others, noise right
// behind the reply, inside the silence that ends a chunk, or a second status read at once, so
// that its reply joins the first one's chunk.
void addLineEvents(VirtualSensor& sensor, MainWindow& form) {
    auto replies = std::make_shared<int>(0);
    QObject::connect(&sensor, &VirtualSensor::replySent, &sensor, [&sensor, &form, replies] {
        const int n = ++*replies;
        if (n % 4 == 0) QTimer::singleShot(550, &sensor, [&sensor] { sensor.sendNoise(); });
        if (n % 5 == 2) form.pollOnceButton->click();
        if (n % 5 == 4) QTimer::singleShot(40, &sensor, [&sensor] { sensor.sendNoise(); });
    });
}

// What the line carried, as each side saw it.
struct LineRecord {
    QList<QByteArray> chunks;            // as the log's received lines hold them
    QByteArray heard;                    // every byte the port handed over
    QHash<QByteArray, int> validReplies; // sent whole with a good check, by their bytes
    QSet<QByteArray> requests;           // the tool's requests as the sensors heard them
};

void record(VirtualSensor& sensor, LineRecord& line) {
    auto valid = std::make_shared<int>(0);
    QObject::connect(&sensor, &VirtualSensor::replySent, &sensor,
                     [&sensor, &line, valid](const QByteArray& reply) {
                         // The sensor counts the reply before it reports it.
                         const int now = sensor.validRepliesSent();
                         if (now != *valid) ++line.validReplies[reply];
                         *valid = now;
                     });
    QObject::connect(&sensor, &VirtualSensor::requestReceived, &sensor,
                     [&line](const QByteArray& frame) { line.requests.insert(frame); });
}

// The length of the reply frame at the start of `bytes` by its function code, or 0.
qsizetype replyLength(const QByteArray& bytes) {
    if (bytes.size() < 2) return 0;
    const auto function = quint8(bytes[1]);
    if (function & 0x80) return 5;
    if (function == 0x06 || function == 0x10) return 8;
    if (function == 0x03 && bytes.size() >= 3) return 5 + quint8(bytes[2]);
    return 0;
}

// Goes through every chunk as the sensors' record explains it: a valid reply the sensors sent
// is one to be counted wherever it stands (an exception reply is passed over uncounted), the
// echo of a request is passed over, and any other byte is read past, as the tool reads past
// bytes that answer nothing. With one request on the line no chunk may hold two replies.
void accountFrames(LineRecord line, SoakResult& r) {
    for (const QByteArray& chunk : line.chunks) {
        qsizetype pos = 0;
        int taken = 0;
        bool echoed = false;
        bool garbageAhead = false;
        bool garbageBehind = false;
        while (pos < chunk.size()) {
            const QByteArray rest = chunk.sliced(pos);
            const QByteArray frame = rest.first(qMin(replyLength(rest), rest.size()));
            if (!frame.isEmpty() && line.validReplies.value(frame) > 0) {
                --line.validReplies[frame];
                if (!(quint8(frame[1]) & 0x80)) ++taken;
                if (garbageAhead) ++r.repliesBehindGarbage;
                garbageAhead = false;
                pos += frame.size();
                continue;
            }
            qsizetype echo = 0;
            for (const QByteArray& request : std::as_const(line.requests))
                if (rest.startsWith(request)) echo = request.size();
            if (echo > 0) {
                echoed = true;
                pos += echo;
                continue;
            }
            garbageAhead = true;
            if (taken > 0) garbageBehind = true;
            ++pos;
        }
        r.repliesReceivedWhole += taken;
        if (taken > 1) ++r.chunksMerged;
        if (garbageBehind) ++r.chunksReplyNoise;
        if (echoed) ++r.chunksEchoed;
    }
    int lost = 0;
    for (auto it = line.validReplies.cbegin(); it != line.validReplies.cend(); ++it)
        lost += it.value();
    if (lost > 0)
        r.failures << QStringLiteral("%1 valid replies never reached the tool whole").arg(lost);
}

} // namespace

SoakResult RunSoak(const SoakOptions& options) {
    SoakResult r;
    const auto check = [&r](bool ok, const QString& what) {
        if (!ok) r.failures << what;
    };

    QTemporaryDir runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    auto sensor = std::make_unique<VirtualSensor>(sensorOptions(options.seed, false));
    QString error;
    if (!sensor->start(&error)) {
        r.failures << QStringLiteral("sensor did not start: ") + error;
        return r;
    }

    LineRecord line;
    MainWindow form;
    record(*sensor, line);
    addLineEvents(*sensor, form);
    QObject::connect(form.session, &SensorSession::chunkReceived, &form,
                     [&line](const QByteArray& chunk) { line.chunks << chunk; });
    QObject::connect(&form.session->port(), &ByteChannel::bytesArrived, &form,
                     [&line](const QByteArray& bytes) { line.heard += bytes; });
    auto dialogs = std::make_unique<QuietDialogs>();
    QuietDialogs* shown = dialogs.get();
    form.setDialogs(std::move(dialogs));
    form.portCombo->clear();
    form.portCombo->addItem(sensor->portName());
    form.baudCombo->setEditText(QStringLiteral("9600"));
    form.portButton->click();
    check(form.session->port().isOpen(), QStringLiteral("port did not open"));
    form.pollStartButton->click();

    const int totalMs = options.seconds * 1000;
    const int hangUpAt = totalMs * 6 / 10;
    const int warmUpMs = qMin(5000, hangUpAt / 2);

    runFor(warmUpMs);
    const qint64 rssStart = residentBytes();
    const int linesStart = form.logView->document()->blockCount();

    runFor(hangUpAt - warmUpMs);
    int validBefore = sensor->validRepliesSent();
    sensor->hangUp();
    // The next poll's write at the latest shows the dead line.
    runFor(1500);
    r.closedAfterHangUp =
        !form.session->port().isOpen() && form.portButton->text() == QStringLiteral("打开串口");
    r.faultReported = shown->shown.contains(QStringLiteral("串口连接已断开，请检查连接"));
    validBefore = sensor->validRepliesSent();
    const qint64 cpuStart = cpuMs();
    QElapsedTimer idle;
    idle.start();
    runFor(2000);
    r.cpuAfterHangUpPercent = 100.0 * double(cpuMs() - cpuStart) / double(idle.elapsed());

    // A new sensor on the same name; the technician reopens the port.
    sensor = std::make_unique<VirtualSensor>(sensorOptions(options.seed + 1, true));
    if (!sensor->start(&error)) r.failures << QStringLiteral("second sensor: ") + error;
    record(*sensor, line);
    addLineEvents(*sensor, form);
    form.portButton->click();
    check(form.session->port().isOpen(), QStringLiteral("port did not reopen on the new sensor"));

    runFor(qMax(0, totalMs - hangUpAt - 3500));
    form.pollStopButton->click();
    runFor(1200); // the reply in flight, and its silence
    const int validAfter = sensor->validRepliesSent();

    r.requestsCounted = form.session->line().sentCount();
    r.requestsLogged = countLines(form.logView, QStringLiteral("串口发送："));
    r.chunksLogged = countLines(form.logView, QStringLiteral("串口接收："));
    r.repliesCounted = form.session->line().receivedCount();
    r.repliesValid = validBefore + validAfter;
    r.chunksReceived = static_cast<int>(line.chunks.size());
    accountFrames(line, r);
    r.rssGrowthBytes = residentBytes() - rssStart;
    r.logLinesAdded = form.logView->document()->blockCount() - linesStart;

    check(r.requestsLogged == r.requestsCounted, QStringLiteral("requests counted %1, logged %2")
                                                     .arg(r.requestsCounted)
                                                     .arg(r.requestsLogged));
    check(
        r.chunksLogged == r.chunksReceived,
        QStringLiteral("chunks received %1, logged %2").arg(r.chunksReceived).arg(r.chunksLogged));
    check(line.chunks.join() == line.heard,
          QStringLiteral("the log's received lines are not every byte heard, in order"));
    check(r.chunksReplyNoise == 0,
          QStringLiteral("%1 lines held bytes behind their reply: an answer ends its line")
              .arg(r.chunksReplyNoise));
    check(r.repliesCounted == r.repliesReceivedWhole,
          QStringLiteral("replies counted %1, received whole %2")
              .arg(r.repliesCounted)
              .arg(r.repliesReceivedWhole));
    check(r.repliesReceivedWhole == r.repliesValid,
          QStringLiteral("valid replies sent %1, received whole %2")
              .arg(r.repliesValid)
              .arg(r.repliesReceivedWhole));
    check(r.chunksMerged == 0,
          QStringLiteral("%1 chunks held two replies: two requests were on the line at once")
              .arg(r.chunksMerged));
    check(r.repliesValid > 0, QStringLiteral("no valid reply at all"));
    check(r.closedAfterHangUp,
          QStringLiteral("the window still shows an open port after the hang-up"));
    check(r.faultReported, QStringLiteral("the hang-up was not reported"));
    check(r.cpuAfterHangUpPercent < 5.0,
          QStringLiteral("%1 % CPU on a dead line").arg(r.cpuAfterHangUpPercent, 0, 'f', 1));
    // About 0.7 KB a log line in the text box; anything beyond that and a little allocator
    // slack would be a leak.
    const qint64 allowed = r.logLinesAdded * 1024 + 4 * 1024 * 1024;
    check(!kMemoryMeasurable || r.rssGrowthBytes <= allowed,
          QStringLiteral("resident memory grew %1 bytes for %2 log lines")
              .arg(r.rssGrowthBytes)
              .arg(r.logLinesAdded));

    if (savedRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    return r;
}
