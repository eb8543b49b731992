// The commissioning report's costs for a 90-layer table with 20 runs of the car: the report
// written after the configuration read (the runs checked, their pictures drawn, the PDF printed
// and saved), the PDF's size, the same as HTML, and for context the whole way from the command
// to the file with the read on a virtual sensor.

#include "common.h"

#include "app/report.h"
#include "device/sensorsession.h"
#include "virtual_sensor.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

constexpr int kLayers = 90;
constexpr int kRuns = 20;

FloorTable ninetyLayers() {
    FloorTable table;
    for (int i = 0; i < kLayers; ++i)
        table << (i < 3 ? i - 3 : i - 2); // -3 .. -1, 1 .. 87
    return table;
}

// 20 runs end to end, up and down in turn, one reply a second, standing 5 s at each end.
void fillRuns(RunRecord& record, const FloorTable& table, qint64 end) {
    const qint64 perRun = (kLayers + 5) * 1000LL;
    qint64 t = end - kRuns * perRun - 5000;
    for (int k = 0; k < 5; ++k, t += 1000)
        record.addReply(t, int(table.first()), quint8(RunningState::Stopped));
    for (int run = 0; run < kRuns; ++run) {
        const bool up = run % 2 == 0;
        for (int i = 1; i < kLayers; ++i, t += 1000) {
            const int layer = up ? i : kLayers - 1 - i;
            const bool arrived = i == kLayers - 1;
            record.addReply(t, int(table.at(layer)),
                            quint8(arrived ? RunningState::Stopped
                                   : up    ? RunningState::Up
                                           : RunningState::Down));
        }
        for (int k = 0; k < 5; ++k, t += 1000)
            record.addReply(t, int(up ? table.last() : table.first()),
                            quint8(RunningState::Stopped));
    }
}

int pages(const QByteArray& pdf) {
    static const QRegularExpression page(QStringLiteral("/Type /Page\\b"));
    return int(QString::fromLatin1(pdf).count(page));
}

} // namespace

int BenchReport(const QStringList& args) {
    const int runs = qMax(1, args.value(0, QStringLiteral("5")).toInt());
    QTemporaryDir dir;
    BenchWindow w;
    const FloorTable table = ninetyLayers();
    SensorSession& s = *w->session;
    s.setFloorTable(table);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    s.state.lastUpload = ConfirmedUpload{table, now - 3 * 3600 * 1000, kLayers, kLayers};
    fillRuns(s.record, table, now);
    const ConfigurationReadBack readBack{true, SensorConfiguration{kLayers, 0, 0}, {}};
    const ReportContent content = w->reportContent(readBack);
    Say(QStringLiteral("report: %1 layers, %2 runs found in %3 record entries, verdict %4")
            .arg(kLayers)
            .arg(content.facts.runs.size())
            .arg(s.record.size())
            .arg(GradeText(content.verdict.grade)));

    std::vector<double> pdfMs, htmlMs;
    qint64 pdfBytes = 0, htmlBytes = 0;
    int pdfPages = 0;
    double first = 0;
    for (int run = 0; run <= runs; ++run) {
        const QString pdf = dir.filePath(QStringLiteral("r%1.pdf").arg(run));
        qint64 t0 = MonotonicNs();
        w->writeReport(pdf, readBack);
        const double ms = (MonotonicNs() - t0) / 1e6;
        // The first one also loads the fonts and the PDF writer.
        if (run == 0)
            first = ms;
        else
            pdfMs.push_back(ms);
        QFile file(pdf);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        pdfBytes = bytes.size();
        pdfPages = pages(bytes);

        const QString html = dir.filePath(QStringLiteral("r%1.html").arg(run));
        t0 = MonotonicNs();
        w->writeReport(html, readBack);
        htmlMs.push_back((MonotonicNs() - t0) / 1e6);
        htmlBytes = QFileInfo(html).size();
    }
    const double worst = qMax(first, Percentile(pdfMs, 100));
    Say(QStringLiteral("report: written as PDF after the configuration read: first %1 ms, then "
                       "median %2 ms, max %3 ms (goal < 2000 ms: %4)")
            .arg(Fixed(first, 0), Fixed(Median(pdfMs), 0), Fixed(Percentile(pdfMs, 100), 0),
                 worst < 2000 ? "met" : "MISSED"));
    Say(QStringLiteral("report: PDF %1 KB, %2 pages (goal < 1 MB: %3); as HTML %4 KB, written in "
                       "median %5 ms")
            .arg(Fixed(pdfBytes / 1024.0, 0))
            .arg(pdfPages)
            .arg(pdfBytes < 1024 * 1024 ? "met" : "MISSED")
            .arg(Fixed(htmlBytes / 1024.0, 0), Fixed(Median(htmlMs), 0)));

    // For context: from the command to the file, the configuration read on a virtual sensor at
    // 9600 baud included.
    VirtualSensor::Options o;
    o.floors = kLayers;
    o.carStill = true;
    VirtualSensor sensor(o);
    QString why;
    if (!sensor.start(&why) || !w.open(sensor.portName())) {
        Say(QStringLiteral("report: the virtual sensor did not open (%1)").arg(why));
        return 1;
    }
    std::vector<double> wholeMs;
    for (int run = 0; run < runs; ++run) {
        const QString pdf = dir.filePath(QStringLiteral("w%1.pdf").arg(run));
        const qint64 t0 = MonotonicNs();
        // What generateReport() does once the form and the file are answered.
        w->session->readConfigurationThen(
            [&](const ConfigurationReadBack& r) { w->writeReport(pdf, r); });
        SpinUntil([&] { return QFileInfo::exists(pdf); }, 10000);
        wholeMs.push_back((MonotonicNs() - t0) / 1e6);
    }
    Say(QStringLiteral("report: from the command to the file, the read included: median %1 ms, "
                       "max %2 ms")
            .arg(Fixed(Median(wholeMs), 0), Fixed(Percentile(wholeMs, 100), 0)));
    return w.boxes->shown == 0 ? 0 : 1;
}
