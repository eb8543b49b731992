// The technician's set-up kept between runs, and the command line: a restart shows every kept
// field, a damaged value falls back alone, an unwritable place costs only the memory, and the
// options and their refusals as the program itself answers them.
#include "fixture.h"

#include "app/commandline.h"
#include "app/settings.h"
#include "app/startup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every kept field of a window as text, under a name of its own.
QMap<QString, QString> keptFields(MainWindow& w) {
    return {
        {"port", w.portCombo->currentText()},
        {"rate", w.baudCombo->currentText()},
        {"address", w.addressEdit->text()},
        {"newAddress", w.newAddressEdit->text()},
        {"newRate", QString::number(w.newBaudCombo->currentIndex())},
        {"sensorType", QString::number(w.sensorTypeCombo->currentIndex())},
        {"detectionMode", QString::number(w.detectionModeCombo->currentIndex())},
        {"lowest", w.lowestFloorEdit->text()},
        {"highest", w.highestFloorEdit->text()},
        {"total", w.totalFloorsEdit->text()},
        {"floorZero", w.floorZeroCheck->isChecked() ? "on" : "off"},
        {"tableFolder", w.floorTableFolder},
        {"logFolder", w.logFolder},
        {"runFolder", w.runFolder},
        {"runPollMs", QString::number(w.runPollMs)},
        {"reportFolder", w.reportFolder},
        {"reportSite", w.reportFields.site},
        {"reportLift", w.reportFields.lift},
        {"reportTechnician", w.reportFields.technician},
    };
}

// Collects the warnings a piece of code writes to standard error.
class Warnings {
  public:
    Warnings() {
        current_ = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg) current_->lines.append(text);
            });
    }
    ~Warnings() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines;

  private:
    static inline Warnings* current_ = nullptr;
    QtMessageHandler previous_;
};

QString program() {
    return QStringLiteral(FSC_PROGRAM);
}

// The program's environment as over SSH or in a packaging script: no display and no Qt
// platform named, and never the user's settings.
QProcessEnvironment withoutDisplay(const QString& configHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

// Runs the program to its end; false if it did not end by itself.
bool run(QProcess& p, const QStringList& arguments, const QString& configHome) {
    p.setProcessEnvironment(withoutDisplay(configHome));
    p.start(program(), arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit;
}

} // namespace

class TestSetup : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void restartKeepsEveryField();
    void savedWhenACommandIsSent();
    void fileDialogsStartInTheLastFolder_data();
    void reportFormKeptAtOnce();
    void fileDialogsStartInTheLastFolder();
    void damagedValueFallsBackAlone_data();
    void damagedValueFallsBackAlone();
    void garbageFile();
    void unwritablePlace();
    void commandLineSetsPortAndRate();
    void resetSettingsForgets();
    void programAnswers_data();
    void programAnswers();
    void programRefuses_data();
    void programRefuses();
    void qtWindowOptions_data();
    void qtWindowOptions();

  private:
    std::unique_ptr<QSettings> settingsFile() const {
        return std::make_unique<QSettings>(settingsPath_, QSettings::IniFormat);
    }
    // A window whose every kept field differs from the start values, closed: so kept.
    void keepChangedSetUp();

    std::unique_ptr<PrivateRuntimeDir> runtime_;
    std::unique_ptr<PtyPeer> firstPort_, secondPort_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString settingsPath_;
    QMap<QString, QString> changed_;
    QMap<QString, QString> startValues_;
};

void TestSetup::init() {
    runtime_ = std::make_unique<PrivateRuntimeDir>();
    // Two listed ports, so that the kept one is not the list's first.
    firstPort_ = std::make_unique<PtyPeer>(QStringLiteral("PEER1"));
    secondPort_ = std::make_unique<PtyPeer>(QStringLiteral("PEER2"));
    dir_ = std::make_unique<QTemporaryDir>();
    settingsPath_ = dir_->filePath(QStringLiteral("settings.ini"));
    QDir(dir_->path()).mkpath(QStringLiteral("tables"));
    QDir(dir_->path()).mkpath(QStringLiteral("logs"));
    QDir(dir_->path()).mkpath(QStringLiteral("runs"));
    QDir(dir_->path()).mkpath(QStringLiteral("reports"));
    TestWindow fresh;
    startValues_ = keptFields(*fresh);
}

