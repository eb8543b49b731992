#pragma once

// One session with the floor sensor over the tool's serial port: the requests of every
// command, the reply matched against the pending request, the counters, polling, baud-rate
// discovery and the upload of the floor table. It reads what the technician typed through
// SessionInputs and reports everything the window shows through its signals; it knows no
// widget. All of it runs on the thread that owns it (the user-interface thread).

#include "common/showntexts.h"
#include "device/sessioninputs.h"
#include "device/sessionstate.h"
#include "serial/commport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class ReplyFrame;

inline const QString& kReceiveError = Texts::ReceiveError;

class SensorSession : public QObject {
    Q_OBJECT
  public:
    // The effect a reply frame was matched to.
    enum class ReplyKind {
        BaudFound,         // a broadcast reply carrying the rate under test
        DeviceAddress,     // a broadcast reply outside a discovery: the sensor's address
        Configuration,     // total floors, mode and type
        DetectionModeRead, // the configuration's mode alone
        SensorTypeRead,    // the configuration's type alone
        Status,            // running state and current floor
        TotalAcknowledged,
        DetectionModeAcknowledged,
        SensorTypeAcknowledged,
        BlockAcknowledged,
    };
    Q_ENUM(ReplyKind)

    // Runs an event that the session starts on its own (a timer tick, a fault of the line);
    // an error it lets through goes wherever the guard sends errors.
    using Guard = std::function<void(const std::function<void()>&)>;

    static constexpr int kTimerMs = 1000;
    // How long a request waits for its reply before the panel says it got none. The worst
    // honest case is a full block write at 1200 baud: 29 bytes out (242 ms), up to 600 ms for
    // the sensor to answer, 8 bytes back (67 ms), and the 300 ms of silence that end a chunk,
    // 1209 ms in all; the rest is room for a busy event loop. Polling asks every second, so
    // the deadline runs from the oldest request still unanswered, not the newest.
    static constexpr int kReplyDeadlineMs = 1500;

    SensorSession(SessionInputs& inputs, QObject* parent = nullptr);
    ~SensorSession() override;

    void setGuard(Guard guard) { guard_ = std::move(guard); }

    SessionState state;
    CommPort& port() { return port_; }
    QTimer& pollTimer() { return pollTimer_; }
    QTimer& discoveryTimer() { return discoveryTimer_; }

    // The port.
    void openOrClosePort();

    // Address and baud rate.
    void queryAddress();
    void writeNewAddress();
    void writeNewBaudRate();
    void startBaudDiscovery();
    void discoveryStep();

    // Mode, type and the configuration read-back.
    void writeDetectionMode();
    void writeSensorType();
    void readConfiguration();

    // Status polling.
    void pollOnce();
    void startPolling();
    void stopPolling();

    // The floor table and its upload.
    void generateFloorTable();
    void renumberFromLayer();
    void writeTotalFloors();
    void uploadFloorTable();
    // Replaces the table by one read from elsewhere, as generation would have made it.
    void setFloorTable(const FloorTable& floors);

    // One received chunk: logged whole, then read frame by frame (the line's echo of our own
    // requests skipped), each frame matched against the request pending at its turn. A chunk
    // without a valid reply, and any error while handling, end in kReceiveError; junk behind a
    // valid reply leaves what that reply showed.
    void receiveChunk(const QByteArray& chunk);

    // Register requests (functions 03, 06 and 10). Each is counted, written, made the pending
    // request and logged; none is sent while the address field is empty. An address field that
    // names no address throws ConversionError once the request is counted, before anything is
    // written.
    void readRegisters(quint8 reg, int count);
    void writeRegister(quint8 reg, int value);
    // The floors of layers start .. start+count-1 of `floors` from register 0x20+start on.
    // A count outside 1..10, or a layer outside the sensor's table, sends nothing; a layer
    // past the end of `floors` throws ListIndexError before anything is counted.
    void sendFloorBlock(const FloorTable& floors, int start, int count);

  signals:
    void frameSent(const QByteArray& frame);
    void chunkReceived(const QByteArray& chunk);
    void sentCountChanged(qint32 count);
    void receivedCountChanged(qint32 count);
    // The outcome of the last command (first status panel) and the port's state (second).
    void outcomeShown(const QString& text);
    void portStatusShown(const QString& text);
    // The port was opened (true) or closed (false).
    void portOpenChanged(bool open);
    // The port button offers to close the port (true) or to open it (false).
    void portShownOpenChanged(bool open);
    void discoveryRunningChanged(bool running);
    // A discovery moved on to the rate at this index of the rate list.
    void discoveryRateChosen(int index);
    void addressShown(const QString& text);
    void newAddressShown(const QString& text);
    void totalFloorsShown(const QString& text);
    void detectionModeShown(int index);
    void sensorTypeShown(int index);
    void statusShown(int floor, const QString& runningState, bool blinkOn);
    // The whole table changed (generated, renumbered or set).
    void floorTableChanged(const FloorTable& floors);
    // Generation put the renumbering fields back to its first layer.
    void renumberFieldsShown(const QString& layer, const QString& firstFloor);
    // A reply frame was matched to an effect, which runs right after.
    void replyMatched(SensorSession::ReplyKind kind);
    // A box for the technician: a command's own ("提示") or the plain one.
    void promptRequested(const QString& text);
    void noticeRequested(const QString& text);

  private:
    void guarded(const std::function<void()>& event);
    void countSent();
    std::optional<quint8> countRequest(bool forgetPending);
    void sendRequest(const QByteArray& frame, quint8 reg);
    void writeAwaitingReply(const QByteArray& frame);
    void forgetAwaitedReplies();
    void armReplyDeadline();
    void replyDeadlinePassed();
    bool partOfUpload(const AwaitedRequest& request) const;
    void refused(const AwaitedRequest& request, quint8 code);
    void writeToSensor(quint8 reg, QString value);
    void queryAtSelectedRate();
    void showDiscovery(bool running);
    void showPortButton(bool open);
    void showPortClosed();
    void reportLineFault();
    void writeChoice(int index, quint8 reg, const QString& askText);
    bool totalInRange(int& total);
    void abandonWrites();
    void writeTotalBeforeTable();
    void sendNextBlock();

    void dispatch(const ReplyFrame& reply, const std::optional<AwaitedRequest>& answered);
    void match(ReplyKind kind);
    void countReceived();
    void baudFound();
    void deviceAddressReplied(quint8 address);
    void statusReplied(const ReplyFrame& reply);
    void totalAcknowledged();
    void blockAcknowledged();

    SessionInputs& inputs_;
    CommPort port_;
    QTimer pollTimer_;
    QTimer discoveryTimer_;
    QTimer replyDeadline_;
    QElapsedTimer clock_;
    Guard guard_;
};
