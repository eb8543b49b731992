// The tool's start, as its main() does it, with the first-paint probe attached.
#include "app/mainwindow.h"
#include "first_paint.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("floor-sensor-config"));
    TForm1 Form1;
    FirstPaint probe(&Form1);
    Form1.show();
    return QApplication::exec();
}