void TestSetup::keepChangedSetUp() {
    TestWindow w;
    RememberedSetup setup(*w, settingsFile());
    w->portCombo->setCurrentIndex(w->portCombo->findText(QStringLiteral("PEER2")));
    w->baudCombo->setEditText(QStringLiteral("19200"));
    w->addressEdit->setText(QStringLiteral("0A"));
    w->newAddressEdit->setText(QStringLiteral("05"));
    w->newBaudCombo->setCurrentIndex(5);
    w->sensorTypeCombo->setCurrentIndex(1);
    w->detectionModeCombo->setCurrentIndex(1);
    w->lowestFloorEdit->setText(QStringLiteral("-3"));
    w->highestFloorEdit->setText(QStringLiteral("15"));
    w->totalFloorsEdit->setText(QStringLiteral("18"));
    w->floorZeroCheck->setChecked(true);
    w->floorTableFolder = dir_->filePath(QStringLiteral("tables"));
    w->logFolder = dir_->filePath(QStringLiteral("logs"));
    w->runFolder = dir_->filePath(QStringLiteral("runs"));
    w->runPollMs = 200;
    w->reportFolder = dir_->filePath(QStringLiteral("reports"));
    w->reportFields = {QStringLiteral("东湖花园 2 期"), QStringLiteral("3 号梯"),
                       QStringLiteral("王工")};
    w->setGeometry(QRect(QPoint(40, 50), MainWindow::kDesignedGeometry.size()));
    changed_ = keptFields(*w);
    w->show();
    w->close();
}

void TestSetup::restartKeepsEveryField() {
    keepChangedSetUp();
    for (auto it = changed_.begin(); it != changed_.end(); ++it)
        QVERIFY2(it.value() != startValues_.value(it.key()), qPrintable(it.key()));
    QCOMPARE(changed_.value("port"), QStringLiteral("PEER2"));

    TestWindow w;
    RememberedSetup setup(*w, settingsFile());
    setup.restore();
    QCOMPARE(keptFields(*w), changed_);
    QCOMPARE(setup.position(), std::optional<QPoint>(QPoint(40, 50)));
    // The port list's first focus, when the window is shown, leaves the kept port chosen.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTRY_VERIFY(w->portCombo->hasFocus());
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("PEER2"));
    // Nothing of the sensor's state is kept.
    QCOMPARE(w->sentCountEdit->text(), QStringLiteral("0"));
    QVERIFY(w->session->state.floors.isEmpty());
    QVERIFY(!w->session->port().isOpen());
}

// The report's form is kept as soon as it is answered, for the next report.
void TestSetup::reportFormKeptAtOnce() {
    TestWindow w;
    RememberedSetup setup(*w, settingsFile());
    w->reportFields = {QStringLiteral("西站"), QStringLiteral("7"), QStringLiteral("赵工")};
    w->generateReport(); // the form taken as it stands; the file dialog cancelled
    QCOMPARE(settingsFile()->value("report/site").toString(), QStringLiteral("西站"));
    QCOMPARE(settingsFile()->value("report/technician").toString(), QStringLiteral("赵工"));
}

// A killed tool loses at most the edits after the last command.
void TestSetup::savedWhenACommandIsSent() {
    TestWindow w;
    RememberedSetup setup(*w, settingsFile());
    w->lowestFloorEdit->setText(QStringLiteral("-5"));
    w->pollOnceButton->click(); // port closed: counted and logged, and the set-up saved
    QCOMPARE(settingsFile()->value("floors/lowest").toString(), QStringLiteral("-5"));
    QVERIFY(w.boxes.isEmpty());
}

