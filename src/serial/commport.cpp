#include "serial/commport.h"

#include "common/errors.h"
#include "serial/openreason.h"
#include "serial/portlist.h"
#include "serial/wine.h"


CommPort::CommPort(QObject* parent) : QObject(parent), port_(this), silence_(this) {
    // A coarse timer may fire up to 5 % early and would cut a reply that pauses just under
    // the limit; a chunk must never end before the full silence.
    silence_.setTimerType(Qt::PreciseTimer);
    silence_.setSingleShot(true);
    silence_.setInterval(kChunkSilenceMs);
    connect(&silence_, &QTimer::timeout, this, &CommPort::onSilence);
    connect(&port_, &QSerialPort::readyRead, this, &CommPort::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &CommPort::onError);
    // Wine (8.0) ends Qt's overlapped WaitCommEvent in a thread of its own and never posts the
    // completion to the I/O completion port Qt listens on; on a pseudo-terminal the wait even
    // ends at once, as the modem-status ioctl fails there. Qt then never issues another read
    // and the port stays deaf. Setting the read buffer size (unlimited, as it already is) makes
    // Qt start a read when none is pending, which Wine completes at once with what the line
    // holds; a poll's worth of delay is all it adds to a chunk's silence.
    winePoll_.setTimerType(Qt::PreciseTimer);
    winePoll_.setInterval(10);
    connect(&winePoll_, &QTimer::timeout, this, [this] { port_.setReadBufferSize(0); });
}

CommPort::~CommPort() = default;

void CommPort::setBaudRate(qint32 rate) {
    baudRate_ = rate;
    // A rate the driver refuses is not reported: the line keeps the rate it had.
    if (port_.isOpen()) port_.setBaudRate(rate);
}

void CommPort::open() {
    if (port_.isOpen()) throw PortError(QStringLiteral("This serial port already opened"));
    if (portName.isEmpty()) throw PortError(Texts::OpenFailedInDiscovery, Texts::ReasonNoPort);

    port_.setPortName(ResolvePortName(portName));
    // Open at a rate every driver takes, then apply the chosen one: a rate the driver
    // refuses must not make the opening fail.
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString reason = PortOpenReason(port_.error(), port_.errorString());
        port_.clearError();
        throw PortError(Texts::OpenFailedInDiscovery, reason);
    }
    if (RunningUnderWine()) winePoll_.start();
    port_.setBaudRate(baudRate_);
    // Some adapters power their line driver from DTR/RTS. A pseudo-terminal has no modem lines:
    // it refuses both (onError ignores that) and reports none back, so no test over one can
    // see them.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    // Qt does not flush on opening; what the line held before belongs to nobody.
    port_.clear();
    port_.clearError();
    gathering_.clear();
}

void CommPort::close() {
    silence_.stop();
    gathering_.clear();
    if (port_.isOpen()) port_.close();
    port_.clearError();
    winePoll_.stop();
}

bool CommPort::write(const QByteArray& bytes) {
    if (!port_.isOpen() || bytes.isEmpty()) return false;
    return port_.write(bytes) == bytes.size();
}

void CommPort::onReadyRead() {
    const bool starting = gathering_.isEmpty();
    gathering_ += port_.readAll();
    if (starting && !gathering_.isEmpty()) {
        emit chunkStarted();
        // A handler may have closed the port.
        if (!port_.isOpen()) return;
    }
    // A handler may close the port while a chunk is delivered; re-check after every one.
    while (gathering_.size() >= kMaxChunk) {
        const QByteArray chunk = gathering_.left(kMaxChunk);
        gathering_.remove(0, kMaxChunk);
        emit receiveData(chunk);
    }
    if (gathering_.isEmpty())
        silence_.stop();
    else
        silence_.start();
}

void CommPort::onSilence() {
    if (gathering_.isEmpty()) return;
    const QByteArray chunk = gathering_;
    gathering_.clear();
    emit receiveData(chunk);
}

void CommPort::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        // A hung-up line floods read errors; closing at the first one stops the flood.
        if (port_.isOpen()) {
            close();
            emit lineFault();
        }
        break;
    default:
        // Opening reports NoError, and a pseudo-terminal refuses DTR/RTS; neither is a fault.
        break;
    }
}
