#include "app/dialogs.h"

#include <QMessageBox>

namespace {

void show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

QString ApplicationTitle() {
    return QStringLiteral("floor-sensor-config");
}

void MessageBoxDialogs::prompt(const QString& text) {
    show(parent_, QMessageBox::NoIcon, QStringLiteral("提示"), text);
}

void MessageBoxDialogs::plain(const QString& text) {
    show(parent_, QMessageBox::NoIcon, ApplicationTitle(), text);
}

void MessageBoxDialogs::error(const QString& text) {
    show(parent_, QMessageBox::Critical, ApplicationTitle(), text);
}
