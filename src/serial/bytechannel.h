#pragma once

// A serial line as bytes: opened at a rate, written to, and heard from as the bytes arrive.
// The tool's port is one (CommPort); tests put a channel of their own on simulated time.

#include <QByteArray>
#include <QObject>
#include <QString>

class ByteChannel : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Opens `name` at `rate`. Throws PortError with a text and, where the system said why, a
    // reason; the channel is then closed (or, when it was open already, open as it was).
    virtual void open(const QString& name, qint32 rate) = 0;
    // Closes the line and drops what it has not delivered. Harmless when closed.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The rate the line runs at, or runs at once opened. False when an open line's driver
    // refused the rate: it keeps the rate it had.
    virtual bool setRate(qint32 rate) = 0;
    virtual qint32 rate() const = 0;
    // Queues bytes for the line. False, and nothing written, when closed or empty.
    virtual bool write(const QByteArray& bytes) = 0;

  signals:
    // Bytes heard, in order, as they arrive.
    void bytesArrived(const QByteArray& bytes);
    // The line failed while open (adapter unplugged, other end hung up); it is closed now.
    void lineFault();
};
