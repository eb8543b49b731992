// floor-sensor-sim: a virtual floor sensor on a pseudo-terminal, so that floor-sensor-config can
// be tried and tested without hardware. It prints "<port name> <terminal path>" on one line once
// the port is ready, and withdraws the port when it ends (Ctrl+C, SIGTERM, --hangup-after).

#include "virtual_sensor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// Turns the command line into checked VirtualSensor::Options, then runs one sensor in the Qt event
// loop until a signal or a hang-up quits it. The value helpers end the process through fail() on
// bad input, so main goes on only with values in range. A signal travels from onSignal through
// signalPipe (read end 0, write end 1) to a notifier in the event loop, which calls quit(), so
// sensor.stop() runs in ordinary code. Log lines and errors go to stderr, leaving stdout to the
// ready line.
int signalPipe[2] = {-1, -1};

// The write end does not block, so with the pipe full the byte is dropped instead of hanging the
// process. Nothing is lost by that, as the bytes still unread already wake the loop.
void onSignal(int number) {
    const char byte = char(number);
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool installSignalHandlers() {
    // The pipe must exist before the first sigaction, as the handler writes to it at once.
    // O_NONBLOCK is also what ends the draining loop in main; without it the read would block once
    // the pipe is empty.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls the kernel can resume carry on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // SIGHUP is caught too, so closing the terminal takes the same orderly way out as Ctrl+C.
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0 &&
           sigaction(SIGHUP, &action, nullptr) == 0;
}

QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void log(const QString& text) {
    QTextStream err(stderr);
    err << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) << text
        << Qt::endl;
}

// std::exit does not destroy main's local objects or reach sensor.stop(), so call this only while
// no sensor is running. The last call in main is for a start that failed.
[[noreturn]] void fail(const QString& text) {
    QTextStream(stderr) << "floor-sensor-sim: " << text << Qt::endl;
    std::exit(2);
}

// Both limits are inclusive. A parser default passes through the same check, but an option that
// has none and was not given yields empty text, which fails; callers test isSet() first for those.
int intValue(const QCommandLineParser& parser, const QString& name, int low, int high) {
    bool ok = false;
    const QString text = parser.value(name);
    // Base 0 goes by the prefix: "0x10" is 16 and "010" is octal 8. Text beyond the range of int
    // clears ok.
    const int value = text.toInt(&ok, 0);
    if (!ok || value < low || value > high)
        fail(QStringLiteral("--%1 takes a whole number in %2..%3, not '%4'")
                 .arg(name)
                 .arg(low)
                 .arg(high)
                 .arg(text));
    return value;
}

// Fractions are taken, so "0.5" is half a second.
double secondsValue(const QCommandLineParser& parser, const QString& name) {
    bool ok = false;
    const QString text = parser.value(name);
    const double value = text.toDouble(&ok);
    if (!ok || value < 0) fail(QStringLiteral("--%1 takes seconds, not '%2'").arg(name, text));
    return value;
}

// The position in the list is the layer: "-2,-1,1" puts floor -2 at layer 0 and floor 1 at layer
// 2. An empty part, as in "1,,2" or after a trailing comma, is refused.
QList<qint16> tableValue(const QString& text) {
    QList<qint16> table;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int floor = part.trimmed().toInt(&ok);
        // The range is checked before the cast to qint16, where 40000 would otherwise turn into
        // -25536.
        if (!ok || floor < -32768 || floor > 32767)
            fail(QStringLiteral("--table: '%1' is not a floor number").arg(part.trimmed()));
        table.append(qint16(floor));
    }
    if (table.size() > VirtualSensor::kLayers) fail(QStringLiteral("--table: at most 90 layers"));
    return table;
}

