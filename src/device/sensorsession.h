#pragma once

// One session with the floor sensor over the tool's serial port: the requests of every
// command, kept one at a time on the line, the reply proved to answer the request on the line,
// the counters, polling, baud-rate discovery and the upload of the floor table. It reads what the technician typed through
// SessionInputs and reports everything the window shows through its signals; it knows no
// widget. All of it runs on the thread that owns it (the user-interface thread).

#include "common/showntexts.h"
#include "device/request.h"
#include "device/runrecord.h"
#include "device/sessioninputs.h"
#include "device/sensorsearch.h"
#include "device/sessionstate.h"
#include "protocol/exchange.h"
#include "serial/commport.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class ReplyFrame;

inline const QString& kReceiveError = Texts::ReceiveError;
// A command while the port is closed: nothing is sent, counted or logged.
inline const QString& kPortNotOpen = Texts::PortNotOpen;

class SensorSession : public QObject {
    Q_OBJECT
  public:
    // The effect a reply frame was matched to.
    enum class ReplyKind {
        BaudFound,         // a broadcast reply carrying the rate under test
        DeviceAddress,     // a broadcast reply outside a discovery: the sensor's address
        Configuration,     // total floors, mode and type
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
    // How long a request keeps the line waiting for its reply before the panel says it got
    // none and the next request may go. The worst honest case is a full block write at 1200
    // baud: 29 bytes out (242 ms), up to 600 ms for the sensor to answer, 8 bytes back (67 ms),
    // and the 300 ms of silence that end a chunk, 1209 ms in all; the rest is room for a busy
    // event loop.
    static constexpr int kReplyDeadlineMs = 1500;
    // Commands waiting behind the request on the line. Poll ticks never pile up (one status
    // read at a time) and an upload queues one block at a time, so only clicks fill it: eight
    // clicks wait twelve seconds behind a silent sensor. A click beyond is refused with a text.
    static constexpr qsizetype kMaxQueued = 8;

    SensorSession(SessionInputs& inputs, QObject* parent = nullptr);
    ~SensorSession() override;

    void setGuard(Guard guard) { guard_ = std::move(guard); }

    SessionState state;
    // Every status read's outcome, in time order: the run curve's record. Each entry is in it
    // before the signal that reports it (statusShown, statusUnanswered, statusRefused).
    RunRecord record;
    // The clock of the record, wall-clock milliseconds since 1970.
    std::function<qint64()> clock = &QDateTime::currentMSecsSinceEpoch;
    CommPort& port() { return port_; }
    // What this opening of the port has shown of the line's echo.
    LineEcho lineEcho() const { return echo_; }
    // The request on the line (answered or past its deadline, until the next one goes out).
    std::optional<SensorRequest> requestOnLine() const;
    // A request keeps the line: sent, and neither answered nor past its deadline.
    bool lineBusy() const { return onLine_ && onLine_->awaiting; }
    qsizetype queuedRequests() const { return queue_.size(); }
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

    // The search for the sensor: every listed port at every rate, then the configuration and
    // the status read from the one that answered. A click while it runs stops it.
    void autoConnect();
    // Stops a running search (Esc), leaving the port closed, and says so.
    void stopAutoConnect();
    SensorSearch& search() { return search_; }

    // Mode, type and the configuration read-back.
    void writeDetectionMode();
    void writeSensorType();
    void readConfiguration();
    // Reads the configuration as readConfiguration() does (the window shows it as usual) and
    // calls `done` exactly once, from the event loop: with the reply, or with the first panel's
    // text on a refusal, on no reply by the deadline, when the port closes meanwhile, or when
    // the read cannot go out at all (port not open, no address, the line taken, queue full:
    // then nothing is sent).
    void readConfigurationThen(std::function<void(const ConfigurationReadBack&)> done);

    // Status polling: a click's read always queues; a tick's is dropped while a status read is
    // queued or on the line.
    void pollOnce();
    void pollTick();
    void startPolling();
    void stopPolling();

