/*
 * Carries the main window's set-up from one run to the next through a QSettings store. Saving
 * copies the form into the store unchecked; the checks sit on the way back, where a kept value
 * passes through textOf and, but for free text, a test before it reaches the window. A value that
 * fails leaves the window's own in place, so a damaged or hand-edited store costs single fields
 * rather than the start. Restoring has to come before the first save, which overwrites the kept
 * values with whatever the form then shows.
 */
#include "app/settings.h"

#include "app/mainwindow.h"
#include "common/errors.h"
#include "common/version.h"
#include "device/runcheck.h"
#include "protocol/modbus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

namespace Key {
// Saving and restoring share these strings, so renaming one orphans the value users already have
// under it.
const QString port = QStringLiteral("port/name");
const QString baudRate = QStringLiteral("port/baudRate");
const QString address = QStringLiteral("device/address");
const QString newAddress = QStringLiteral("device/newAddress");
// This key and the next two hold a list position, not the item's text: reordering the items in
// those lists changes what a kept number selects.
const QString newBaudIndex = QStringLiteral("device/newBaudIndex");
const QString sensorType = QStringLiteral("device/sensorType");
const QString detectionMode = QStringLiteral("device/detectionMode");
const QString lowestFloor = QStringLiteral("floors/lowest");
const QString highestFloor = QStringLiteral("floors/highest");
const QString totalFloors = QStringLiteral("floors/total");
const QString floorZero = QStringLiteral("floors/withFloorZero");
const QString floorTableFolder = QStringLiteral("folders/floorTables");
const QString logFolder = QStringLiteral("folders/logs");
const QString runFolder = QStringLiteral("folders/runs");
const QString runPollMs = QStringLiteral("runCurve/pollIntervalMs");
const QString reportFolder = QStringLiteral("folders/reports");
const QString reportSite = QStringLiteral("report/site");
const QString reportLift = QStringLiteral("report/lift");
const QString reportTechnician = QStringLiteral("report/technician");
const QString windowX = QStringLiteral("window/x");
const QString windowY = QStringLiteral("window/y");
} // namespace Key

// A kept value as text: strings as they are, numbers (the registry keeps them as such) as
// decimal text; none for a missing key or a value of another kind (a list, a hand-typed
// "@Variant").
std::optional<QString> textOf(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    // A missing key yields an invalid QVariant, which falls to the default branch just as a list
    // does.
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // A bool becomes "true" or "false", the two words restore compares the floor-zero value with.
    case QMetaType::Bool:
        return value.toString();
    default:
        return std::nullopt;
    }
}

// Tests only that the text converts; the number is dropped and no range is checked.
bool isInteger(const QString& text) {
    try {
        StrToInt(text);
        return true;
    } catch (const ConversionError&) {
        return false;
    }
}

// Zero and negative numbers convert but are refused, so "0" is no rate.
bool isRate(const QString& text) {
    try {
        return StrToInt(text) > 0;
    } catch (const ConversionError&) {
        return false;
    }
}

bool isAddress(const QString& text) {
    try {
        // ParseDeviceAddress can refuse in two ways, by an empty result or by throwing; both count
        // as invalid here.
        return ParseDeviceAddress(text).has_value();
    } catch (const ConversionError&) {
        return false;
    }
}

// A new address the tool would send: one no sensor may have is not kept either.
bool isOwnAddress(const QString& text) {
    try {
        const std::optional<quint8> address = ParseDeviceAddress(text);
        return address && IsOwnAddress(*address);
    } catch (const ConversionError&) {
        return false;
    }
}

bool isFolder(const QString& text) {
    const QFileInfo folder(text);
    // A relative path would depend on the directory the tool is started from, and a folder deleted
    // since the last run fails isDir.
    return folder.isAbsolute() && folder.isDir();
}