// Layers count from 0. Order and repeats are kept as given, which matters for --car-targets, where
// the list is a sequence of trips.
QList<int> layersValue(const QCommandLineParser& parser, const QString& name) {
    QList<int> layers;
    for (const QString& part : parser.value(name).split(QLatin1Char(','))) {
        bool ok = false;
        const int layer = part.trimmed().toInt(&ok);
        if (!ok || layer < 0 || layer >= VirtualSensor::kLayers)
            fail(QStringLiteral("--%1: '%2' is not a layer 0..89").arg(name, part.trimmed()));
        layers.append(layer);
    }
    return layers;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("floor-sensor-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A virtual floor sensor (MODBUS RTU slave) on a pseudo-terminal.\n"
                       "The port appears to floor-sensor-config under its name."));
    parser.addHelpOption();
    const auto opt = [&parser](const QString& name, const QString& help,
                               const QString& valueName = {}, const QString& def = {}) {
        // An option with an empty value name is a plain flag, so --fast takes no argument while
        // --name does.
        parser.addOption(QCommandLineOption(name, help, valueName, def));
    };
    opt("name", "Port name (default SIM1).", "name", "SIM1");
    opt("address", "Device address 1..247 (default 1).", "n", "1");
    // No parser default here, nor for --baud and --floors: main leaves the field of Options alone
    // unless the option was given or, for floors, a table sets it.
    opt("baud-index", "Baud-rate index 0..7 = 1200..115200 (default 3 = 9600).", "n");
    opt("baud", "Line rate in bit/s, instead of --baud-index.", "rate");
    opt("floors", "Total floors 1..90 (default 22, or the length of --table).", "n");
    opt("mode", "Detection mode 0..1 (default 0).", "n", "0");
    opt("type", "Sensor type 0..1 (default 0).", "n", "0");
    opt("table", "Displayed floor of each layer, e.g. \"-2,-1,1,2,3\"; later layers continue.",
        "list");
    opt("turnaround", "Milliseconds between request and reply (default 5).", "ms", "5");
    opt("fast", "Write replies at once instead of at the line's byte rate.");
    opt("car-layer", "Layer the car starts at (default 0).", "n", "0");
    opt("car-still", "The car stays stopped at --car-layer.");
    opt("travel-ms", "Travel time per layer (default 1500).", "ms", "1500");
    opt("stop-ms", "Standing time at a target (default 4000).", "ms", "4000");
    opt("car-targets", "Layers the car travels to in turn, e.g. \"5,0\" (default: at random).",
        "list");
    opt("skip-layers",
        "Layers whose floor the sensor never shows, e.g. \"3\": it keeps showing "
        "the floor it came from, as a sensor that misses a count.",
        "list");
    opt("standing",
        "Running state shown while the car stands at a target: stopped (default), "
        "next (the next trip's direction) or last (the direction it came with).",
        "state", "stopped");
    opt("seed", "Seed for the car's targets and the noise (default: random).", "n", "0");
    opt("drop-every", "Withhold every n-th reply.", "n", "0");
    opt("corrupt-crc", "Corrupt the CRC of every n-th reply.", "n", "0");
    opt("pause-inside", "Pause inside every n-th reply, after its third byte.", "n", "0");
    opt("pause-ms", "Length of that pause (default 350).", "ms", "350");
    opt("noise", "Send a few random bytes every so many seconds.", "seconds", "0");
    opt("hangup-after", "Hang the line up after so many seconds and exit.", "seconds", "0");
    opt("echo", "Send every request straight back before its reply, as an echoing adapter.");
    opt("refuse", "Refuse writes to these registers with an exception reply, e.g. \"0x01,0x25\".",
        "list");
    opt("refusal-code", "Exception code of those refusals (default 4, device failure).", "n", "4");
    opt("junk-behind", "Send so many random bytes right behind every reply.", "n", "0");
    opt("lead-bytes", "Send these bytes right in front of every reply, e.g. \"00\" or \"FF\".",
        "hex", "");
    opt("verbose", "Log every frame on stderr.");
    // Prints the help or a parse error and exits by itself, so the code below sees only known
    // options.
    parser.process(app);

    VirtualSensor::Options o;
    o.name = parser.value("name");
    o.address = quint8(intValue(parser, "address", 1, 247));
    // Both options set o.baudIndex, so one would silently override the other.
    if (parser.isSet("baud-index") && parser.isSet("baud"))
        fail(QStringLiteral("give --baud-index or --baud, not both"));
    if (parser.isSet("baud-index")) o.baudIndex = intValue(parser, "baud-index", 0, 7);
    if (parser.isSet("baud")) {
        // The range only bounds the number; indexOfRate decides whether the rate exists, with a
        // negative index for no.
        o.baudIndex = VirtualSensor::indexOfRate(intValue(parser, "baud", 1, 1'000'000));
        if (o.baudIndex < 0)
            fail(QStringLiteral("--baud: the sensor runs at 1200, 2400, 4800, 9600, 19200, "
                                "38400, 57600 or 115200"));
    }
    // The table is read before the floors because its length is their fallback: "-2,-1,1,2,3"
    // alone gives 5 floors, while an explicit --floors wins.
    if (parser.isSet("table")) o.table = tableValue(parser.value("table"));
    if (parser.isSet("floors"))
        o.floors = intValue(parser, "floors", 1, VirtualSensor::kLayers);
    else if (!o.table.isEmpty())
        o.floors = int(o.table.size());
    o.mode = intValue(parser, "mode", 0, 1);
    o.type = intValue(parser, "type", 0, 1);
    o.turnaroundMs = intValue(parser, "turnaround", 0, 10'000);
    o.fast = parser.isSet("fast");
    // Needs o.floors settled above: with 6 floors the highest layer accepted is 5.
    o.carLayer = intValue(parser, "car-layer", 0, o.floors - 1);
    o.carStill = parser.isSet("car-still");
    o.travelMs = intValue(parser, "travel-ms", 1, 3'600'000);
    o.stopMs = intValue(parser, "stop-ms", 1, 3'600'000);
    if (parser.isSet("car-targets")) o.carTargets = layersValue(parser, "car-targets");
    if (parser.isSet("skip-layers")) o.skippedLayers = layersValue(parser, "skip-layers");
    const QString standing = parser.value("standing");
    if (standing == QLatin1String("next"))
        o.standing = VirtualSensor::Options::Standing::NextTrip;
    else if (standing == QLatin1String("last"))
        o.standing = VirtualSensor::Options::Standing::LastTrip;
    else if (standing != QLatin1String("stopped"))
        fail(QStringLiteral("--standing takes stopped, next or last, not '%1'").arg(standing));
    // intValue works in int, so the seed ends at 2147483647 although the field is a quint32.
    o.seed = quint32(intValue(parser, "seed", 0, std::numeric_limits<int>::max()));
    o.dropEvery = intValue(parser, "drop-every", 0, 1'000'000);
    o.corruptEvery = intValue(parser, "corrupt-crc", 0, 1'000'000);
    o.pauseEvery = intValue(parser, "pause-inside", 0, 1'000'000);
    o.pauseMs = intValue(parser, "pause-ms", 0, 60'000);
    o.noiseSeconds = secondsValue(parser, "noise");
    o.hangupAfterSeconds = secondsValue(parser, "hangup-after");
    o.echo = parser.isSet("echo");
    if (parser.isSet("refuse")) {
        for (const QString& part : parser.value("refuse").split(QLatin1Char(','))) {
            bool ok = false;
            // Base 0 again, so "0x25" and "37" name the same register.
            const int reg = part.trimmed().toInt(&ok, 0);
            if (!ok || reg < 0 || reg > 0xFFFF)
                fail(QStringLiteral("--refuse: '%1' is not a register").arg(part.trimmed()));
            o.refusedRegisters.append(quint16(reg));
        }
    }
    o.refusalCode = quint8(intValue(parser, "refusal-code", 1, 255));
    o.junkBehind = intValue(parser, "junk-behind", 0, 64);
    if (parser.isSet("lead-bytes")) {
        const QString text = parser.value("lead-bytes").remove(QLatin1Char(' '));
        o.leadBytes = QByteArray::fromHex(text.toLatin1());
        // fromHex skips characters that are not hex digits instead of failing, so the bytes are
        // turned back into text and compared. "0x01" decodes to 00 01, which reads "0001" and is
        // refused.
        if (o.leadBytes.isEmpty() || o.leadBytes.size() > 16 || text.size() % 2 != 0 ||
            o.leadBytes.toHex().compare(text.toLatin1(), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("--lead-bytes: '%1' is not 1 to 16 bytes of hex")
                     .arg(parser.value("lead-bytes")));
    }

    // Installed before the sensor starts: a signal arriving during start-up waits in the pipe and
    // ends the run once the loop is entered.
    if (!installSignalHandlers()) fail(QStringLiteral("cannot install signal handlers"));
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        // Empties the pipe, since the notifier would fire again for bytes left behind. Their
        // values are not used, as each of the three signals means quit.
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        app.quit();
    });

    VirtualSensor sensor(o);
    // Connected before start(), as are the log lines below, so that no early signal of the sensor
    // is missed.
    QObject::connect(&sensor, &VirtualSensor::hungUp, &app, [&app] {
        log(QStringLiteral("line hung up"));
        app.quit();
    });
    if (parser.isSet("verbose")) {
        QObject::connect(&sensor, &VirtualSensor::requestReceived, &app,
                         [](const QByteArray& f) { log(QStringLiteral("<- ") + hex(f)); });
        QObject::connect(&sensor, &VirtualSensor::replySent, &app,
                         [](const QByteArray& f) { log(QStringLiteral("-> ") + hex(f)); });
        QObject::connect(&sensor, &VirtualSensor::replyDropped, &app, [](const QByteArray& f) {
            log(QStringLiteral("-x ") + hex(f) + QStringLiteral(" (dropped)"));
        });
        QObject::connect(&sensor, &VirtualSensor::noiseSent, &app, [](const QByteArray& f) {
            log(QStringLiteral("~~ ") + hex(f) + QStringLiteral(" (noise)"));
        });
        QObject::connect(&sensor, &VirtualSensor::collision, &app, [](const QByteArray& f) {
            log(QStringLiteral("!! ") + hex(f) +
                QStringLiteral(" (collision: request while a reply is going out)"));
        });
    }

    QString error;
    if (!sensor.start(&error)) fail(error);
    {
        // Printed only after start() succeeded, and flushed by Qt::endl, so a script reading
        // through a pipe gets the line at once and can open the port.
        QTextStream out(stdout);
        out << sensor.portName() << ' ' << sensor.slavePath() << Qt::endl;
    }
    if (parser.isSet("verbose"))
        log(QStringLiteral("address %1, %2 bit/s, link %3")
                .arg(sensor.address())
                .arg(sensor.baudRate())
                .arg(sensor.linkPath()));

    // quit() makes exec() return 0, so a signal and a hang-up both end with exit code 0, against 2
    // from fail().
    const int result = app.exec();
    sensor.stop();
    return result;
}
