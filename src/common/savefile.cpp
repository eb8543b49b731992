#include "common/savefile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// Qt tells only that opening or writing failed; what the technician can change is found by
// looking at the path.
QString reasonFor(const QString& path, const QSaveFile& file) {
    const QFileInfo info(path);
    const QFileInfo dir(info.absolutePath());
    if (info.isDir()) return QStringLiteral("“%1”是文件夹，不能作为文件保存").arg(path);
    if (!dir.exists()) return QStringLiteral("文件夹“%1”不存在").arg(dir.filePath());
    if (!dir.isDir()) return QStringLiteral("“%1”不是文件夹").arg(dir.filePath());
    if (info.exists() && !info.isWritable()) return QStringLiteral("文件“%1”是只读的").arg(path);
    if (!info.exists() && !dir.isWritable())
        return QStringLiteral("没有在文件夹“%1”中写文件的权限").arg(dir.filePath());
    if (file.error() == QFileDevice::WriteError)
        return QStringLiteral("写入“%1”时出错，磁盘可能已满（%2）").arg(path, file.errorString());
    return QStringLiteral("无法保存“%1”（%2）").arg(path, file.errorString());
}

} // namespace

QString SaveWholeFile(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return QStringLiteral("没有文件名");
    QSaveFile file(path);
    // A file that may be written in a folder that may not (a shared folder's file) is written
    // in place instead of through a temporary file beside it.
    file.setDirectWriteFallback(true);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    const QString reason = reasonFor(path, file);
    file.cancelWriting();
    return reason;
}
