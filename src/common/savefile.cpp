#include "common/savefile.h"

#include "common/showntexts.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// Qt tells only that opening or writing failed; what the technician can change is found by
// looking at the path.
QString reasonFor(const QString& path, const QSaveFile& file) {
    const QFileInfo info(path);
    const QFileInfo dir(info.absolutePath());
    if (info.isDir()) return Texts::SaveFolder.arg(path);
    if (!dir.exists()) return Texts::SaveNoFolder.arg(dir.filePath());
    if (!dir.isDir()) return Texts::SaveNotFolder.arg(dir.filePath());
    if (info.exists() && !info.isWritable()) return Texts::SaveReadOnly.arg(path);
    if (!info.exists() && !dir.isWritable()) return Texts::SaveDenied.arg(dir.filePath());
    if (file.error() == QFileDevice::WriteError)
        return Texts::SaveDiskFull.arg(path, file.errorString());
    return Texts::SaveFailed.arg(path, file.errorString());
}

} // namespace

QString SaveWholeFile(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return Texts::SaveNoName;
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
