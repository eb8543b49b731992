// The tool's start, as its main() does it, with the first-paint probe attached.
#include "app/mainwindow.h"
#include "common/version.h"
#include "first_paint.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(ToolName());
    MainWindow mainWindow;
    FirstPaint probe(&mainWindow);
    mainWindow.show();
    return QApplication::exec();
}
