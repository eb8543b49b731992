/*
 * Emulates a Modbus RTU lift sensor on a pseudo-terminal, reached through a symlink in a per-user
 * directory. Bytes from the master are split into CRC-checked frames, queued, answered one at a
 * time after a turnaround delay, then sent at the pace of the configured baud rate. Faults such as
 * dropped, corrupted or paused replies are injected on the sending side. A separate timer moves a
 * simulated car, whose state shows up in two read-only registers. Everything runs on timers and a
 * socket notifier, so a slot may stop the sensor in the middle of an operation.
 */
#include "virtual_sensor.h"

#include "serial/portlist.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// Both limits keep a frame within the Modbus RTU size and let the byte count fit its single byte:
// 125 registers make 250 data bytes.
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;
// Without a byte for this long, a partial frame is given up and the receiver listens afresh.
constexpr int kFrameSilenceMs = 50;
// A reply that the line has not taken for this long is abandoned (nobody reads the terminal).
constexpr qint64 kStallLimitMs = 1000;

// The position in this list is the value held in the baud-rate register, so index 3 means 9600.
// Reordering it changes what masters read and write.
constexpr std::array<qint32, 8> kRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

struct Block {
    int first;
    int last;
};
// The defined registers; a read must stay inside one block.
constexpr std::array<Block, 3> kBlocks = {
    {{0x0000, 0x0004}, {0x0010, 0x0011}, {0x0020, 0x0020 + VirtualSensor::kLayers - 1}}};

// Both ends must fall in the same block, so a read of 0x0003..0x0005 fails although 0x0003 and
// 0x0004 exist.
bool inBlock(int first, int last) {
    for (const Block& b : kBlocks)
        if (first >= b.first && last <= b.last) return true;
    return false;
}

