// A bare Qt Widgets window of the tool's size: what any Qt program pays to show a window.
#include "first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(966, 702);
    FirstPaint probe(&window);
    window.show();
    return QApplication::exec();
}
