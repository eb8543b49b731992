// Why a port did not open: Qt's error code and text mapped to the second line of the error box,
// and the real refusals of a pseudo-terminal through the port and through the window.
#include "fixture.h"

#include "common/errors.h"
#include "serial/commport.h"
#include "serial/openreason.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <cerrno>

namespace {

// The tables below compare against these texts character for character, so a change of wording has
// to be made here as well. The first two are expected in all three tests; the missing right is
// covered only by the mapping table, as no row opens a real port without permission.
const QString kHeld = QStringLiteral("串口已被其他程序占用，请先关闭占用它的程序。");
const QString kGone = QStringLiteral("串口不存在或已被拔出，请检查连接后重新选择端口。");
const QString kDenied = QStringLiteral("没有打开此串口设备的权限。请把用户加入 dialout 组"
                                       "（sudo usermod -aG dialout $USER），然后注销并重新登录。");

// Unscoped, so that a value fetched from a table as int compares directly with an enumerator.
// errorBox uses -1 beside these for an empty port list, so no enumerator may take that value.
enum Refusal { HeldByAnother, NoSuchPort, Unplugged };

} // namespace

class TestPortOpen : public QObject {
    Q_OBJECT
  private slots:
    // QtTest runs this once before the first test function; the member then keeps the object alive
    // until the test class itself is destroyed.
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void reasonOfQtError_data();
    void reasonOfQtError();
    void refusedByTheSystem_data();
    void refusedByTheSystem();
    void errorBox_data();
    void errorBox();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

// Qt 6.4 on Linux reports a held port and a missing right both as PermissionError; the text
// tells them apart. Those of the C library are taken from it, as they follow the locale.
void TestPortOpen::reasonOfQtError_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("qtText");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no device") << int(QSerialPort::DeviceNotFoundError) << qt_error_string(ENOENT)
                               << kGone;
    QTest::newRow("no such device")
        << int(QSerialPort::DeviceNotFoundError) << qt_error_string(ENODEV) << kGone;
    // Only the text leads to the verdict here: the same code also stands for a missing right and
    // for the lock file failure further down.
    QTest::newRow("another Qt program's lock")
        << int(QSerialPort::PermissionError)
        << QStringLiteral("Permission error while locking the device") << kHeld;
    QTest::newRow("opened exclusively elsewhere")
        << int(QSerialPort::PermissionError) << qt_error_string(EBUSY) << kHeld;
    QTest::newRow("no right") << int(QSerialPort::PermissionError) << qt_error_string(EACCES)
                              << kDenied;
    QTest::newRow("not permitted")
        << int(QSerialPort::PermissionError) << qt_error_string(EPERM) << kDenied;
    // It shares its code and its first words with the lock row above, yet nobody holds the port. A
    // match on "Permission error while" alone would give the wrong reason; the text has to come
    // back unchanged.
    QTest::newRow("no lock folder") << int(QSerialPort::PermissionError)
                                    << QStringLiteral("Permission error while creating lock file")
                                    << QStringLiteral("Permission error while creating lock file");
    QTest::newRow("not a terminal") << int(QSerialPort::UnsupportedOperationError)
                                    << QStringLiteral("Inappropriate ioctl for device")
                                    << QStringLiteral("Inappropriate ioctl for device");
    QTest::newRow("I/O error") << int(QSerialPort::ResourceError)
                               << QStringLiteral("Input/output error")
                               << QStringLiteral("Input/output error");
    // With no text from Qt the reason stays empty; no substitute is made up.
    QTest::newRow("unknown, no text") << int(QSerialPort::UnknownError) << QString() << QString();
}

void TestPortOpen::reasonOfQtError() {
    QFETCH(int, error);
    QFETCH(QString, qtText);
    QFETCH(QString, reason);
    QCOMPARE(PortOpenReason(static_cast<QSerialPort::SerialPortError>(error), qtText), reason);
}

void TestPortOpen::refusedByTheSystem_data() {
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("reason");
    QTest::newRow("held by another open") << int(HeldByAnother) << kHeld;
    QTest::newRow("no such port") << int(NoSuchPort) << kGone;
    QTest::newRow("unplugged") << int(Unplugged) << kGone;
}

void TestPortOpen::refusedByTheSystem() {
    QFETCH(int, refusal);
    QFETCH(QString, reason);
    // On the heap, so that the unplugged case can destroy it before the port is opened.
    auto peer = std::make_unique<PtyPeer>();
    QVERIFY(peer->ok());
    // Declared outside the switch, so that its hold on the terminal lasts through the second open.
    CommPort holder;
    CommPort port;
    QString name;
    switch (refusal) {
    case HeldByAnother:
        holder.open(peer->name(), 9600);
        QVERIFY(holder.isOpen());
        name = peer->name();
        break;
    case NoSuchPort:
        name = QStringLiteral("NOSUCHPORT");
        break;
    case Unplugged:
        // The terminal's device node goes with its last holder, as an adapter's does when
        // pulled out.
        name = peer->terminalPath();
        // The path had to be copied first, as peer is null from here on.
        peer.reset();
        break;
    }
    try {
        port.open(name, 9600);
        // QFAIL records the failure and returns from the function, so an unexpected success never
        // reaches the checks below.
        QFAIL("the port opened");
    } catch (const PortError& e) {
        // The text is the same for every refusal; only the reason tells them apart.
        QCOMPARE(e.text(), QStringLiteral("Error opening serial port"));
        QCOMPARE(e.reason(), reason);
    }
    QVERIFY(!port.isOpen());
    // The refused open must not disturb the first holder; in the other two cases holder was never
    // opened.
    QCOMPARE(holder.isOpen(), refusal == HeldByAnother);
}

// The default error box keeps its first line and puts the reason on the second.
void TestPortOpen::errorBox_data() {
    QTest::addColumn<int>("refusal"); // -1: no port in the list
    QTest::addColumn<QString>("text");
    // The box's first line ends in a full stop, which the text of PortError in refusedByTheSystem
    // lacks.
    QTest::newRow("held by another open")
        << int(HeldByAnother) << QStringLiteral("Error opening serial port.\n") + kHeld;
    QTest::newRow("no such port") << int(NoSuchPort)
                                  << QStringLiteral("Error opening serial port.\n") + kGone;
    QTest::newRow("no port in the list")
        << -1
        << QStringLiteral("Error opening serial port.\n"
                          "没有可选的端口。请插上转换器，再点“端口：”列表重新选择。");
}

void TestPortOpen::errorBox() {
    QFETCH(int, refusal);
    QFETCH(QString, text);
    PtyPeer peer;
    CommPort holder;
    TestWindow w;
    // Drops whatever the window listed itself, so the row alone decides what is selected: an item
    // added to the empty list becomes the current one, and for -1 the list stays empty.
    w->portCombo->clear();
    if (refusal == HeldByAnother) {
        holder.open(peer.name(), 9600);
        w->portCombo->addItem(peer.name());
    } else if (refusal == NoSuchPort) {
        w->portCombo->addItem(QStringLiteral("NOSUCHPORT"));
    }

    w->discoverBaudButton->click();

    // Checked straight after the click, without running the event loop: the attempt and its box
    // must be finished when click() returns. The count also guards the indexing below, as QCOMPARE
    // returns on failure.
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Error);
    QCOMPARE(w.boxes[0].text, text);
    QVERIFY(!w->session->port().isOpen());
    // A refused open must not leave the discovery's timer ticking on a closed port.
    QVERIFY(!w->session->discovery().timer().isActive());
}

QTEST_MAIN(TestPortOpen)
#include "tst_portopen.moc"
