// The traffic log: one more line (logChunk, a 9-byte reply as 32 characters) when the log
// already holds a million, against the same append on an empty log; and resident memory per
// line, against a bare QPlainTextEdit holding the same lines.

#include "common.h"

#include "app/widgets/logview.h"

#include "app/trafficlog.h"

#include <QPlainTextEdit>

double PrefillLog(MainWindow& form, int lines);

namespace {

const QByteArray kReply = QByteArray::fromHex("01030400010005CA30");

struct AppendTimes {
    std::vector<double> call;  // the append itself, µs
    std::vector<double> after; // the layout and painting the event loop then does, µs
};

// `count` appends, each followed by the event processing the tool would do before the next
// reply arrives.
AppendTimes measureAppends(MainWindow& form, int count) {
    AppendTimes t;
    for (int i = 0; i < count; ++i) {
        const qint64 a = MonotonicNs();
        emit form.session->chunkReceived(kReply);
        const qint64 b = MonotonicNs();
        QCoreApplication::processEvents();
        const qint64 c = MonotonicNs();
        t.call.push_back((b - a) / 1e3);
        t.after.push_back((c - b) / 1e3);
    }
    return t;
}

// Resident bytes per line of a bare QPlainTextEdit set up like the log (size, font, wrapping,
// no undo), shown, and filled with the same line: what the widget itself costs.
double bareWidgetBytesPerLine(const QPlainTextEdit& like, int lines) {
    QPlainTextEdit bare;
    bare.resize(like.size());
    bare.setFont(like.font());
    bare.setLineWrapMode(like.lineWrapMode());
    bare.setUndoRedoEnabled(false);
    bare.show();
    QCoreApplication::processEvents();
    const QString line = LogLine(kReceivedPrefix, kReply);
    TrimHeap();
    const qint64 before = ResidentBytes();
    for (int i = 0; i < lines; ++i) {
        bare.appendPlainText(line);
        if (i % 1000 == 999) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    TrimHeap();
    return double(ResidentBytes() - before) / lines;
}

QString describe(const std::vector<double>& us) {
    return QStringLiteral("median %1 µs, p99 %2 µs, max %3 µs")
        .arg(Fixed(Median(us), 1), Fixed(Percentile(us, 99), 1), Fixed(Percentile(us, 100), 1));
}

} // namespace

int BenchLog(const QStringList& args) {
    const int lines = qMax(1, args.value(0, QStringLiteral("1000000")).toInt());
    const int appends = qMax(10, args.value(1, QStringLiteral("2000")).toInt());
    BenchWindow w;
    QCoreApplication::processEvents();
    QPlainTextEdit* log = w->logView;

    // The same appends on an empty log: the bound this run's long-log figures are compared to.
    const AppendTimes empty = measureAppends(*w.form, appends);
    log->clear();
    QCoreApplication::processEvents();

    TrimHeap();
    const qint64 rssBefore = ResidentBytes();
    const double fillSeconds = PrefillLog(*w.form, lines);
    TrimHeap();
    const qint64 rssAfter = ResidentBytes();
    const int blocks = log->document()->blockCount();
    const double perLine = double(rssAfter - rssBefore) / lines;

    const AppendTimes full = measureAppends(*w.form, appends);
    // Per line the cost is flat, so a fifth of the lines (at most 200,000) gives the reference.
    const int bareLines = qBound(1, lines / 5, 200000);
    const double barePerLine = bareWidgetBytesPerLine(*log, bareLines);

    Say(QStringLiteral("log: filled with %1 lines in %2 s (%3 µs per line)")
            .arg(blocks)
            .arg(Fixed(fillSeconds, 1))
            .arg(Fixed(fillSeconds * 1e6 / lines, 2)));
    Say(QStringLiteral("log: memory %1 B per line (RSS %2 MiB -> %3 MiB; the text itself is "
                       "%4 B as UTF-16)")
            .arg(Fixed(perLine, 0), Fixed(rssBefore / 1048576.0, 1), Fixed(rssAfter / 1048576.0, 1))
            .arg(LogLine(kReceivedPrefix, kReply).size() * 2));
    Say(QStringLiteral("log: a bare QPlainTextEdit with the same line: %1 B per line (%2 lines); "
                       "log/bare ratio %3")
            .arg(Fixed(barePerLine, 0))
            .arg(bareLines)
            .arg(Fixed(perLine / barePerLine, 2)));
    Say(QStringLiteral("log: append on an empty log:  %1").arg(describe(empty.call)));
    Say(QStringLiteral("log: append at %1 lines:  %2").arg(blocks).arg(describe(full.call)));
    Say(QStringLiteral("log:   then layout/paint, empty log: %1").arg(describe(empty.after)));
    Say(QStringLiteral("log:   then layout/paint, long log:  %1").arg(describe(full.after)));
    Say(QStringLiteral("log: long/empty ratio of one append: median %1, p99 %2; with layout/"
                       "paint: median %3, p99 %4")
            .arg(Fixed(Median(full.call) / Median(empty.call), 2),
                 Fixed(Percentile(full.call, 99) / Percentile(empty.call, 99), 2),
                 Fixed(Median(full.after) / Median(empty.after), 2),
                 Fixed(Percentile(full.after, 99) / Percentile(empty.after, 99), 2)));
    return 0;
}
