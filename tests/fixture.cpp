/*
 * Drives the main window in tests over one of two lines: a simulated channel with its own clock,
 * or a pseudo-terminal whose far end the test holds. On the simulated line, bytes are put in with
 * receive() and the window's writes are collected with written(). On the pseudo-terminal, a link
 * in the virtual ports directory makes the peer selectable as a port, and a notifier gathers what
 * the window sends. PrivateRuntimeDir has to exist before a PtyPeer, as both take the directory
 * from the environment. The remaining helpers build frames, expected log lines and menu clicks.
 */
#include "fixture.h"
#include "app/widgets/logview.h"

#include "serial/portlist.h"
#include "virtual_sensor.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/widgets/statuspanels.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

// form's initializer reads sim, so sim has to be constructed first; with a real line sim stays
// null.
TestWindow::TestWindow(Line line)
    : sim(line == Line::Simulated ? std::make_unique<SimLine>() : nullptr),
      form(sim ? std::make_unique<MainWindow>(nullptr, &sim->channel, &sim->clock)
               : std::make_unique<MainWindow>()) {
    form->setDialogs(std::make_unique<RecordingDialogs>(&boxes, &files, &answerYes));
}

QStringList TestWindow::logLines() const {
    QStringList lines = form->logView->toPlainText().split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

void TestWindow::receive(const QByteArray& chunk) {
    QVERIFY2(sim, "receive() needs a simulated line");
    sim->channel.hear(chunk);
    // Letting the chunk silence pass keeps the bytes of two successive calls in separate chunks.
    sim->clock.advance(SensorLine::kChunkSilenceMs);
}

void TestWindow::advance(qint64 ms) {
    QVERIFY2(sim, "advance() needs a simulated line");
    sim->clock.advance(ms);
}

QList<QByteArray> TestWindow::written() {
    QList<QByteArray> frames;
    if (!sim) return frames;
    // The exchange empties the channel's list, so each call returns just the frames written since
    // the previous one.
    for (const SimChannel::Write& w : std::exchange(sim->channel.writes, {}))
        frames << w.bytes;
    return frames;
}

QString TestWindow::panel(int index) const {
    return form->statusPanels->panelText(index);
}

PrivateRuntimeDir::PrivateRuntimeDir() {
    // The variable has to be set before portsDir() is called, since VirtualPortsDir() reads it
    // anew each time.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    QDir().mkpath(portsDir());
    QFile::setPermissions(dir_.path() + QStringLiteral("/floor-sensor"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // mkpath() follows the umask, and a ports directory writable by others would be ignored:
    // VirtualPortNames() would then list nothing.
    QFile::setPermissions(portsDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString PrivateRuntimeDir::portsDir() const {
    return VirtualPortsDir();
}

PtyPeer::PtyPeer(const QString& name) : name_(name) {
    // Non-blocking, so that the loop in readable() ends once the line is drained instead of
    // hanging the test.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slavePath_ = QString::fromLocal8Bit(ptsname(master_));
    // Holding the terminal side open keeps the master from seeing a hang-up between openings.
    keepSlave_ = ::open(QFile::encodeName(slavePath_).constData(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(keepSlave_, &t);
    // Without raw mode the terminal would echo bytes back and translate some, such as 0x0D, which
    // would corrupt binary frames.
    cfmakeraw(&t);
    tcsetattr(keepSlave_, TCSANOW, &t);
    linkPath_ = VirtualPortsDir() + QLatin1Char('/') + name_;
    // QFile::link() fails when the name exists, so a link left by an earlier run goes first.
    QFile::remove(linkPath_);
    QFile::link(slavePath_, linkPath_);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PtyPeer::readable);
}

PtyPeer::~PtyPeer() {
    QFile::remove(linkPath_);
    hangUp();
    if (keepSlave_ >= 0) ::close(keepSlave_);
}

qint32 PtyPeer::lineSpeed() const {
    return VirtualSensor::lineRateOf(master_);
}

termios PtyPeer::lineSettings() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

void PtyPeer::setLineSettings(const termios& settings) {
    tcsetattr(keepSlave_, TCSANOW, &settings);
}

void PtyPeer::write(const QByteArray& bytes) {
    qsizetype done = 0;
    // A write may take only part of the bytes; the rest is retried, at once even when the
    // terminal's buffer is full.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
        if (n > 0)
            done += n;
        else if (errno != EAGAIN && errno != EINTR)
            break;
    }
}

QByteArray PtyPeer::take() {
    QByteArray all = received_;
    received_.clear();
    return all;
}

bool PtyPeer::waitForBytes(qsizetype n, int ms) {
    // qWaitFor() keeps the event loop running, which is what lets readable() fill received_
    // meanwhile. The bytes stay there until take().
    return QTest::qWaitFor([&] { return received_.size() >= n; }, ms);
}

void PtyPeer::hangUp() {
    if (master_ < 0) return;
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // number.
    delete notifier_;
    notifier_ = nullptr;
    ::close(master_);
    master_ = -1;
}

void PtyPeer::readable() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        const QByteArray piece(buf, static_cast<qsizetype>(n));
        received_ += piece;
        // The piece is already in received_, so a callback may call take() itself.
        if (onReceive) onReceive(piece);
    }
}

void OpenPort(TestWindow& w, const PtyPeer& peer, const QString& rate) {
    OpenPort(w, peer.name(), rate);
}

void LearnNoEcho(TestWindow& w, PtyPeer& peer) {
    // The peer's own answer is muted, so that the poll gets only the exception reply below; it is
    // put back at the end.
    const auto answer = std::exchange(peer.onReceive, nullptr);
    const QString panel = w.panel(0);
    w->pollOnceButton->click();
    QVERIFY(peer.waitForBytes(8));
    const QByteArray request = peer.take();
    // Function 03 with its high bit set makes 83, an exception reply from the very address polled.
    // It differs from the request, so it cannot pass for an echo.
    peer.write(WithCrc(request.left(1) + Hex("8302")));
    QTRY_VERIFY_WITH_TIMEOUT(w->session->lineEcho() == LineEcho::Absent, 3000);
    w->statusPanels->setPanelText(0, panel);
    peer.onReceive = answer;
}

void LearnNoEcho(TestWindow& w) {
    const QString panel = w.panel(0);
    w->pollOnceButton->click();
    // The port's writer starts a moment after the opening.
    w.advance(SensorLine::kWriterStartMs);
    // Taking the frames also removes the poll from what the test later sees as written.
    const QList<QByteArray> frames = w.written();
    QVERIFY(!frames.isEmpty());
    w.sim->channel.hear(WithCrc(frames.last().left(1) + Hex("8302")));
    QCOMPARE(w->session->lineEcho(), LineEcho::Absent);
    w->statusPanels->setPanelText(0, panel);
}

void OpenPort(TestWindow& w, const QString& name, const QString& rate) {
    w->portCombo->clear();
    // The first item added to an empty list becomes the current one, so the click opens this name.
    w->portCombo->addItem(name);
    w->baudCombo->setEditText(rate);
    w->portButton->click();
}

void OpenQuietPort(TestWindow& w, const QString& name, const QString& rate) {
    OpenPort(w, name, rate);
    QVERIFY(w->session->port().isOpen());
    LearnNoEcho(w);
}

QByteArray CountingBytes(int n) {
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

QByteArray WithCrc(const QByteArray& body) {
    quint16 crc = 0xFFFF;
    for (const char c : body) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    // The low CRC byte goes first: 01 03 00 00 00 01 gives 0x0A84 and so ends in 84 0A.
    QByteArray frame = body;
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

QByteArray Hex(const char* text) {
    // fromHex() skips characters that are not hex digits, so the text may hold blanks.
    return QByteArray::fromHex(QByteArray(text));
}

namespace {
QString trafficLine(const QString& prefix, const QByteArray& bytes) {
    QString line = prefix;
    // A blank follows every byte, the last included: 01 03 becomes "01 03 ".
    for (const char c : bytes)
        line += QString::asprintf("%02X ", static_cast<quint8>(c));
    return line;
}
} // namespace

QString SentLine(const QByteArray& frame) {
    return trafficLine(QStringLiteral("串口发送："), frame);
}

QString ReceivedLine(const QByteArray& chunk) {
    return trafficLine(QStringLiteral("串口接收："), chunk);
}

QStringList SpiedTexts(const QSignalSpy& spy) {
    QStringList shown;
    for (const QList<QVariant>& args : spy)
        shown << args.at(0).toString();
    return shown;
}

QList<QByteArray> TakeRequests(QByteArray& bytes) {
    QList<QByteArray> requests;
    // Seven bytes are needed before the byte count at index 6 can be read.
    while (bytes.size() >= 7) {
        // A block write has 7 bytes before its data and 2 of CRC: two registers are 4 data bytes,
        // so 13 in all. An incomplete request stays in `bytes` for the next call.
        const qsizetype length = quint8(bytes.at(1)) == 0x10 ? 9 + quint8(bytes.at(6)) : 8;
        if (bytes.size() < length) break;
        requests << bytes.left(length);
        bytes.remove(0, length);
    }
    return requests;
}

QByteArray WriteAcknowledgement(const QByteArray& request) {
    if (request.size() < 8) return {};
    if (request.at(1) == 0x06) return request;
    // A block write is acknowledged with address, function, first register and register count,
    // without the data. Reads fall through to an empty result.
    if (request.at(1) == 0x10) return WithCrc(request.left(6));
    return {};
}

QString PendingText(const MainWindow& w) {
    const LineRequest* onLine = w.session->requestOnLine();
    if (!onLine) return {};
    return QStringLiteral("%1").arg(onLine->request().reg, 2, 16, QLatin1Char('0')).toUpper();
}

QMenu* RightClickMenu(QAbstractScrollArea* area, const QPoint& pos) {
    QWidget* viewport = area->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QCoreApplication::sendEvent(viewport, &event);
    // Menus from earlier clicks may still be children of the area; the visible one is wanted.
    for (QMenu* menu : area->findChildren<QMenu*>())
        if (menu->isVisible()) return menu;
    return nullptr;
}

void ChooseMenuEntry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no entry ") + text));
}