// A decimal whole number as the text holds it; none otherwise.
std::optional<int> numberOf(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    bool ok = false;
    // toInt takes the whole text or nothing: " 7 " gives 7, while "7x", "true" or a number beyond
    // int gives none.
    const int n = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void restoreText(const QSettings& settings, const QString& key, QLineEdit* edit,
                 bool (*valid)(const QString&)) {
    const std::optional<QString> text = textOf(settings, key);
    if (text && valid(*text)) edit->setText(*text);
}

void restoreChoice(const QSettings& settings, const QString& key, QComboBox* box) {
    const std::optional<int> index = numberOf(textOf(settings, key));
    // The box must already hold its items, since its count is the limit: with 3 items, 0 to 2 are
    // accepted. The -1 saved for a box with nothing chosen is refused, so the box stays as it is.
    if (index && *index >= 0 && *index < box->count()) box->setCurrentIndex(*index);
}

} // namespace

// The caller owns the store. The tool's name serves as both organisation and application, so a
// changed name opens a different, empty store.
std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       ToolName(), ToolName());
}

// The window becomes the QObject parent and deletes this object with itself, so it must be created
// with new or destroyed before the window. The window's session must exist by now.
RememberedSetup::RememberedSetup(MainWindow& window, std::unique_ptr<QSettings> settings)
    : QObject(&window), window_(window), settings_(std::move(settings)) {
    window_.installEventFilter(this);
    // Finds only the buttons that exist at this moment; one added later does not trigger a save.
    // Qt calls slots in the order of connection, so the changes of a handler connected earlier are
    // included in the save.
    for (QPushButton* button : window_.findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, this, &RememberedSetup::save);
    // A port and rate found by 自动连接 are kept as a chosen one, to be tried first next time.
    connect(window_.session, &SensorSession::searchFound, this, &RememberedSetup::save);
    // The report's form, kept for the next report.
    connect(&window_, &MainWindow::reportSetupChanged, this, &RememberedSetup::save);
}

void RememberedSetup::restore() {
    const QSettings& s = *settings_;
    MainWindow& w = window_;
    // A port that is no longer listed leaves the list as it is.
    if (const std::optional<QString> port = textOf(s, Key::port)) {
        const int index = w.portCombo->findText(*port);
        if (index >= 0) w.portCombo->setCurrentIndex(index);
    }
    if (const std::optional<QString> rate = textOf(s, Key::baudRate); rate && isRate(*rate)) {
        // As at start: the rate shown as text, whether or not it is one of the list's.
        w.baudCombo->setCurrentIndex(-1);
        // The text must follow the index: setting index -1 empties the edit line and would wipe
        // the rate.
        w.baudCombo->setEditText(*rate);
    }
    restoreText(s, Key::address, w.addressEdit, isAddress);
    restoreText(s, Key::newAddress, w.newAddressEdit, isOwnAddress);
    restoreChoice(s, Key::newBaudIndex, w.newBaudCombo);
    restoreChoice(s, Key::sensorType, w.sensorTypeCombo);
    restoreChoice(s, Key::detectionMode, w.detectionModeCombo);
    restoreText(s, Key::lowestFloor, w.lowestFloorEdit, isInteger);
    restoreText(s, Key::highestFloor, w.highestFloorEdit, isInteger);
    restoreText(s, Key::totalFloors, w.totalFloorsEdit, isInteger);
    // Any other text, such as "1", leaves the box as it is.
    if (const std::optional<QString> zero = textOf(s, Key::floorZero)) {
        if (*zero == QLatin1String("true")) w.floorZeroCheck->setChecked(true);
        if (*zero == QLatin1String("false")) w.floorZeroCheck->setChecked(false);
    }
    if (const std::optional<QString> folder = textOf(s, Key::floorTableFolder);
        folder && isFolder(*folder))
        w.floorTableFolder = *folder;
    if (const std::optional<QString> folder = textOf(s, Key::logFolder);
        folder && isFolder(*folder))
        w.logFolder = *folder;
    if (const std::optional<QString> folder = textOf(s, Key::runFolder);
        folder && isFolder(*folder))
        w.runFolder = *folder;
    // Only an interval from the offered list is taken over, so a number typed into the store
    // cannot set an arbitrary polling pace.
    if (const std::optional<int> ms = numberOf(textOf(s, Key::runPollMs));
        ms && std::find(kRunPollIntervalsMs.begin(), kRunPollIntervalsMs.end(), *ms) !=
                  kRunPollIntervalsMs.end())
        w.runPollMs = *ms;
    if (const std::optional<QString> folder = textOf(s, Key::reportFolder);
        folder && isFolder(*folder))
        w.reportFolder = *folder;
    // Free text: whatever was typed comes back.
    if (const std::optional<QString> site = textOf(s, Key::reportSite)) w.reportFields.site = *site;
    if (const std::optional<QString> lift = textOf(s, Key::reportLift)) w.reportFields.lift = *lift;
    if (const std::optional<QString> who = textOf(s, Key::reportTechnician))
        w.reportFields.technician = *who;
}

