#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/settings.h"
#include "app/startup.h"

#include <QApplication>
#include <cstdio>

namespace {
void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("floor-sensor-config"));
    QApplication::setApplicationVersion(QStringLiteral(FSC_VERSION));

    // Qt's own options (-platform, -style …) are taken out by QApplication above.
    const CommandLine line = ParseCommandLine(QApplication::arguments());
    switch (line.outcome) {
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Version:
        print(stdout, line.text);
        return 0;
    case CommandLine::Outcome::Refused:
        print(stderr, line.text);
        return 2;
    case CommandLine::Outcome::Run:
        break;
    }
    const std::unique_ptr<MainWindow> window = StartWindow(line, UserSettings());
    window->show();
    return QApplication::exec();
}