// Each kind of file has its folder: a file dialog starts in the folder last used for that kind.
// Before one, it starts in the user's documents folder (the home folder where there is none),
// never in the working folder, which on Windows is the program's own.
void TestSetup::fileDialogsStartInTheLastFolder_data() {
    QTest::addColumn<bool>("withDocuments");
    QTest::newRow("documents folder") << true;
    QTest::newRow("no documents folder") << false;
}

void TestSetup::fileDialogsStartInTheLastFolder() {
    QFETCH(bool, withDocuments);
    // A home of the test's own, whose documents folder Qt finds as on a fresh account.
    const QString home = dir_->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    if (withDocuments) QVERIFY(QDir(home).mkpath(QStringLiteral("Documents")));
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const bool configSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (configSet) qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CONFIG_HOME");
    const QString first = withDocuments ? home + QStringLiteral("/Documents") : home;

    TestWindow w;
    const QString tables = dir_->filePath(QStringLiteral("tables"));
    const QString logs = dir_->filePath(QStringLiteral("logs"));
    w->session->generateFloorTable();
    w.files.path = tables + QStringLiteral("/a.csv");
    w->exportFloorTable();
    w.files.path = logs + QStringLiteral("/a.txt");
    w->saveLog();
    w.files.path.clear(); // cancelled from here on
    w->exportFloorTable();
    w->importFloorTable();
    w->saveLog();
    QCOMPARE(w.files.asked.size(), 5);
    QCOMPARE(w.files.asked[0].suggested, first + QStringLiteral("/楼层表.csv"));
    QCOMPARE(w.files.asked[1].suggested, first + QStringLiteral("/通信日志.txt"));
    QCOMPARE(w.files.asked[2].suggested, tables + QStringLiteral("/楼层表.csv"));
    QCOMPARE(w.files.asked[3].suggested, tables);
    QCOMPARE(w.files.asked[4].suggested, logs + QStringLiteral("/通信日志.txt"));

    // The first floor table to import, in a fresh window, is looked for there as well.
    TestWindow fresh;
    fresh->importFloorTable();
    QCOMPARE(fresh.files.asked.size(), 1);
    QCOMPARE(fresh.files.asked[0].suggested, first);
}

void TestSetup::damagedValueFallsBackAlone_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    const auto row = [](const char* name, const char* key, const QVariant& value,
                        const char* field) {
        QTest::newRow(name) << QString::fromLatin1(key) << value << QString::fromLatin1(field);
    };
    row("port no longer listed", "port/name", "GONE7", "port");
    row("rate no number", "port/baudRate", "fast", "rate");
    row("rate zero", "port/baudRate", "0", "rate");
    row("rate a list", "port/baudRate", QStringList{"9600", "19200"}, "rate");
    row("address not hex", "device/address", "0G", "address");
    row("address three digits", "device/address", "123", "address");
    row("address blank", "device/address", "  ", "address");
    row("new address not hex", "device/newAddress", "XY", "newAddress");
    row("new address of three digits", "device/newAddress", "1A2", "newAddress");
    row("new address broadcast", "device/newAddress", "00", "newAddress");
    row("new address reserved", "device/newAddress", "F8", "newAddress");
    row("new rate unknown index", "device/newBaudIndex", "8", "newRate");
    row("new rate no number", "device/newBaudIndex", "fast", "newRate");
    row("sensor type negative", "device/sensorType", "-1", "sensorType");
    row("detection mode unknown", "device/detectionMode", "2", "detectionMode");
    row("lowest floor no number", "floors/lowest", "minus two", "lowest");
    row("highest floor beyond 32 bits", "floors/highest", "99999999999", "highest");
    row("total floors empty", "floors/total", "", "total");
    row("floor zero neither", "floors/withFloorZero", "maybe", "floorZero");
    row("table folder gone", "folders/floorTables", "/no/such/folder", "tableFolder");
    row("log folder relative", "folders/logs", "logs", "logFolder");
    row("run folder a file", "folders/runs", "/etc/hostname", "runFolder");
    row("polling interval not offered", "runCurve/pollIntervalMs", "300", "runPollMs");
    row("report folder gone", "folders/reports", "/no/such/folder", "reportFolder");
    row("site a list", "report/site", QStringList{"a", "b"}, "reportSite");
}

