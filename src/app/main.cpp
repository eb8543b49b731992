#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/settings.h"
#include "app/startup.h"
#include "common/version.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void nameTheProgram() {
    QCoreApplication::setApplicationName(ToolName());
    QCoreApplication::setApplicationVersion(ToolVersion());
}

} // namespace

int main(int argc, char* argv[]) {
    CommandLine line;
    {
        // The line is read before the window system is touched, so that --help, --version and
        // a refused option answer where there is no display (over SSH, in a packaging script);
        // Qt's own window options are left to QApplication below.
        const QCoreApplication core(argc, argv);
        nameTheProgram();
        line = ParseCommandLine(WithoutQtWindowOptions(QCoreApplication::arguments()));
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
    }
    QApplication app(argc, argv);
    nameTheProgram();
    const std::unique_ptr<MainWindow> window = StartWindow(line, UserSettings());
    window->show();
    return QApplication::exec();
}