// Registers travel high byte first: 0x01 0x2C gives 300. The casts to quint8 stop a signed char
// from spreading its sign bit into the high byte. The caller guarantees that at + 1 is inside the
// array.
quint16 word(const QByteArray& bytes, qsizetype at) {
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

void appendWord(QByteArray& bytes, quint16 value) {
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

// The CRC goes out low byte first, the reverse of the register words. For 01 03 00 00 00 01 the
// CRC is 0x0A84, so 84 0A is appended.
QByteArray withCrc(QByteArray bytes) {
    const quint16 crc = VirtualSensor::crc16(bytes);
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

// Four bytes are the least that hold an address, a function code and a CRC.
bool crcOk(const QByteArray& frame) {
    if (frame.size() < 4) return false;
    const quint16 crc = VirtualSensor::crc16(frame.left(frame.size() - 2));
    return quint8(frame[frame.size() - 2]) == (crc & 0xFF) &&
           quint8(frame[frame.size() - 1]) == (crc >> 8);
}

// Reads errno, so it has to run before any cleanup call that could overwrite the failing call's
// value.
QString systemError(const QString& what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Covers some rates the sensor itself cannot use, so that a program's odd choice can still be
// reported. Zero stands for an unlisted speed.
qint32 speedToRate(speed_t speed) {
    switch (speed) {
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

// 9600 has no case of its own; it shares the default with every rate not listed here.
speed_t rateToSpeed(qint32 rate) {
    switch (rate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

// Creates the directory and its missing parents, each private to this user.
bool makePrivateDirs(const QString& path, QString* error) {
    // Works on the encoded bytes, since those are what the system calls see.
    const QByteArray native = QFile::encodeName(path);
    for (qsizetype i = 1; i <= native.size(); ++i) {
        // Acts only at a slash or at the end, so /a/b creates /a first and then /a/b.
        if (i < native.size() && native[i] != '/') continue;
        const QByteArray prefix = native.left(i);
        // An existing entry is accepted with its permissions untouched; whether it is a suitable
        // directory is decided by the later checks in publishLink().
        if (mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = systemError(QStringLiteral("Cannot create %1").arg(path));
            return false;
        }
    }
    return true;
}

// Nobody else may be able to swap a directory on the way: each one belongs to root or to this
// user, and one that others may write to keeps them from renaming what is not theirs (sticky).
bool safePath(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != '/') continue;
        struct stat st {};
        const QByteArray prefix = native.left(i);
        // stat follows symlinks, so the owner and mode judged here are those of the directory a
        // link leads to.
        const bool ok = stat(prefix.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        (st.st_uid == 0 || st.st_uid == geteuid()) &&
                        ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX));
        if (!ok) {
            if (error)
                *error = QStringLiteral("%1 is not safe: another user could replace the port")
                             .arg(QFile::decodeName(prefix));
            return false;
        }
    }
    return true;
}

// Returns an empty string when everything is in range. The name becomes a file name in the ports
// directory, so a slash would lead elsewhere, and a leading dot is the form used for the lock and
// temporary files.
QString checkOptions(const VirtualSensor::Options& o) {
    const QString& n = o.name;
    if (n.isEmpty() || n.contains(QLatin1Char('/')) || n.startsWith(QLatin1Char('.')))
        return QStringLiteral("Invalid port name '%1'").arg(n);
    if (o.address < 1 || o.address > 247)
        return QStringLiteral("Address %1 is outside 1..247").arg(o.address);
    if (o.baudIndex < 0 || o.baudIndex > 7)
        return QStringLiteral("Baud-rate index %1 is outside 0..7").arg(o.baudIndex);
    if (o.floors < 1 || o.floors > VirtualSensor::kLayers)
        return QStringLiteral("Floor count %1 is outside 1..90").arg(o.floors);
    if (o.mode < 0 || o.mode > 1) return QStringLiteral("Mode %1 is outside 0..1").arg(o.mode);
    if (o.type < 0 || o.type > 1) return QStringLiteral("Type %1 is outside 0..1").arg(o.type);
    if (o.table.size() > VirtualSensor::kLayers)
        return QStringLiteral("The floor table has %1 entries, at most 90 fit").arg(o.table.size());
    if (o.carLayer < 0 || o.carLayer >= VirtualSensor::kLayers)
        return QStringLiteral("Car layer %1 is outside 0..89").arg(o.carLayer);
    return {};
}

} // namespace

// Fills the registers without validating the options; start() does that and refuses to run on bad
// ones.
VirtualSensor::VirtualSensor(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    regs_[kRegFloors] = quint16(options_.floors);
    regs_[kRegMode] = quint16(options_.mode);
    regs_[kRegType] = quint16(options_.type);
    regs_[kRegAddress] = options_.address;
    regs_[kRegBaudIndex] = quint16(options_.baudIndex);

    // A short table is continued upwards, as a building would be.
    QList<qint16> table = options_.table.isEmpty() ? defaultTable() : options_.table;
    // Floor 0 is skipped: a table holding just -3 continues with -2, -1, 1, 2 and so on.
    while (table.size() < kLayers) {
        qint16 next = qint16(table.last() + 1);
        if (next == 0) next = 1;
        table.append(next);
    }
    for (int k = 0; k < kLayers; ++k)
        regs_[kRegTable + k] = quint16(table[k]);

    // A non-zero seed makes noise, garbling and car trips repeatable; zero asks for a different
    // sequence on each run.
    random_ = options_.seed ? QRandomGenerator(options_.seed)
                            : QRandomGenerator(QRandomGenerator::global()->generate());

    frameSilence_.setSingleShot(true);
    frameSilence_.setTimerType(Qt::PreciseTimer);
    frameSilence_.setInterval(kFrameSilenceMs);
    connect(&frameSilence_, &QTimer::timeout, this, &VirtualSensor::onFrameSilence);

    // The pending reply is moved out of replyReady_ when the timer fires, so it can be sent once
    // at most.
    turnaround_.setSingleShot(true);
    turnaround_.setTimerType(Qt::PreciseTimer);
    connect(&turnaround_, &QTimer::timeout, this,
            [this] { sendReply(std::exchange(replyReady_, {}), replyDeferred_); });

    txTimer_.setSingleShot(true);
    txTimer_.setTimerType(Qt::PreciseTimer);
    connect(&txTimer_, &QTimer::timeout, this, &VirtualSensor::transmitSome);

    carTimer_.setSingleShot(true);
    connect(&carTimer_, &QTimer::timeout, this, &VirtualSensor::carStep);
    carLayer_ = options_.carLayer;
    carStill_ = options_.carStill;
    // The starting layer may lie above the configured number of floors.
    clampCar();

    connect(&noiseTimer_, &QTimer::timeout, this, &VirtualSensor::sendNoise);
    hangupTimer_.setSingleShot(true);
    connect(&hangupTimer_, &QTimer::timeout, this, &VirtualSensor::hangUp);
}

VirtualSensor::~VirtualSensor() {
    stop();
}

// The usual Modbus CRC: start at 0xFFFF and shift right with the reflected polynomial 0xA001.
quint16 VirtualSensor::crc16(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QList<qint16> VirtualSensor::defaultTable() {
    QList<qint16> table{-2, -1};
    for (int floor = 1; table.size() < kLayers; ++floor)
        table.append(qint16(floor));
    return table;
}

// Gives 0 for an index outside the list. The receiving code treats a rate of 0 as one at which
// nothing can be understood.
qint32 VirtualSensor::rateOfIndex(int index) {
    return index >= 0 && index < int(kRates.size()) ? kRates[index] : 0;
}

int VirtualSensor::indexOfRate(qint32 rate) {
    for (int i = 0; i < int(kRates.size()); ++i)
        if (kRates[i] == rate) return i;
    return -1;
}

// Opens the terminal first and publishes the link afterwards, because the link points at the
// slave's path. A failure undoes the steps before it. Registers and the car's position survive a
// stop and restart; counters and fault positions do not.
bool VirtualSensor::start(QString* error) {
    if (isRunning()) return true;
    if (const QString problem = checkOptions(options_); !problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }

    // Non-blocking mode is essential: onReadable() reads until EAGAIN, and a full terminal must
    // not freeze the event loop during a write. Close-on-exec keeps child processes from holding
    // the terminal open.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        if (error) *error = systemError(QStringLiteral("Cannot open a pseudo-terminal"));
        return false;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        // The message is built before the close, which could change errno.
        if (error) *error = systemError(QStringLiteral("Cannot prepare the pseudo-terminal"));
        ::close(master);
        return false;
    }
    // Holding the slave open ourselves keeps the master from reading EIO (and the notifier
    // from spinning) while no program has the port open.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        if (error) *error = systemError(QStringLiteral("Cannot open %1").arg(name));
        ::close(master);
        return false;
    }
    // A fresh terminal echoes and translates line ends; a serial line does neither. The
    // program sets its own settings on opening, this only covers the time before.
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        // Without HUPCL the last close of the slave does not drop the modem lines, and CLOCAL
        // makes the terminal ignore them.
        t.c_cflag &= ~HUPCL;
        cfsetispeed(&t, rateToSpeed(baudRate()));
        cfsetospeed(&t, rateToSpeed(baudRate()));
        tcsetattr(slave, TCSANOW, &t);
    }
    masterFd_ = master;
    slaveFd_ = slave;
    slavePath_ = QFile::decodeName(name);

    if (!publishLink(error)) {
        // publishLink() has already released its lock on failure, so the terminal is all that is
        // left to undo.
        closeTerminal();
        slavePath_.clear();
        return false;
    }

    readNotifier_ = new QSocketNotifier(masterFd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &VirtualSensor::onReadable);

    counters_ = {};
    // Fault counting restarts together with the reply index; a base left over from an earlier run
    // would shift which replies are hit.
    replyIndex_ = dropBase_ = corruptBase_ = pauseBase_ = 0;
    if (!carStill_) carTimer_.start(options_.stopMs);
    if (options_.noiseSeconds > 0) noiseTimer_.start(int(options_.noiseSeconds * 1000));
    if (options_.hangupAfterSeconds > 0)
        hangupTimer_.start(int(options_.hangupAfterSeconds * 1000));
    return true;
}

// Can be called repeatedly or when nothing runs. closeTerminal() leaves slavePath_ in place
// because withdrawLink() still compares the link with it.
void VirtualSensor::stop() {
    hangupTimer_.stop();
    noiseTimer_.stop();
    carTimer_.stop();
    closeTerminal();
    withdrawLink();
}

void VirtualSensor::hangUp() {
    if (!isRunning()) return;
    // Closing the master (and our own slave) hangs up the program's end of the terminal.
    stop();
    // Emitted after everything is closed, so a slot may start the sensor again.
    emit hungUp();
}

// The order matters: check the directory, take the lock, then replace the link. Replacing it
// before holding the lock could take the name from a running simulator.
bool VirtualSensor::publishLink(QString* error) {
    const QString dir = VirtualPortsDir();
    if (!makePrivateDirs(dir, error) || !safePath(dir, error)) return false;
    struct stat st {};
    // lstat, unlike the stat used before, rejects a symlink in place of the directory itself.
    // Ownership is also stricter here: a directory of root's passes only when this process runs as
    // root.
    if (lstat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & S_IWOTH) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a private directory of this user; the tool "
                                    "would not list a port in it")
                         .arg(dir);
        return false;
    }

    // The lock tells a live simulator from a link left behind by one that was killed.
    const QString lockPath = dir + QStringLiteral("/.%1.lock").arg(options_.name);
    lockFd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        if (error) *error = systemError(QStringLiteral("Cannot create %1").arg(lockPath));
        return false;
    }
    // The kernel drops this lock when the process dies, however it dies, so a leftover lock file
    // does no harm. LOCK_NB makes a second simulator of the same name fail at once rather than
    // wait.
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = QStringLiteral("Another simulator already runs as %1").arg(options_.name);
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }

    // Built aside and renamed, so the tool never lists a half-made port.
    const QString link = dir + QLatin1Char('/') + options_.name;
    const QByteArray temp =
        QFile::encodeName(dir + QStringLiteral("/.%1.%2.tmp").arg(options_.name).arg(getpid()));
    ::unlink(temp.constData());
    // rename replaces an existing link in one step, so a stale link from a killed simulator needs
    // no separate removal.
    if (symlink(QFile::encodeName(slavePath_).constData(), temp.constData()) != 0 ||
        rename(temp.constData(), QFile::encodeName(link).constData()) != 0) {
        if (error) *error = systemError(QStringLiteral("Cannot create the link %1").arg(link));
        ::unlink(temp.constData());
        ::close(lockFd_);
        lockFd_ = -1;
        return false;
    }
    linkPath_ = link;
    return true;
}

