#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

#include <array>

class QSocketNotifier;

// A floor sensor on a pseudo-terminal: a MODBUS RTU slave that the configuration tool can open
// like a real port. It publishes the terminal as a link in VirtualPortsDir() under its name,
// answers function 03/06/10 requests only at its own line rate, writes replies at the line's
// byte rate, runs a car up and down the shaft, and can inject line faults on purpose.
//
// Everything runs on the Qt event loop of the thread that owns the object.
class VirtualSensor : public QObject {
    Q_OBJECT
  public:
    // Register addresses.
    static constexpr quint16 kRegFloors = 0x0000;
    static constexpr quint16 kRegMode = 0x0001;
    static constexpr quint16 kRegType = 0x0002;
    static constexpr quint16 kRegRunState = 0x0003;
    static constexpr quint16 kRegCurrentFloor = 0x0004;
    static constexpr quint16 kRegAddress = 0x0010;
    static constexpr quint16 kRegBaudIndex = 0x0011;
    static constexpr quint16 kRegTable = 0x0020;
    static constexpr int kLayers = 90;

    // Running states of the car (register 0x0003).
    enum RunState : quint16 { Stopped = 0, Up = 1, Down = 2 };

    struct Options {
        QString name = QStringLiteral("SIM1"); // link name in VirtualPortsDir()
        quint8 address = 1;                    // 1..247
        int baudIndex = 3;                     // 0..7 = 1200 .. 115200
        int floors = 22;                       // 1..90
        int mode = 0;                          // 0..1
        int type = 0;                          // 0..1
        QList<qint16> table; // floor of layer 0, 1, ...; continued upwards; empty: defaultTable()

        int turnaroundMs = 5; // silence between request and reply
        bool fast = false;    // write a reply at once instead of at the byte rate

        // Faults, counted over the replies the sensor decides to send (0 = never).
        int dropEvery = 0;    // every n-th reply is not sent
        int corruptEvery = 0; // every n-th reply goes out with a wrong CRC
        int pauseEvery = 0;   // every n-th reply stops pauseMs after its third byte
        int pauseMs = 350;
        double noiseSeconds = 0;       // interval of random line-noise bursts (0 = none)
        double hangupAfterSeconds = 0; // close the terminal after this long (0 = never)
        // The master hears its own transmission, as through a two-wire adapter that echoes:
        // every byte it sends comes straight back, ahead of the reply.
        bool echo = false;
        // Writes to these registers (function 06, or a 10 block that touches one) are refused
        // with an exception reply carrying refusalCode.
        QList<quint16> refusedRegisters;
        quint8 refusalCode = 0x04;
        // Bytes of line noise right behind every reply, in the same burst (0 = none), as on an
        // unbiased RS-485 line when the sensor lets go of it.
        int junkBehind = 0;
        // Bytes sent right in front of every reply, in the same burst: an RS-485 driver
        // switching on, or an unbiased line, leaves such a byte (00 or FF) ahead of the frame.
        QByteArray leadBytes;

        // The car.
        int carLayer = 0;      // layer it starts at
        bool carStill = false; // stays stopped at carLayer
        int travelMs = 1500;   // time per layer while travelling
        int stopMs = 4000;     // time standing at a target
        quint32 seed = 0;      // random targets and noise; 0 = unpredictable
        // Layers the car travels to in turn, over and over (a commissioning run from end to
        // end); empty: targets picked at random.
        QList<int> carTargets;
        // A layer the sensor fails to count while the car passes it: it keeps showing the
        // floor of the layer before (-1: none). Standing there, it shows its own floor.
        int missedLayer = -1;
    };

    // Counters since start(). validRepliesSent counts the replies a master can take as they
    // come: sent whole, with a good CRC, without the injected pause, and at the rate the master
    // listens at (bytes sent while the rates differ go out garbled).
    struct Counters {
        int framesHeard = 0;    // frames with a good CRC, any address
        int requestsSeen = 0;   // of those, the ones for this sensor (broadcasts included)
        int badCrcFrames = 0;   // complete frames whose CRC failed
        int discardedBytes = 0; // bytes thrown away: wrong rate, partial frames, resync
        int repliesSent = 0;    // replies written to the line, faulty ones included
        int validRepliesSent = 0;
        int droppedReplies = 0; // replies withheld on purpose
        int corruptedReplies = 0;
        int pausedReplies = 0;
        int exceptionReplies = 0; // of repliesSent, exception replies
        int noiseBytesSent = 0;
        int echoedBytes = 0;
        // Requests that began while a reply was still going out: on a two-wire bus the two
        // collide on the wire.
        int collisions = 0;
    };

    explicit VirtualSensor(Options options, QObject* parent = nullptr);
    ~VirtualSensor() override; // removes the link

    // -2, -1, 1, 2, ... : two basement layers, then floors counting up without a zero.
    static QList<qint16> defaultTable();
    // The rate of a baud-rate index, or 0 outside 0..7.
    static qint32 rateOfIndex(int index);
    // The index of a rate, or -1 when the sensor cannot run at it.
    static int indexOfRate(qint32 rate);
    // CRC-16/MODBUS (reflected 0xA001, start 0xFFFF), bit by bit. The sensor has its own, so a
    // fault in the tool's routine cannot be shared by both ends of the line.
    static quint16 crc16(const QByteArray& bytes);

