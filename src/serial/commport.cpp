#include "serial/commport.h"

#include "common/errors.h"
#include "serial/openreason.h"
#include "serial/portlist.h"
#include "serial/wine.h"

CommPort::CommPort(QObject* parent) : ByteChannel(parent), port_(this) {
    connect(&port_, &QSerialPort::readyRead, this, &CommPort::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &CommPort::onError);
    // Wine (8.0) ends Qt's overlapped WaitCommEvent in a thread of its own and never posts the
    // completion to the I/O completion port Qt listens on; on a pseudo-terminal the wait even
    // ends at once, as the modem-status ioctl fails there. Qt then never issues another read
    // and the port stays deaf. Setting the read buffer size (unlimited, as it already is) makes
    // Qt start a read when none is pending, which Wine completes at once with what the line
    // holds; a poll's worth of delay is all it adds to a reply.
    winePoll_.setTimerType(Qt::PreciseTimer);
    winePoll_.setInterval(10);
    connect(&winePoll_, &QTimer::timeout, this, [this] { port_.setReadBufferSize(0); });
}

CommPort::~CommPort() = default;

bool CommPort::setRate(qint32 rate) {
    if (!port_.isOpen()) {
        rate_ = rate;
        return true;
    }
    if (!port_.setBaudRate(rate)) {
        port_.clearError();
        return false;
    }
    rate_ = rate;
    return true;
}

void CommPort::open(const QString& name, qint32 rate) {
    if (port_.isOpen()) throw PortError(QStringLiteral("This serial port already opened"));
    rate_ = rate;
    if (name.isEmpty()) throw PortError(Texts::OpenFailedInDiscovery, Texts::ReasonNoPort);

    port_.setPortName(ResolvePortName(name));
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
    // A rate the driver refuses is not reported here: the line keeps the rate it had.
    port_.setBaudRate(rate_);
    // Some adapters power their line driver from DTR/RTS. A pseudo-terminal has no modem lines:
    // it refuses both (onError ignores that) and reports none back, so no test over one can
    // see them.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    // Qt does not flush on opening; what the line held before belongs to nobody.
    port_.clear();
    port_.clearError();
}

void CommPort::close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
    winePoll_.stop();
}

bool CommPort::write(const QByteArray& bytes) {
    if (!port_.isOpen() || bytes.isEmpty()) return false;
    return port_.write(bytes) == bytes.size();
}

void CommPort::onReadyRead() {
    const QByteArray bytes = port_.readAll();
    if (!bytes.isEmpty()) emit bytesArrived(bytes);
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