void VirtualSensor::withdrawLink() {
    if (!linkPath_.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath_);
        char target[256] = {};
        // readlink adds no terminator, so the length it returns has to be used.
        const ssize_t n = readlink(link.constData(), target, sizeof target - 1);
        // Only our own link: someone may have replaced it since.
        if (n > 0 && QFile::decodeName(QByteArray(target, n)) == slavePath_)
            ::unlink(link.constData());
        linkPath_.clear();
    }
    // The lock is released after the link is gone; otherwise a new simulator could publish its
    // link between the comparison and the unlink. The lock file itself stays on disk.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

// Also drops queued requests and any unsent reply, so a write deferred behind its acknowledgement
// is lost if the sensor stops first.
void VirtualSensor::closeTerminal() {
    if (readNotifier_) {
        // We may be inside its activation (a slot stopping the sensor): delete later.
        readNotifier_->setEnabled(false);
        // The notifier is disabled first because it must not watch a descriptor that is about to
        // be closed.
        readNotifier_->deleteLater();
        readNotifier_ = nullptr;
    }
    if (masterFd_ >= 0) ::close(masterFd_);
    if (slaveFd_ >= 0) ::close(slaveFd_);
    masterFd_ = slaveFd_ = -1;
    frameSilence_.stop();
    turnaround_.stop();
    txTimer_.stop();
    rx_.clear();
    frames_.clear();
    tx_.clear();
    replyReady_.clear();
    resyncing_ = txPausing_ = txPausePending_ = false;
}

