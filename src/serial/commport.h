#pragma once

// The tool's serial port: the fixed line settings and the line's faults, bytes as they arrive.

#include "serial/bytechannel.h"

#include <QSerialPort>
#include <QTimer>

// The tool's one serial port. It owns the QSerialPort and applies the fixed line settings (8N1,
// DTR and RTS on, no flow control, exclusive). What it hears it hands on at once, on the thread
// that owns the port (the user-interface thread); where a reply ends is the business of the
// line's owner above it.
class CommPort : public ByteChannel {
    Q_OBJECT
  public:
    explicit CommPort(QObject* parent = nullptr);
    ~CommPort() override;

    // `name` is a system port name, a device path or a virtual port.
    void open(const QString& name, qint32 rate) override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    bool setRate(qint32 rate) override;
    qint32 rate() const override { return rate_; }
    bool write(const QByteArray& bytes) override;

  private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    // Under Wine only: pulls what the line holds, as Qt's wait for received bytes never ends.
    QTimer winePoll_{this};
    qint32 rate_ = 9600;
};
