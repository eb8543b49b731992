#include "app/guide.h"

#include "common/errors.h"
#include "common/showntexts.h"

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
    throw AppError(Texts::GuideMissing.arg(shown.join(QStringLiteral("、"))));
}

void OpenGuide() {
    const QString path = FindGuide(QCoreApplication::applicationDirPath());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw AppError(Texts::GuideNotOpened.arg(QDir::toNativeSeparators(path)));
}