qint32 VirtualSensor::lineRate() const {
    return lineRateOf(masterFd_);
}

qint32 VirtualSensor::lineRateOf(int masterFd) {
    // On Linux the master side reports the terminal settings of the slave, which are the ones
    // the program set.
    termios t{};
    // Returns 0 for a closed terminal as well as for an unlisted speed; callers take either as a
    // mismatch.
    if (masterFd < 0 || tcgetattr(masterFd, &t) != 0) return 0;
    return speedToRate(cfgetospeed(&t));
}

// Run state and current floor are computed from the car on each read; the rest comes from storage,
// and undefined addresses read as 0.
quint16 VirtualSensor::reg(quint16 address) const {
    if (address == kRegRunState) return runState_;
    if (address == kRegCurrentFloor) {
        int shown = carLayer_;
        // While moving, the missed layer shows the one just left: with layer 5 missed, a car going
        // up still shows layer 4 and one going down shows layer 6. A car stopped there is shown
        // correctly.
        if (shown == options_.missedLayer && runState_ != Stopped)
            shown += runState_ == Up ? -1 : 1;
        // Negative floors keep their low byte.
        return quint16(regs_[kRegTable + qBound(0, shown, kLayers - 1)]) & 0x00FF;
    }
    return inBlock(address, address) ? regs_[address] : 0;
}

// Refuses undefined and read-only registers but does not check the value; range checks for
// requests from the line are in writeSingle().
bool VirtualSensor::setReg(quint16 address, quint16 value) {
    if (!inBlock(address, address) || address == kRegRunState || address == kRegCurrentFloor)
        return false;
    regs_[address] = value;
    if (address == kRegFloors) clampCar();
    return true;
}

// Ends any trip in progress. The layer is first held inside the table, then lowered by clampCar()
// to the number of floors in use.
void VirtualSensor::setCar(int layer, bool still) {
    carLayer_ = qBound(0, layer, kLayers - 1);
    carTarget_ = carLayer_;
    runState_ = Stopped;
    carStill_ = still;
    clampCar();
    carTimer_.stop();
    if (!still && isRunning()) carTimer_.start(options_.stopMs);
}