    // The floor table and its upload.
    void generateFloorTable();
    void renumberFromLayer();
    void writeTotalFloors();
    void uploadFloorTable();
    // Replaces the table by one read from elsewhere, as generation would have made it.
    void setFloorTable(const FloorTable& floors);

    // One received chunk: logged whole, then searched for the answer to the request on the
    // line (its echo skipped); only that answer takes effect. Everything else in it is logged
    // and leaves the panels as they were. An error while the answer takes effect ends in
    // kReceiveError.
    void receiveChunk(const QByteArray& chunk);

    // Register requests (functions 03, 06 and 10) to the address field's device. Each is
    // queued, then written, counted and logged when the line is free; none is sent while the
    // address field is empty. With the port closed nothing is sent, counted or logged, and the
    // first panel says so. An address field that names no address throws ConversionError
    // once the request is counted, before anything is written.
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
    void searchRunningChanged(bool running);
    // The search has made `done` of `total` probes.
    void searchProgress(int done, int total);
    // The search found the sensor on `port` at `rate`: the port and rate lists show them.
    void searchFound(const QString& port, const QString& rate);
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
    // A status read ended without a status: no reply within the deadline, or refused.
    void statusUnanswered();
    void statusRefused(quint8 code);

  private:
    // A request waiting for the line.
    struct Queued {
        QByteArray frame;
        bool counted = true; // a register request; the address query and the setting of a
                             // new address or rate are not counted
        int uploadRun = 0;
        int readBack = 0; // the readConfigurationThen() waiting for this request's end; 0: none
    };
    // The request on the line.
    struct OnLine {
        SensorRequest request;
        Exchange exchange;
        bool counted = true;
        int uploadRun = 0;
        bool awaiting = true; // neither answered nor past its deadline
        int readBack = 0;
    };

    void guarded(const std::function<void()>& event);
    void countSent();
    // The address of the field, for a request about to be queued; none, and nothing queued,
    // while the field is empty, the port is closed, the discovery has the line or the queue is
    // full (the panel then says why).
    std::optional<quint8> requestAddress(bool counted);
    void submit(const QByteArray& frame, bool counted = true);
    void sendNext();
    void transmit(const Queued& queued);
    void dropLine();
    void replyDeadlinePassed();
    bool partOfUpload(const OnLine& line) const;
    void refused(const OnLine& line, quint8 code);
    void writeToSensor(quint8 reg, const QString& value);
    void restoreQueriedAddress();
    void queryAtSelectedRate();
    void discoveryChunk(const QByteArray& chunk);
    void showDiscovery(bool running);
    void showSearch(bool running);
    void endSearch();
    void searchTrying(const QString& port, qint32 rate, int done, int total, bool slowPass);
    void sensorFound(const QString& port, qint32 rate, quint8 address);
    void sensorNotFound(const SensorSearch::Report& report);
    void showPortButton(bool open);
    void showPortClosed();
    void reportLineFault();
    void writeChoice(int index, quint8 reg, const QString& askText);
    // A configuration read of readConfigurationThen() ended (a ticket already ended: nothing),
    // or every one waiting ended with the port.
    void readBackEnded(int ticket, const ConfigurationReadBack& outcome);
    void readBacksDropped(const QString& why);
    bool totalInRange(int& total);
    void abandonWrites();
    void writeTotalBeforeTable();
    void sendNextBlock();
    // Notes the upload under way as the last one: finished, or stopped where it stands.
    void uploadEnded();

    void dispatch(const OnLine& line, const ReplyFrame& reply);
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
    SensorSearch search_;
    Guard guard_;
    QList<Queued> queue_;
    std::optional<OnLine> onLine_;
    LineEcho echo_ = LineEcho::Unknown;
    // A status read has gone ahead of a write to learn the line's echo in this opening.
    bool echoProbed_ = false;
    // What the address field showed before a query emptied it, until the query is answered.
    std::optional<QString> addressBeforeQuery_;
    // What a search found, shown again once the status read after it is answered.
    std::optional<QString> announce_;
    // The readConfigurationThen() calls waiting, by ticket.
    QHash<int, std::function<void(const ConfigurationReadBack&)>> readBacks_;
    int lastReadBack_ = 0;
};
