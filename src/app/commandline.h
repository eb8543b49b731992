#pragma once

// The program's command line: what a shortcut or a script may preselect.

#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine {
    enum class Outcome { Run, Help, Version, Refused };
    Outcome outcome = Outcome::Run;
    // What to print (the help on standard output; the version; the reason and the usage on
    // standard error).
    QString text;
    bool resetSettings = false;
    std::optional<QString> port;
    std::optional<QString> baudRate;
};

// Reads the arguments as QApplication leaves them (Qt's own options already taken out).
CommandLine ParseCommandLine(const QStringList& arguments);

// The arguments without the options that QApplication takes for itself (-platform, -style,
// -qwindowgeometry …, with their values), so that the line can be read before the window
// system is touched.
QStringList WithoutQtWindowOptions(const QStringList& arguments);
