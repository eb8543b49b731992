#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("floor-sensor-config"));
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
