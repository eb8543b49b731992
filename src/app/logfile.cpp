/*
 * Turns the traffic log into text under a header and writes it as a UTF-8 file. The text is built
 * with bare "\n"; the platform's line ending comes in only on saving.
 */
#include "app/logfile.h"

#include "common/savefile.h"
#include "common/showntexts.h"
#include "common/version.h"

namespace {
const QString kSavedAtFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kLoggedAtFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
} // namespace

QString SavedLogText(const LogHeader& header, const QList<TrafficLog::Line>& lines) {
    QStringList text = {
        Texts::LogFileTitle.arg(ToolName(), ToolVersion()),
        Texts::LogFileSavedAt.arg(header.savedAt.toString(kSavedAtFormat)),
        Texts::LogFilePort.arg(header.port),
        Texts::LogFileRate.arg(header.rate),
        Texts::LogFileAddress.arg(header.address),
        QString(),
    };
    for (const TrafficLog::Line& line : lines)
        text << line.at.toString(kLoggedAtFormat) + QLatin1Char(' ') + line.text();
    return text.join(QLatin1Char('\n'));
}

QString SaveLogText(const QString& path, const QString& text) {
#ifdef Q_OS_WIN
    const QString lineEnd = QStringLiteral("\r\n");
#else
    const QString lineEnd = QStringLiteral("\n");
#endif
    QString lines = text;
    lines.replace(QLatin1Char('\n'), lineEnd);
    // The last line gets its ending here: "a\nb" becomes "a\r\nb\r\n" on Windows, while an empty
    // text stays an empty file.
    if (!text.isEmpty()) lines += lineEnd;
    return SaveWholeFile(path, lines.toUtf8());
}
