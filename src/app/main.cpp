#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("floor-sensor-config"));
    MainWindow mainWindow;
    mainWindow.show();
    return QApplication::exec();
}