void TestSetup::damagedValueFallsBackAlone() {
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    keepChangedSetUp();
    settingsFile()->setValue(key, value); // as a hand edit leaves it

    TestWindow w;
    RememberedSetup setup(*w, settingsFile());
    setup.restore();
    QMap<QString, QString> expected = changed_;
    expected[field] = startValues_.value(field);
    QCOMPARE(keptFields(*w), expected);
    QVERIFY(w.boxes.isEmpty());
}

// A file of garbage: every field at its start value, and the tool works and keeps again.
void TestSetup::garbageFile() {
    QFile file(settingsPath_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    file.write("[port\nname=\x01\x02=\n@Point(1\n" + garbage);
    file.close();
    {
        TestWindow w;
        RememberedSetup setup(*w, settingsFile());
        setup.restore();
        QCOMPARE(keptFields(*w), startValues_);
        QCOMPARE(setup.position(), std::nullopt);
        w->totalFloorsEdit->setText(QStringLiteral("30"));
        w->pollOnceButton->click();
        QCOMPARE(w.panel(0), kPortNotOpen);
        QVERIFY(w.boxes.isEmpty());
    }
    TestWindow again;
    RememberedSetup setup(*again, settingsFile());
    setup.restore();
    QCOMPARE(again->totalFloorsEdit->text(), QStringLiteral("30"));
}

// A place that cannot be written (its folder is a file): no box, one line on standard error
// however often the tool saves, and the tool goes on.
void TestSetup::unwritablePlace() {
    QFile blocker(dir_->filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settingsPath_ = blocker.fileName() + QStringLiteral("/settings.ini");
    Warnings warnings;
    TestWindow w;
    RememberedSetup setup(*w, settingsFile());
    setup.restore();
    w->pollOnceButton->click();
    w->pollOnceButton->click();
    w->show();
    w->close();
    QCOMPARE(warnings.lines.size(), 1);
    QVERIFY2(warnings.lines[0].contains(QStringLiteral("cannot save the settings")),
             qPrintable(warnings.lines[0]));
    QVERIFY(w.boxes.isEmpty());
    // The commands ran: with the port closed they say so.
    QCOMPARE(w.panel(0), kPortNotOpen);
}

void TestSetup::commandLineSetsPortAndRate() {
    keepChangedSetUp();
    const CommandLine line =
        ParseCommandLine({"floor-sensor-config", "--port", "PEER1", "--baud", "38400"});
    QVERIFY(line.outcome == CommandLine::Outcome::Run);
    std::unique_ptr<MainWindow> w = StartWindow(line, settingsFile());
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("PEER1"));
    QCOMPARE(w->baudCombo->currentText(), QStringLiteral("38400"));
    QCOMPARE(w->addressEdit->text(), changed_.value("address")); // the rest as kept

    // A port the list does not offer: the list as it is, and a line on standard error.
    Warnings warnings;
    std::unique_ptr<MainWindow> other =
        StartWindow(ParseCommandLine({"floor-sensor-config", "--port", "GONE7"}), settingsFile());
    QCOMPARE(other->portCombo->currentText(), QStringLiteral("PEER2")); // as kept
    QCOMPARE(warnings.lines.size(), 1);
    QVERIFY(warnings.lines[0].contains(QStringLiteral("GONE7")));
}

void TestSetup::resetSettingsForgets() {
    keepChangedSetUp();
    std::unique_ptr<MainWindow> w =
        StartWindow(ParseCommandLine({"floor-sensor-config", "--reset-settings"}), settingsFile());
    QCOMPARE(keptFields(*w), startValues_);
    QVERIFY(settingsFile()->allKeys().isEmpty());
}

// --help and --version, from the program as a shortcut or a script starts it.
// Both answer without a display, and with Qt's own window options on the line, too.
void TestSetup::programAnswers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("shown");
    const QStringList help{"floor-sensor-config [options]",
                           "--port <NAME>",
                           "--baud <RATE>",
                           "--reset-settings",
                           "--version",
                           "--help"};
    const QStringList version{QStringLiteral("floor-sensor-config " FSC_VERSION "\n")};
    QTest::newRow("help") << QStringList{"--help"} << help;
    QTest::newRow("version") << QStringList{"--version"} << version;
    QTest::newRow("help, Qt's options before")
        << QStringList{"-platform", "xcb", "-style=fusion", "-reverse", "--help"} << help;
    QTest::newRow("version, Qt's options around")
        << QStringList{"--platform", "wayland", "--version", "-qwindowtitle", "x"} << version;
}

