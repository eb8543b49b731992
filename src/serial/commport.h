#pragma once

// The serial port with the 300 ms chunk rule and line faults.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

// The tool's one serial port. It owns the QSerialPort, applies the fixed line settings
// (8N1, DTR and RTS on, no flow control, exclusive), and cuts what it receives into chunks:
// a chunk ends after kChunkSilenceMs without a new byte, or at kMaxChunk bytes. Each chunk is
// emitted once, in order, on the thread that owns the port (the user-interface thread).
class CommPort : public QObject {
    Q_OBJECT
  public:
    static constexpr int kChunkSilenceMs = 300;
    static constexpr qsizetype kMaxChunk = 2048;

    explicit CommPort(QObject* parent = nullptr);
    ~CommPort() override;

    // The port that open() opens: a system port name, a device path or a virtual port.
    QString portName;

    qint32 BaudRate() const { return baudRate_; }
    // Stores the rate; applies it at once to an open port.
    void setBaudRate(qint32 rate);

    // Opens portName at BaudRate. Throws PortError with the component's text on failure, and
    // why the system refused as its reason (PortOpenReason), and leaves the port closed (or,
    // when it was already open, open as it was).
    void open();
    // Closes the port and drops a chunk still being gathered. Harmless when closed.
    void close();
    // Queues bytes for the line. False, and nothing written, when closed or empty.
    bool write(const QByteArray& bytes);

    bool isOpen() const { return port_.isOpen(); }

  signals:
    // The first bytes of a chunk have arrived; receiveData follows once the chunk ends.
    void chunkStarted();
    // One received chunk.
    void receiveData(const QByteArray& chunk);
    // The line failed while open (adapter unplugged, other end hung up); the port is closed.
    void lineFault();

  private:
    void onReadyRead();
    void onSilence();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QTimer silence_;
    // Under Wine only: pulls what the line holds, as Qt's wait for received bytes never ends.
    QTimer winePoll_{this};
    QByteArray gathering_;
    qint32 baudRate_ = 9600;
};
