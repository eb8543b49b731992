// Renders the main window as it looks at start into a PNG, for the README.
#include "app/mainwindow.h"

#include <QApplication>
#include <QPixmap>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window.png");
    MainWindow form;
    form.show();
    QApplication::processEvents();
    return form.grab().save(path) ? 0 : 1;
}
