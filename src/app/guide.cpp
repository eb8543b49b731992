/*
 * Finds the guide on disk, opens it through the desktop's file handler and ties F1 to that.
 * FindGuide tries its places in order and the first file found wins; failures leave as AppError
 * for the caller to show.
 */
#include "app/guide.h"

#include "common/errors.h"
#include "common/showntexts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>

namespace {

class GuideKey : public QObject {
  public:
    GuideKey(QObject* owner, std::function<void()> open) : QObject(owner), open_(std::move(open)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so F1 counts with or without it, while Shift+F1 or
        // Ctrl+F1 passes on untouched.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Taken here, the key goes no further: the guide opens once, not once per widget the
        // key would be passed up through.
        if (!key->isAutoRepeat()) open_();
        // Repeats are swallowed too, so holding F1 down opens the guide just once.
        return true;
    }

  private:
    std::function<void()> open_;
};

} // namespace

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
    // Reached only when no place held the file. Cleaning makes the message readable:
    // "/usr/bin/../share/doc" is shown as "/usr/share/doc".
    QStringList shown;
    for (const QString& place : places)
        shown << QDir::toNativeSeparators(QDir::cleanPath(place));
    throw AppError(Texts::GuideMissing.arg(shown.join(QStringLiteral("、"))));
}

void OpenGuide() {
    const QString path = FindGuide(QCoreApplication::applicationDirPath());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw AppError(Texts::GuideNotOpened.arg(QDir::toNativeSeparators(path)));
}

void InstallGuideKey(QObject* owner, std::function<void()> open) {
    // The filter is a child of `owner` and is deleted with it; Qt then takes it off the
    // application by itself.
    QCoreApplication::instance()->installEventFilter(new GuideKey(owner, std::move(open)));
}
