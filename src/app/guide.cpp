#include "app/guide.h"

#include "common/errors.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString FindGuide(const QString& programDir) {
    const QDir dir(programDir);
    const QString name = QLatin1String(kGuideFileName);
    const QStringList places = {
        dir.filePath(name),
        dir.filePath(QStringLiteral("../share/doc/floor-sensor-config/") + name),
    };
    for (const QString& place : places) {
        const QFileInfo info(place);
        if (info.isFile()) return info.canonicalFilePath();
    }
    QStringList shown;
    for (const QString& place : places) shown << QDir::toNativeSeparators(QDir::cleanPath(place));
    throw AppError(QStringLiteral("找不到使用说明（%1）").arg(shown.join(QStringLiteral("、"))));
}

void OpenGuide() {
    const QString path = FindGuide(QCoreApplication::applicationDirPath());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw AppError(QStringLiteral("无法打开使用说明 %1").arg(QDir::toNativeSeparators(path)));
}
