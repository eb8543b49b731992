#include "app/trafficlog.h"

#include "app/form.h"
#include "app/widgets/logview.h"

#include <QPlainTextEdit>

QString LogLine(const QString& prefix, const QByteArray& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString line;
    line.reserve(prefix.size() + bytes.size() * 3);
    line += prefix;
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        line += QLatin1Char(kDigits[b >> 4]);
        line += QLatin1Char(kDigits[b & 0x0F]);
        line += QLatin1Char(' ');
    }
    return line;
}

namespace {
void append(Form& f, const QString& prefix, const QByteArray& bytes) {
    const QString line = LogLine(prefix, bytes);
    // The window's log repaints only the line it adds; a plain edit repaints more.
    if (auto* log = qobject_cast<LogView*>(f.logView))
        log->appendLine(line);
    else
        f.logView->appendPlainText(line);
}
} // namespace

void logRequest(Form& f, const QByteArray& bytes) {
    append(f, kSentPrefix, bytes);
}
void logFrame(Form& f, const QByteArray& bytes) {
    append(f, kSentPrefix, bytes);
}
void logChunk(Form& f, const QByteArray& bytes) {
    append(f, kReceivedPrefix, bytes);
}
void clearLog(Form& f) {
    f.logView->clear();
}