// Both coordinates or nothing. Negative ones are valid, as on a screen left of the primary one;
// whether the point still lies on a screen is not tested here.
std::optional<QPoint> RememberedSetup::position() const {
    const std::optional<int> x = numberOf(textOf(*settings_, Key::windowX));
    const std::optional<int> y = numberOf(textOf(*settings_, Key::windowY));
    if (!x || !y) return std::nullopt;
    return QPoint(*x, *y);
}

// Writes the fields as they stand, even a half-typed address: that replaces the last good one and
// is then dropped by the next restore.
void RememberedSetup::save() {
    QSettings& s = *settings_;
    const MainWindow& w = window_;
    // A choice list showing a typed text keeps its last chosen item.
    const auto choice = [](const QComboBox* box) { return box->currentIndex(); };
    s.setValue(Key::port, w.portCombo->currentText());
    s.setValue(Key::baudRate, w.baudCombo->currentText());
    s.setValue(Key::address, w.addressEdit->text());
    s.setValue(Key::newAddress, w.newAddressEdit->text());
    s.setValue(Key::newBaudIndex, choice(w.newBaudCombo));
    s.setValue(Key::sensorType, choice(w.sensorTypeCombo));
    s.setValue(Key::detectionMode, choice(w.detectionModeCombo));
    s.setValue(Key::lowestFloor, w.lowestFloorEdit->text());
    s.setValue(Key::highestFloor, w.highestFloorEdit->text());
    s.setValue(Key::totalFloors, w.totalFloorsEdit->text());
    s.setValue(Key::floorZero, w.floorZeroCheck->isChecked());
    s.setValue(Key::floorTableFolder, w.floorTableFolder);
    s.setValue(Key::logFolder, w.logFolder);
    s.setValue(Key::runFolder, w.runFolder);
    s.setValue(Key::runPollMs, w.runPollMs);
    s.setValue(Key::reportFolder, w.reportFolder);
    s.setValue(Key::reportSite, w.reportFields.site);
    s.setValue(Key::reportLift, w.reportFields.lift);
    s.setValue(Key::reportTechnician, w.reportFields.technician);
    // geometry() leaves out the window frame, as does the setGeometry call in PlaceOnScreen. With
    // pos(), which includes the frame, the window would shift by the frame's size at each start.
    s.setValue(Key::windowX, w.geometry().x());
    s.setValue(Key::windowY, w.geometry().y());
    // Writes at once instead of at some later time, so that status() below can tell whether it
    // worked.
    s.sync();
    // Saves happen at each button click, so the flag keeps a store that cannot be written from
    // repeating the warning.
    if (s.status() != QSettings::NoError && !failureReported_) {
        failureReported_ = true;
        qWarning("floor-sensor-config: cannot save the settings to %s; this run's set-up "
                 "will not be remembered",
                 qPrintable(QDir::toNativeSeparators(s.fileName())));
    }
}

// Empties the store but not the form: the next click or close saves the current values again.
void RememberedSetup::forget() {
    settings_->clear();
    settings_->sync();
}

bool RememberedSetup::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the close event before the window does, so the fields and position are still
    // those the user left.
    if (watched == &window_ && event->type() == QEvent::Close) save();
    // The base class returns false, which lets the event go on to the window; true would swallow
    // the close.
    return QObject::eventFilter(watched, event);
}