// Counting starts from the moment of the call: set to 3 after five replies, it drops replies 8, 11
// and so on. Zero turns the fault off. The corruption and pause setters count in the same way.
void VirtualSensor::setDropEvery(int n) {
    options_.dropEvery = qMax(0, n);
    dropBase_ = replyIndex_;
}

void VirtualSensor::setCorruptEvery(int n) {
    options_.corruptEvery = qMax(0, n);
    corruptBase_ = replyIndex_;
}

void VirtualSensor::setPauseEvery(int n, int pauseMs) {
    options_.pauseEvery = qMax(0, n);
    options_.pauseMs = qMax(0, pauseMs);
    pauseBase_ = replyIndex_;
}

// Zero or a negative value turns noise off; 0.5 gives a burst every 500 ms. While stopped the
// value is only stored, and start() applies it.
void VirtualSensor::setNoiseInterval(double seconds) {
    options_.noiseSeconds = seconds;
    noiseTimer_.stop();
    if (seconds > 0 && isRunning()) noiseTimer_.start(int(seconds * 1000));
}

// A turnaround already running keeps its old delay.
void VirtualSensor::setTurnaround(int ms, bool fast) {
    options_.turnaroundMs = qMax(0, ms);
    options_.fast = fast;
}

// Applies to single and multiple writes alike; reads of these registers still succeed.
void VirtualSensor::setRefusal(const QList<quint16>& registers, quint8 code) {
    options_.refusedRegisters = registers;
    options_.refusalCode = code;
}

void VirtualSensor::setJunkBehind(int bytes) {
    options_.junkBehind = qMax(0, bytes);
}

// ---- Receiving ----