    // Opens the pseudo-terminal and publishes the link. False with a reason on failure, with
    // nothing left behind.
    bool start(QString* error = nullptr);
    // Withdraws the link and closes the terminal. Harmless when not running.
    void stop();
    // Closes the terminal's master side so that the program's end sees a hang-up, withdraws the
    // link and emits hungUp().
    void hangUp();
    bool isRunning() const { return masterFd_ >= 0; }

    QString portName() const { return options_.name; }
    QString linkPath() const { return linkPath_; }
    QString slavePath() const { return slavePath_; }

    // Register values as a master would read them; 0 outside the map.
    quint16 reg(quint16 address) const;
    // Sets a stored register without any range check (0x0010/0x0011 act at once). False for an
    // address outside the map and for 0x0003/0x0004, which follow the car.
    bool setReg(quint16 address, quint16 value);

    quint8 address() const { return quint8(regs_[kRegAddress]); }
    qint32 baudRate() const { return rateOfIndex(regs_[kRegBaudIndex]); }

    // The car.
    int carLayer() const { return carLayer_; }
    RunState runState() const { return runState_; }
    // Puts the car at a layer (inside the building), stopped; with `still` it stays there.
    void setCar(int layer, bool still);

    // Fault injection, effective from the next reply (0 = off). Setting one restarts its count.
    void setDropEvery(int n);
    void setCorruptEvery(int n);
    void setPauseEvery(int n, int pauseMs = 350);
    void setNoiseInterval(double seconds);
    void setTurnaround(int ms, bool fast);
    void setRefusal(const QList<quint16>& registers, quint8 code);
    void setJunkBehind(int bytes);
    // One burst of line noise now (nothing while a reply is going out).
    void sendNoise();

    const Counters& counters() const { return counters_; }
    int requestsSeen() const { return counters_.requestsSeen; }
    int repliesSent() const { return counters_.repliesSent; }
    int validRepliesSent() const { return counters_.validRepliesSent; }
    void resetCounters() { counters_ = {}; }

    // The line rate the master side set on its end, or 0 when unknown.
    qint32 lineRate() const;
    // The same for any pseudo-terminal master.
    static qint32 lineRateOf(int masterFd);

  signals:
    // A frame with a good CRC for this sensor (or a broadcast), as received.
    void requestReceived(const QByteArray& frame);
    // A reply after its last byte went out, as written (a corrupted CRC or garbling included).
    void replySent(const QByteArray& reply);
    // A reply that was withheld on purpose.
    void replyDropped(const QByteArray& reply);
    void noiseSent(const QByteArray& bytes);
    // Bytes of a request that arrived while a reply was still going out.
    void collision(const QByteArray& bytes);
    void hungUp();

  private:
    struct PendingWrite {
        quint16 address = 0;
        quint16 value = 0;
        bool active = false;
    };

    bool publishLink(QString* error);
    void withdrawLink();
    void closeTerminal();

    void onReadable();
    void onFrameSilence();
    void takeFrames();
    void processNext();
    QByteArray answer(const QByteArray& frame, PendingWrite& deferred);
    QByteArray exception(quint8 fc, quint8 code) const;
    QByteArray readRegisters(quint16 start, quint16 count, quint8 replyAddress) const;
    QByteArray writeSingle(const QByteArray& frame, PendingWrite& deferred);
    QByteArray writeMultiple(const QByteArray& frame);

    void sendReply(QByteArray reply, PendingWrite deferred);
    void transmitSome();
    void finishReply();
    bool busy() const;

    void carStep();
    void carPickTarget();
    void clampCar();

    Options options_;
    std::array<quint16, 0x80> regs_{};

    int masterFd_ = -1;
    int slaveFd_ = -1;
    int lockFd_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QString slavePath_;
    QString linkPath_;

    // Receiving.
    QByteArray rx_;
    bool resyncing_ = false;
    QElapsedTimer lastByteClock_;
    QTimer frameSilence_;
    QList<QByteArray> frames_;

    // Sending.
    QTimer turnaround_;
    QTimer txTimer_;
    QElapsedTimer txClock_;
    QByteArray tx_;
    qsizetype txSent_ = 0;
    qsizetype txBase_ = 0;
    bool txPausePending_ = false;
    bool txPausing_ = false;
    qsizetype txLead_ = 0; // lead bytes in front of the reply going out
    bool txFaulty_ = false;
    qint64 txStalledSince_ = -1;
    PendingWrite txDeferred_;
    QByteArray replyReady_;
    PendingWrite replyDeferred_;
    int replyIndex_ = 0;
    int dropBase_ = 0;
    int corruptBase_ = 0;
    int pauseBase_ = 0;

    // The car.
    int carLayer_ = 0;
    int carTarget_ = 0;
    qsizetype nextCarTarget_ = 0; // in options_.carTargets
    RunState runState_ = Stopped;
    bool carStill_ = false;
    QTimer carTimer_;

    QTimer noiseTimer_;
    QTimer hangupTimer_;
    QRandomGenerator random_;
    Counters counters_;
};