void TestSetup::programAnswers() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, shown);
    QProcess p;
    QVERIFY(run(p, arguments, dir_->path()));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), QString());
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    for (const QString& text : shown)
        QVERIFY2(out.contains(text), qPrintable(out));
    if (arguments.contains(QStringLiteral("--version"))) QCOMPARE(out, shown.first());
}

// A refused command line: the reason and the usage on standard error and nothing else, exit
// status 2, and no window (the program ends by itself, without a display and without an event
// loop to wait in).
void TestSetup::programRefuses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown option") << QStringList{"--speed", "9600"} << "Unknown option 'speed'.";
    QTest::newRow("rate no number") << QStringList{"--baud", "fast"} << "'fast' is no baud rate";
    QTest::newRow("rate zero") << QStringList{"--baud", "0"} << "'0' is no baud rate";
    QTest::newRow("rate negative") << QStringList{"--baud=-9600"} << "'-9600' is no baud rate";
    QTest::newRow("rate missing") << QStringList{"--baud"} << "Missing value after '--baud'.";
    QTest::newRow("port empty") << QStringList{"--port", ""} << "--port needs a port name.";
    QTest::newRow("stray argument") << QStringList{"COM3"} << "unexpected argument 'COM3'.";
    QTest::newRow("Qt's option beside a bad one")
        << QStringList{"-style", "fusion", "--speed"} << "Unknown option 'speed'.";
}

void TestSetup::programRefuses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QProcess help;
    QVERIFY(run(help, {QStringLiteral("--help")}, dir_->path()));
    const QString usage = QString::fromLocal8Bit(help.readAllStandardOutput());
    QProcess p;
    QVERIFY(run(p, arguments, dir_->path()));
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("floor-sensor-config: ")), qPrintable(err));
    QVERIFY2(err.contains(reason), qPrintable(err));
    // The reason's line, a blank one, the usage: no warning of Qt's anywhere.
    const qsizetype reasonEnd = err.indexOf(QStringLiteral("\n\n"));
    QVERIFY2(reasonEnd > 0 && err.mid(reasonEnd + 2) == usage, qPrintable(err));
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    // Nothing was started, so nothing was kept.
    QVERIFY(!QFile::exists(dir_->filePath("floor-sensor-config/floor-sensor-config.conf")));
}

// Where a window is wanted, Qt's own options still reach Qt: -platform offscreen gives a
// window without a display, the port given is looked for (and, not listed, named on standard
// error), and the window stays until it is closed.
void TestSetup::qtWindowOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("platform") << QStringList{"-platform", "offscreen", "--port", "GONE9"};
    QTest::newRow("platform and style, two dashes")
        << QStringList{"--port", "GONE9", "--platform", "offscreen", "-style", "fusion"};
}

void TestSetup::qtWindowOptions() {
    QFETCH(QStringList, arguments);
    QProcess p;
    p.setProcessEnvironment(withoutDisplay(dir_->path()));
    p.start(program(), arguments);
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("GONE9 is not listed"),
                             30000);
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished();
}

QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
