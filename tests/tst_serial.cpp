// The serial link over a real pseudo-terminal: opening and closing through the window, the
// bytes as they arrive, the chunk rule on the program's own timers, line faults, and the port
// list. (The chunk rule's edges are timed exactly on simulated time in tst_line.)
#include "fixture.h"

#include "app/widgets/indicator.h"
#include "common/errors.h"
#include "serial/portlist.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>

#include <sys/resource.h>
#include <termios.h>

namespace {

// CPU time this process has used, in milliseconds.
qint64 cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// Collects the bytes a CommPort hands on.
struct ByteLog {
    explicit ByteLog(CommPort& port) {
        QObject::connect(&port, &CommPort::bytesArrived,
                         [this](const QByteArray& b) { bytes += b; });
    }
    QByteArray bytes;
};

} // namespace

class TestSerial : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { runtime_ = std::make_unique<PrivateRuntimeDir>(); }
    void openAndClose();
    void lineSettings();
    void openRefused_data();
    void openRefused();
    void anyWholeRate();
    void writeContract();
    void openingDiscardsPending();
    void chunkRule_data();
    void chunkRule();
    void roundTripThroughThePort();
    void lineFault();
    void portListSorting();
    void virtualPorts();
    void untrustedDirectoryIgnored();

  private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

void TestSerial::openAndClose() {
    PtyPeer peer(QStringLiteral("COM3"));
    TestWindow w;
    OpenPort(w, peer, QStringLiteral("9600"));
    QVERIFY(w->session->port().isOpen());
    QCOMPARE(w->portIndicator->brushColor(), clGreen);
    QCOMPARE(w->portButton->text(), QStringLiteral("关闭串口"));
    QCOMPARE(w.panel(1), QStringLiteral(" 串口号:COM3   状态:已开启  波特率:9600"));
    QCOMPARE(peer.lineSpeed(), 9600);
    QVERIFY(w.boxes.isEmpty());

    w->portButton->click();
    QVERIFY(!w->session->port().isOpen());
    QCOMPARE(w->portIndicator->brushColor(), clSilver);
    QCOMPARE(w->discoveryIndicator->brushColor(), clSilver);
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w.panel(1), QStringLiteral(" 串口号:COM3  状态:关闭"));

    // Closing a port that is shown open but is closed already is harmless and shows the closed
    // state again.
    w->session->state.portShownOpen = true;
    emit w->session->portShownOpenChanged(true);
    emit w->session->portOpenChanged(true);
    emit w->session->portStatusShown(QStringLiteral(" 串口号:COM3   状态:已开启  波特率:9600"));
    QCOMPARE(w->portButton->text(), QStringLiteral("关闭串口"));
    w->portButton->click();
    QVERIFY(!w->session->port().isOpen());
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w->portIndicator->brushColor(), clSilver);
    QCOMPARE(w.panel(1), QStringLiteral(" 串口号:COM3  状态:关闭"));
    QVERIFY(w.boxes.isEmpty());
}

// The line's fixed settings (8 data bits, no parity, one stop bit, no flow control), read on
// the other end of the terminal. The terminal starts with the opposite of each, as another
// program may have left a real port.
void TestSerial::lineSettings() {
    PtyPeer peer;
    termios left = peer.lineSettings();
    left.c_cflag = (left.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
    left.c_iflag |= IXON | IXOFF;
    peer.setLineSettings(left);
    left = peer.lineSettings();
    QVERIFY(left.c_cflag & CSTOPB);
    QVERIFY(left.c_cflag & CRTSCTS);
    QVERIFY(left.c_iflag & IXON);
    QVERIFY(left.c_iflag & IXOFF);

    TestWindow w;
    OpenPort(w, peer);
    QVERIFY(w->session->port().isOpen());
    const termios t = peer.lineSettings();
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

    // A pseudo-terminal keeps 8 data bits without parity whatever is asked of it, so those two
    // are also checked as the port reports them. (DTR and RTS cannot be seen here at all: see
    // where the port sets them.)
    const auto* serial = w->session->port().findChild<QSerialPort*>();
    QVERIFY(serial);
    QCOMPARE(serial->dataBits(), QSerialPort::Data8);
    QCOMPARE(serial->parity(), QSerialPort::NoParity);
    QCOMPARE(serial->stopBits(), QSerialPort::OneStop);
    QCOMPARE(serial->flowControl(), QSerialPort::NoFlowControl);
}

void TestSerial::openRefused_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("holdFirst");
    QTest::addColumn<QString>("reason"); // the box's second line: every refusal has one
    QTest::newRow("busy") << "BUSY"
                          << "9600" << true
                          << QStringLiteral("串口已被其他程序占用，请先关闭占用它的程序。");
    QTest::newRow("no such port") << "NOPE"
                                  << "9600" << false
                                  << QStringLiteral(
                                         "串口不存在或已被拔出，请检查连接后重新选择端口。");
    QTest::newRow("rate not a number")
        << "BUSY"
        << "abc" << false
        << QStringLiteral("波特率“abc”不是整数，请在“波特率：”中选择或填写（如 9600）。");
    QTest::newRow("rate empty") << "BUSY"
                                << "" << false
                                << QStringLiteral(
                                       "波特率“”不是整数，请在“波特率：”中选择或填写（如 9600）。");
    QTest::newRow("no port at all")
        << ""
        << "9600" << false
        << QStringLiteral("没有可选的端口。请插上转换器，再点“端口：”列表重新选择。");
}