void VirtualSensor::onReadable() {
    char buffer[1024];
    for (;;) {
        // Checked on each pass because a slot called from this loop may have closed the terminal.
        if (masterFd_ < 0) return;
        const ssize_t n = ::read(masterFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {
            // Cannot happen while we hold the slave; don't let the notifier spin if it does.
            if (readNotifier_) readNotifier_->setEnabled(false);
            return;
        }
        // An echoing adapter hands the master its own bytes back at the master's rate,
        // whatever the sensor makes of them.
        if (options_.echo && ::write(masterFd_, buffer, size_t(n)) > 0)
            counters_.echoedBytes += int(n);
        // Speaking while a reply is on the line, or held in its pause, is a collision. The bytes
        // are still processed as input below.
        if (!tx_.isEmpty() || txPausing_) {
            ++counters_.collisions;
            emit collision(QByteArray(buffer, n));
        }
        // After a broken frame the rest of its burst is noise; the next frame starts after
        // the inter-frame gap of 3.5 characters (never below a few milliseconds).
        const qint64 gapNs = qMax<qint64>(5'000'000, 35'000'000'000 / qMax(baudRate(), 1200));
        if (resyncing_ && lastByteClock_.nsecsElapsed() > gapNs) resyncing_ = false;
        // Must follow the gap test, which needs the time since the previous read.
        lastByteClock_.start();
        frameSilence_.start();
        // At another rate than ours the bytes are garbage to a real receiver.
        if (resyncing_ || baudRate() == 0 || lineRate() != baudRate()) {
            counters_.discardedBytes += int(n);
            continue;
        }
        rx_.append(buffer, n);
        takeFrames();
    }
    // Requests are answered only once the input is drained, so frames that arrived together are
    // all queued first.
    processNext();
}

// Finds frame ends from the contents, not from timing, so back-to-back requests in one read are
// separated. An incomplete frame stays in rx_ until more bytes come or the silence timer clears
// it.
void VirtualSensor::takeFrames() {
    while (rx_.size() >= 2) {
        const quint8 fc = quint8(rx_[1]);
        qsizetype length = 8; // 03, 06, and what an unknown function is assumed to be
        if (fc == 0x10) {
            if (rx_.size() < 7) return;
            // Seven header bytes, the data and two CRC bytes: writing two registers has a byte
            // count of 4 and a frame of 13 bytes.
            length = 9 + quint8(rx_[6]);
        }
        if (rx_.size() < length) return;
        const QByteArray frame = rx_.left(length);
        rx_.remove(0, length);
        if (!crcOk(frame)) {
            // Lost framing: ignore the line until it falls silent, as an RTU receiver does.
            ++counters_.badCrcFrames;
            // The bad frame has already left rx_, so its size is added to what remains.
            counters_.discardedBytes += int(frame.size() + rx_.size());
            rx_.clear();
            resyncing_ = true;
            return;
        }
        // Counts valid frames for any address; requestsSeen counts those this sensor accepts.
        ++counters_.framesHeard;
        frames_.append(frame);
    }
}

void VirtualSensor::onFrameSilence() {
    counters_.discardedBytes += int(rx_.size());
    rx_.clear();
    resyncing_ = false;
}

bool VirtualSensor::busy() const {
    return turnaround_.isActive() || !tx_.isEmpty() || txPausing_;
}

// Starting the turnaround makes busy() true and ends the loop, so one request is in progress at a
// time. Frames that need no reply are used up straight away. Each path that finishes or abandons a
// reply calls this again, or the queue would stall.
void VirtualSensor::processNext() {
    while (isRunning() && !busy() && !frames_.isEmpty()) {
        const QByteArray frame = frames_.takeFirst();
        PendingWrite deferred;
        QByteArray reply = answer(frame, deferred);
        // A slot of requestReceived may have stopped us.
        if (!isRunning() || reply.isEmpty()) continue;
        replyReady_ = reply;
        replyDeferred_ = deferred;
        turnaround_.start(options_.turnaroundMs);
    }
}

QByteArray VirtualSensor::answer(const QByteArray& frame, PendingWrite& deferred) {
    const quint8 to = quint8(frame[0]);
    const quint8 fc = quint8(frame[1]);
    // Requests for other addresses get silence, as on a shared bus.
    if (to != 0 && to != address()) return {};
    ++counters_.requestsSeen;
    emit requestReceived(frame);

    if (to == 0) {
        // A technician who lost the address or rate finds the sensor by these two reads.
        const bool lookup = fc == 0x03 && word(frame, 4) == 1 &&
                            (word(frame, 2) == kRegAddress || word(frame, 2) == kRegBaudIndex);
        // The reply carries address 0, matching the request. Other broadcasts get no answer and
        // change nothing.
        return lookup ? readRegisters(word(frame, 2), 1, 0) : QByteArray();
    }

    switch (fc) {
    case 0x03: {
        const quint16 start = word(frame, 2);
        const quint16 count = word(frame, 4);
        // The count is checked before the range, so a count of 0 at an undefined address gives
        // code 3, not 2. The range sum is done in int and cannot wrap.
        if (count < 1 || count > kMaxReadCount) return exception(fc, 0x03);
        if (!inBlock(start, start + count - 1)) return exception(fc, 0x02);
        return readRegisters(start, count, to);
    }
    case 0x06:
        if (options_.refusedRegisters.contains(word(frame, 2)))
            return exception(fc, options_.refusalCode);
        return writeSingle(frame, deferred);
    case 0x10:
        for (quint16 r = word(frame, 2); r < word(frame, 2) + word(frame, 4); ++r)
            if (options_.refusedRegisters.contains(r)) return exception(fc, options_.refusalCode);
        return writeMultiple(frame);
    default:
        return exception(fc, 0x01);
    }
}

QByteArray VirtualSensor::exception(quint8 fc, quint8 code) const {
    QByteArray reply;
    reply.append(char(address()));
    reply.append(char(fc | 0x80));
    reply.append(char(code));
    return withCrc(reply);
}

// Callers limit the count to 125, so twice the count fits the byte-count field.
QByteArray VirtualSensor::readRegisters(quint16 start, quint16 count, quint8 replyAddress) const {
    QByteArray reply;
    reply.append(char(replyAddress));
    reply.append(char(0x03));
    reply.append(char(count * 2));
    for (int i = 0; i < count; ++i)
        appendWord(reply, reg(quint16(start + i)));
    return withCrc(reply);
}

QByteArray VirtualSensor::writeSingle(const QByteArray& frame, PendingWrite& deferred) {
    const quint16 target = word(frame, 2);
    const quint16 value = word(frame, 4);
    int low = 0;
    int high = 0;
    switch (target) {
    case kRegFloors:
        low = 1, high = kLayers;
        break;
    case kRegMode:
    case kRegType:
        low = 0, high = 1;
        break;
    case kRegAddress:
        low = 1, high = 247;
        break;
    case kRegBaudIndex:
        low = 0, high = 7;
        break;
    default:
        return exception(0x06, 0x02);
    }
    if (value < low || value > high) return exception(0x06, 0x03);
    if (target == kRegAddress || target == kRegBaudIndex) {
        // The acknowledgement still goes out under the old address and rate.
        deferred = {target, value, true};
    } else {
        setReg(target, value);
    }
    // A successful single write is acknowledged by repeating the request, whose CRC is therefore
    // still right.
    return frame;
}

QByteArray VirtualSensor::writeMultiple(const QByteArray& frame) {
    const quint16 start = word(frame, 2);
    const quint16 count = word(frame, 4);
    const int byteCount = quint8(frame[6]);
    if (count < 1 || count > kMaxWriteCount || byteCount != 2 * count) return exception(0x10, 0x03);
    // Only the floor table accepts multiple writes. That is why the loop below may store directly:
    // none of these registers affects the car's limits.
    if (start < kRegTable || start + count - 1 > kRegTable + kLayers - 1)
        return exception(0x10, 0x02);
    for (int i = 0; i < count; ++i)
        regs_[start + i] = word(frame, 7 + 2 * i);
    // The acknowledgement repeats address, function, start and count without the data, so it needs
    // a new CRC.
    return withCrc(frame.left(6));
}

// ---- Sending ----

void VirtualSensor::sendReply(QByteArray reply, PendingWrite deferred) {
    if (!isRunning() || reply.isEmpty()) return;
    // Dropped replies count too, so all faults share one numbering. With drop every 2 and corrupt
    // every 4, reply 4 is dropped and never reaches the corruption step.
    ++replyIndex_;
    auto due = [this](int every, int base) {
        return every > 0 && (replyIndex_ - base) % every == 0;
    };
    if (due(options_.dropEvery, dropBase_)) {
        ++counters_.droppedReplies;
        // The request was carried out and only its answer is lost, so the master may have to look
        // for the sensor at its new address or rate.
        if (deferred.active) setReg(deferred.address, deferred.value);
        emit replyDropped(reply);
        processNext();
        return;
    }
    txFaulty_ = false;
    if (due(options_.corruptEvery, corruptBase_)) {
        // Done before junk is appended, so it hits the CRC. Flipping fixed non-zero bits
        // guarantees a different byte.
        reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x5A);
        ++counters_.corruptedReplies;
        txFaulty_ = true;
    }
    for (int i = 0; i < options_.junkBehind; ++i) {
        reply.append(char(random_.bounded(256)));
        ++counters_.noiseBytesSent;
    }
    // Remembered so that finishReply() can find the function code behind the lead bytes.
    txLead_ = options_.leadBytes.size();
    reply.prepend(options_.leadBytes);
    counters_.noiseBytesSent += int(txLead_);
    txPausePending_ = due(options_.pauseEvery, pauseBase_);
    if (txPausePending_) {
        ++counters_.pausedReplies;
        txFaulty_ = true;
    }
    tx_ = reply;
    txDeferred_ = deferred;
    txSent_ = txBase_ = 0;
    // -1 means the line is taking bytes; otherwise this holds the txClock_ time at which it
    // stopped.
    txStalledSince_ = -1;
    txClock_.start();
    transmitSome();
}

// Called repeatedly by txTimer_: it works out how many bytes should be out by now, writes the
// missing ones and sets the next wake-up. A late timer is made up for by sending several bytes
// together.
void VirtualSensor::transmitSome() {
    if (masterFd_ < 0 || tx_.isEmpty()) return;
    if (txPausing_) {
        txPausing_ = false;
        // Pacing restarts from here; otherwise the pause would count as sending time and the rest
        // would go out in one burst.
        txBase_ = txSent_;
        txClock_.start();
    }
    // Ten bit times per byte (start, 8 data, stop); the first byte goes at once.
    // A rate index set out of range by a test still must not stop the clock.
    const qint64 rate = qMax(baudRate(), 1200);
    const qint64 elapsedNs = txClock_.nsecsElapsed();
    qsizetype due = tx_.size();
    // At 9600 baud, 5 ms after the start gives 1 + 4 = 5 bytes due. Fast mode skips the pacing and
    // offers the whole reply at once.
    if (!options_.fast) due = qMin(due, txBase_ + 1 + qsizetype(elapsedNs * rate / 10'000'000'000));
    // Holds the reply after its first three bytes, lead bytes included.
    if (txPausePending_) due = qMin<qsizetype>(due, 3);

    if (due > txSent_) {
        // A master listening at another rate hears framing errors, not our bytes.
        if (lineRate() != baudRate()) {
            for (qsizetype i = txSent_; i < due; ++i)
                tx_[i] = char(random_.bounded(256));
            txFaulty_ = true;
        }
        const ssize_t n = ::write(masterFd_, tx_.constData() + txSent_, size_t(due - txSent_));
        if (n > 0) {
            txSent_ += n;
            txStalledSince_ = -1;
        } else if (txStalledSince_ < 0) {
            txStalledSince_ = txClock_.elapsed();
        } else if (txClock_.elapsed() - txStalledSince_ > kStallLimitMs) {
            // Nobody drains the terminal: give the reply up like a line without a listener.
            PendingWrite deferred = txDeferred_;
            // Cleared before processNext(), which would otherwise find the sensor busy and leave
            // the queue waiting.
            tx_.clear();
            if (deferred.active) setReg(deferred.address, deferred.value);
            processNext();
            return;
        }
    }
    if (txSent_ == tx_.size()) {
        finishReply();
        return;
    }
    if (txPausePending_ && txSent_ == 3) {
        txPausePending_ = false;
        txPausing_ = true;
        txTimer_.start(options_.pauseMs);
        return;
    }
    // Wake for the next byte's slot.
    const qint64 nextNs = (txSent_ - txBase_) * 10'000'000'000 / rate;
    // Rounded up so the timer does not fire just before the slot: 1.04 ms becomes 2 ms.
    const qint64 waitMs = (nextNs - txClock_.nsecsElapsed() + 999'999) / 1'000'000;
    // A blocked line leaves the next slot overdue, so without a minimum of 5 ms the retries would
    // spin.
    const qint64 least = txStalledSince_ >= 0 ? 5 : 0;
    txTimer_.start(int(qBound(least, waitMs, qint64(1000))));
}

void VirtualSensor::finishReply() {
    // Emptying tx_ first ends the busy state, which processNext() relies on below.
    const QByteArray sent = std::exchange(tx_, {});
    const PendingWrite deferred = txDeferred_;
    ++counters_.repliesSent;
    if (!txFaulty_) ++counters_.validRepliesSent;
    // The high bit of the function code marks an exception reply.
    if (quint8(sent[txLead_ + 1]) & 0x80) ++counters_.exceptionReplies;
    // A new address or rate takes effect once its acknowledgement is on the line.
    if (deferred.active) setReg(deferred.address, deferred.value);
    emit replySent(sent);
    processNext();
}

void VirtualSensor::sendNoise() {
    // Noise in the middle of a reply would only garble it; a real line's noise does that too,
    // but tests want the faults they ask for and no others.
    if (!isRunning() || busy()) return;
    QByteArray noise;
    // One to four bytes per burst.
    const int count = 1 + int(random_.bounded(4));
    for (int i = 0; i < count; ++i)
        noise.append(char(random_.bounded(256)));
    if (::write(masterFd_, noise.constData(), size_t(noise.size())) > 0) {
        counters_.noiseBytesSent += int(noise.size());
        emit noiseSent(noise);
    }
}

// ---- The car ----

void VirtualSensor::carStep() {
    if (carStill_) return;
    if (runState_ == Stopped) {
        carPickTarget();
        if (carTarget_ == carLayer_) {
            // The target can equal the current layer, with one floor or a repeated entry in the
            // target list; the car then rests once more.
            carTimer_.start(options_.stopMs);
            return;
        }
        runState_ = carTarget_ > carLayer_ ? Up : Down;
        carTimer_.start(options_.travelMs);
        return;
    }
    carLayer_ += runState_ == Up ? 1 : -1;
    if (carLayer_ == carTarget_) {
        runState_ = Stopped;
        carTimer_.start(options_.stopMs);
    } else {
        carTimer_.start(options_.travelMs);
    }
}

void VirtualSensor::carPickTarget() {
    // Bounded because setReg() accepts any floor count.
    const int layers = qBound(1, int(regs_[kRegFloors]), kLayers);
    if (layers < 2) {
        carTarget_ = carLayer_;
        return;
    }
    if (!options_.carTargets.isEmpty()) {
        // The given targets are visited in order and repeated from the start; one above the top
        // floor becomes the top floor.
        const int target = options_.carTargets.at(nextCarTarget_++ % options_.carTargets.size());
        carTarget_ = qBound(0, target, layers - 1);
        return;
    }
    // With at least two layers another one exists, so the loop ends.
    do {
        carTarget_ = int(random_.bounded(layers));
    } while (carTarget_ == carLayer_);
}

void VirtualSensor::clampCar() {
    // A shorter building strands neither the car nor its target above the top.
    const int top = qBound(1, int(regs_[kRegFloors]), kLayers) - 1;
    if (carLayer_ > top) {
        carLayer_ = top;
        carTarget_ = top;
        runState_ = Stopped;
    } else if (carTarget_ > top) {
        // The car is at or below the top and was heading above it, so its upward direction stays
        // right; it stops only if it is already there.
        carTarget_ = top;
        if (carTarget_ == carLayer_) runState_ = Stopped;
    }
}
