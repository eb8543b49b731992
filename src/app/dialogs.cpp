#include "app/dialogs.h"

#include <QFileDialog>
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

QString MessageBoxDialogs::saveFileName(const QString& title, const QString& filter,
                                        const QString& suggested) {
    return QFileDialog::getSaveFileName(parent_, title, suggested, filter);
}

QString MessageBoxDialogs::openFileName(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, title, QString(), filter);
}