void TestSerial::openRefused() {
    QFETCH(QString, port);
    QFETCH(QString, rate);
    QFETCH(bool, holdFirst);
    QFETCH(QString, reason);
    PtyPeer peer(QStringLiteral("BUSY"));
    TestWindow holder;
    if (holdFirst) {
        OpenPort(holder, peer);
        QVERIFY(holder->session->port().isOpen());
    }
    TestWindow w;
    w->portCombo->clear();
    if (!port.isEmpty()) w->portCombo->addItem(port);
    w->baudCombo->setEditText(rate);
    w->portButton->click();
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Prompt);
    const QString refused = QStringLiteral("未发现可用串口或被占用");
    QCOMPARE(w.boxes[0].text, refused + QLatin1Char('\n') + reason);
    QVERIFY(!w->session->port().isOpen());
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w->portIndicator->brushColor(), clSilver);
    QCOMPARE(w.panel(1), QString());
}

void TestSerial::anyWholeRate() {
    PtyPeer peer;
    TestWindow w;
    OpenPort(w, peer, QStringLiteral("14400"));
    QVERIFY(w->session->port().isOpen());
    QVERIFY(w.panel(1).endsWith(QStringLiteral("波特率:14400")));
    QCOMPARE(w->session->port().rate(), 14400);
}

void TestSerial::writeContract() {
    PtyPeer peer;
    CommPort port;
    QVERIFY(!port.write(Hex("0103")));
    port.open(peer.name(), 9600);
    QVERIFY(!port.write(QByteArray()));
    QVERIFY(port.write(Hex("00FF00")));
    QVERIFY(peer.waitForBytes(3));
    QCOMPARE(peer.take(), Hex("00FF00"));
    try {
        port.open(peer.name(), 9600);
        QFAIL("a second opening must be refused");
    } catch (const PortError& e) {
        QCOMPARE(e.text(), QStringLiteral("This serial port already opened"));
    }
    QVERIFY(port.isOpen());
    port.close();
    port.close();
    QVERIFY(!port.write(Hex("01")));
}

// Bytes that arrived before the opening belong to nobody and are not delivered; those after it
// are, all of them, in order.
void TestSerial::openingDiscardsPending() {
    PtyPeer peer;
    CommPort port;
    ByteLog log(port);
    peer.write(Hex("DEADBEEF"));
    QTest::qWait(50);
    port.open(peer.name(), 9600);
    const QByteArray burst = CountingBytes(5000);
    peer.write(burst);
    QTRY_COMPARE_WITH_TIMEOUT(log.bytes.size(), burst.size(), 3000);
    QCOMPARE(log.bytes, burst);
}

// Without an answer to cut them, bytes are logged as one line once the line has been silent
// for 300 ms, on the program's own timers; a burst longer than a chunk is cut at 2048 bytes.
void TestSerial::chunkRule_data() {
    QTest::addColumn<QList<QByteArray>>("bursts");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("100 ms apart: one line") << QList<QByteArray>{Hex("A01304"), Hex("00A10005")}
                                            << 100 << QList<QByteArray>{Hex("A0130400A10005")};
    QTest::newRow("450 ms apart: two lines")
        << QList<QByteArray>{Hex("A01304"), Hex("00A10005")} << 450
        << QList<QByteArray>{Hex("A01304"), Hex("00A10005")};
    const QByteArray burst = CountingBytes(5000);
    QTest::newRow("5000 bytes at once")
        << QList<QByteArray>{burst} << 0
        << QList<QByteArray>{burst.first(2048), burst.sliced(2048, 2048), burst.sliced(4096)};
}

void TestSerial::chunkRule() {
    QFETCH(QList<QByteArray>, bursts);
    QFETCH(int, gapMs);
    QFETCH(QList<QByteArray>, lines);
    PtyPeer peer;
    TestWindow w;
    OpenPort(w, peer);
    for (int i = 0; i < bursts.size(); ++i) {
        if (i > 0) QTest::qWait(gapMs);
        peer.write(bursts[i]);
    }
    QStringList expected;
    for (const QByteArray& line : lines)
        expected << ReceivedLine(line);
    QTRY_COMPARE_WITH_TIMEOUT(w.logLines().size(), expected.size(), 3000);
    QTest::qWait(450); // nothing more may follow
    QCOMPARE(w.logLines(), expected);
}

