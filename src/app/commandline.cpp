/*
 * Turns a program's argument list into a filled-in result, in two steps that share only constant
 * lists. One function filters out the window-system options that Qt takes, with their values; the
 * other parses a list against the program's own options and would refuse those Qt options as
 * unknown, so the filter has to come first. Parsing neither prints nor exits: each ending is an
 * outcome with its text, or the settings asked for.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// The options of QGuiApplication and QApplication (and of the X11 platform), as Qt documents
// them: those followed by a value, those that stand alone, and those that carry theirs
// behind "=". Qt takes each with one dash or two.
const QStringList kQtOptionsWithValue = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("geometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("icon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("title"),
    QStringLiteral("session"),
    QStringLiteral("display"),
    QStringLiteral("name"),
    QStringLiteral("visual"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
};
const QStringList kQtFlags = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("sync"),
    QStringLiteral("nograb"),  QStringLiteral("dograb"),      QStringLiteral("testability"),
};
// `style` and `stylesheet` stand in the list of options with a value too, since both `-style
// fusion` and `-style=fusion` must go.
const QStringList kQtOptionsWithEquals = {
    QStringLiteral("style"),   QStringLiteral("stylesheet"), QStringLiteral("qmljsdebugger"),
    QStringLiteral("dialogs"), QStringLiteral("fontengine"),
};

} // namespace

QStringList WithoutQtWindowOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The program's own name, a value, or one of our own "--" options.
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            kept << argument;
            continue;
        }
        // One dash or two are cut, so `-style` and `--style` both become `style` for the lookups.
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // Only the part before "=" is looked up: `--style=fusion` goes, while `--port=COM3` gives
        // `port`, is in no list and stays.
        if (equals > 0 && kQtOptionsWithEquals.contains(name.left(equals))) continue;
        if (kQtFlags.contains(name)) continue;
        // Qt takes the option's value with it, and the option alone where none follows.
        if (kQtOptionsWithValue.contains(name)) {
            // Steps over the value whatever it looks like, even with a leading dash. With the
            // option last, the index just runs past the end and the loop stops.
            ++i;
            continue;
        }
        // Unknown options stay, so that the parser can report a mistyped one.
        kept << argument;
    }
    return kept;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sets up and watches a MODBUS RTU elevator floor sensor over a serial "
                       "line.\nThe port, the rate, the fields, the last folders and the "
                       "window's position are remembered between runs."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption reset(
        QStringLiteral("reset-settings"),
        QStringLiteral("Start from the defaults and forget the remembered settings."));
    const QCommandLineOption port(QStringList{QStringLiteral("port")},
                                  QStringLiteral("Preselect the serial port NAME (e.g. ttyUSB0, "
                                                 "COM3), where the port list offers it."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption baud(QStringList{QStringLiteral("baud")},
                                  QStringLiteral("Preselect the baud rate RATE (e.g. 9600)."),
                                  QStringLiteral("RATE"));
    parser.addOptions({reset, port, baud});

    CommandLine line;
    // The help text lists the options registered so far, so this may run only after they are
    // added.
    const auto refuse = [&](const QString& reason) {
        line.outcome = CommandLine::Outcome::Refused;
        line.text = QCoreApplication::applicationName() + QStringLiteral(": ") + reason +
                    QStringLiteral("\n\n") + parser.helpText();
        return line;
    };
    // `parse` reports errors by its return value, where `process` would print and end the program
    // itself; help and version therefore need handling below.
    if (!parser.parse(arguments)) return refuse(parser.errorText());
    // Checked before help and version, so a stray word is refused even beside `--help`.
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        line.outcome = CommandLine::Outcome::Help;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.outcome = CommandLine::Outcome::Version;
        line.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                    QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return line;
    }
    line.resetSettings = parser.isSet(reset);
    if (parser.isSet(port)) {
        const QString name = parser.value(port).trimmed();
        // Catches `--port=` and a name of blanks, which the parser accepts as a value.
        if (name.isEmpty()) return refuse(QStringLiteral("--port needs a port name."));
        line.port = name;
    }
    if (parser.isSet(baud)) {
        const QString rate = parser.value(baud).trimmed();
        bool ok = false;
        const int value = rate.toInt(&ok);
        if (!ok || value <= 0)
            return refuse(
                QStringLiteral("--baud: '%1' is no baud rate (a whole number above 0, e.g. 9600).")
                    .arg(parser.value(baud)));
        // Written back from the number, so `09600` is stored as `9600`; text too large for an int
        // has already failed the conversion.
        line.baudRate = QString::number(value);
    }
    return line;
}
