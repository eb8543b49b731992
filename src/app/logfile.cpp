#include "app/logfile.h"

#include "common/savefile.h"

QString SaveLogText(const QString& path, const QString& text) {
#ifdef Q_OS_WIN
    const QString lineEnd = QStringLiteral("\r\n");
#else
    const QString lineEnd = QStringLiteral("\n");
#endif
    QString lines = text;
    lines.replace(QLatin1Char('\n'), lineEnd);
    if (!text.isEmpty()) lines += lineEnd;
    return SaveWholeFile(path, lines.toUtf8());
}