// A status read and its reply through the port and the window, as the log shows them.
void TestSerial::roundTripThroughThePort() {
    PtyPeer peer;
    peer.onReceive = [&peer](const QByteArray& request) {
        if (request == Hex("010300030002340B")) peer.write(Hex("010304000200FEDA73"));
    };
    TestWindow w;
    OpenPort(w, peer);
    w->pollOnceButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->currentFloorValue->text(), QStringLiteral("-2"), 3000);
    QCOMPARE(w->runningStateValue->text(), QStringLiteral("下行"));
    QCOMPARE(w->receivedCountEdit->text(), QStringLiteral("1"));
    QCOMPARE(w.logLines(), (QStringList{QStringLiteral("串口发送：01 03 00 03 00 02 34 0B "),
                                        QStringLiteral("串口接收：01 03 04 00 02 00 FE DA 73 ")}));
}

// The other end hangs up while the port is open: the window shows a closed port, says so
// once, and the program does not spin on the dead line.
void TestSerial::lineFault() {
    auto peer = std::make_unique<PtyPeer>(QStringLiteral("USB0"));
    TestWindow w;
    OpenPort(w, *peer);
    QVERIFY(w->session->port().isOpen());
    peer.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!w->session->port().isOpen(), 3000);
    QCOMPARE(w->portIndicator->brushColor(), clSilver);
    QCOMPARE(w->portButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(w.panel(1), QStringLiteral(" 串口号:USB0  状态:关闭"));
    QCOMPARE(w.boxes.size(), 1);
    QCOMPARE(w.boxes[0].kind, ShownBox::Prompt);
    QCOMPARE(w.boxes[0].text, QStringLiteral("串口连接已断开，请检查连接"));

    const qint64 before = cpuMs();
    QTest::qWait(1000);
    // A spinning event loop would burn most of that second; a quiet one almost none.
    QVERIFY2(cpuMs() - before < 300, "the program keeps working on a dead line");
    QCOMPARE(w.boxes.size(), 1);
}

void TestSerial::portListSorting() {
    // Equal names keep the order the system gave them in.
    QList<PortInfo> given;
    for (const char* name : {"COM3", "COM10", "ttyUSB0", "com2", "COM3"})
        given.append({QString::fromLatin1(name), {}, {}, false});
    given.first().description = QStringLiteral("first");
    given.last().description = QStringLiteral("second");
    QStringList listed;
    for (const PortInfo& p : ListPorts([&] { return given; }))
        listed << p.name + p.description;
    QCOMPARE(listed, (QStringList{"COM10", "com2", "COM3first", "COM3second", "ttyUSB0"}));
}

void TestSerial::virtualPorts() {
    PtyPeer a(QStringLiteral("SIM1"));
    PtyPeer b(QStringLiteral("SIM10"));
    // Only links to terminals count.
    QFile plain(runtime_->portsDir() + QStringLiteral("/notes"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile::link(QStringLiteral("/etc/hostname"), runtime_->portsDir() + QStringLiteral("/FILE1"));
    QStringList names;
    for (const PortInfo& p : ListPorts(VirtualPorts))
        names << p.name;
    QCOMPARE(names, (QStringList{"SIM1", "SIM10"}));
    QCOMPARE(ResolvePortName(QStringLiteral("SIM1")), a.terminalPath());
    QCOMPARE(ResolvePortName(QStringLiteral("ttyS0")), QStringLiteral("ttyS0"));

    TestWindow w;
    w->portCombo->setCurrentIndex(w->portCombo->findText(QStringLiteral("SIM10")));
    w->refreshPortList();
    QVERIFY(w->portCombo->findText(QStringLiteral("SIM1")) >= 0);
    QCOMPARE(w->portCombo->currentText(), QStringLiteral("SIM10"));
    QFile::remove(plain.fileName());
    QFile::remove(runtime_->portsDir() + QStringLiteral("/FILE1"));
}

// Links in a directory that others can write to could point the tool anywhere.
void TestSerial::untrustedDirectoryIgnored() {
    PtyPeer peer(QStringLiteral("SIM7"));
    QVERIFY(VirtualPortNames().contains(QStringLiteral("SIM7")));
    QFile::setPermissions(runtime_->portsDir(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::WriteOther |
                                                    QFile::ExeOther | QFile::ReadOther);
    QVERIFY(VirtualPortNames().isEmpty());
    QCOMPARE(ResolvePortName(QStringLiteral("SIM7")), QStringLiteral("SIM7"));
    QFile::setPermissions(runtime_->portsDir(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_MAIN(TestSerial)
#include "tst_serial.moc"
