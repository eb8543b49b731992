#pragma once

// One session with the floor sensor: the commands the window's buttons give, each a request
// to the line's owner with its outcome shown; polling, the floor table and its upload,
// baud-rate discovery and the search for the sensor. It reads what the technician typed through
// SessionInputs and reports everything the window shows through its signals; it knows no
// widget. All of it runs on the thread that owns it (the user-interface thread).

#include "common/showntexts.h"
#include "device/discovery.h"
#include "device/floorupload.h"
#include "device/lineclock.h"
#include "device/request.h"
#include "device/runrecord.h"
#include "device/sensorline.h"
#include "device/sensorsearch.h"
#include "device/sessioninputs.h"
#include "device/sessionstate.h"
#include "protocol/replies.h"
#include "serial/bytechannel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

inline const QString& kReceiveError = Texts::ReceiveError;
// A command while the port is closed: nothing is sent, counted or logged.
inline const QString& kPortNotOpen = Texts::PortNotOpen;

class SensorSession : public QObject {
    Q_OBJECT
  public:
    // Runs an event that the session starts on its own (a timer tick, a request's end, a fault
    // of the line); an error it lets through goes wherever the guard sends errors.
    using Guard = std::function<void(const std::function<void()>&)>;

    // Polling's period unless the run curve asks for a shorter one.
    static constexpr int kPollIntervalMs = 1000;
    static constexpr int kReplyDeadlineMs = SensorLine::kReplyDeadlineMs;
    static constexpr qsizetype kMaxQueued = SensorLine::kMaxQueued;

    // The line runs on `channel` (the tool's serial port when none) and `clock` (the system's
    // when none); both outlive the session.
    explicit SensorSession(SessionInputs& inputs, QObject* parent = nullptr,
                           ByteChannel* channel = nullptr, LineClock* clock = nullptr);
    ~SensorSession() override;

    void setGuard(Guard guard) { guard_ = std::move(guard); }

    SessionState state;
    // Every status read's outcome, in time order: the run curve's record. Each entry is in it
    // before the signal that reports it (statusShown, statusUnanswered, statusRefused).
    RunRecord record;

    SensorLine& line() { return *line_; }
    const SensorLine& line() const { return *line_; }
    ByteChannel& port() { return line_->channel(); }
    LineClock& clock() { return line_->clock(); }
    LineEcho lineEcho() const { return line_->echo(); }
    const LineRequest* requestOnLine() const { return line_->onLine(); }
    bool lineBusy() const { return line_->busy(); }
    qsizetype queuedRequests() const { return line_->queued(); }
    LineTimer& pollTimer() { return *pollTimer_; }
    BaudDiscovery& discovery() { return discovery_; }
    SensorSearch& search() { return search_; }
    FloorUploader& upload() { return upload_; }

    // The port.
    void openOrClosePort();

    // Address and baud rate.
    void queryAddress();
    void writeNewAddress();
    void writeNewBaudRate();
    void startBaudDiscovery();

    // The search for the sensor: every listed port at every rate, then the configuration and
    // the status read from the one that answered. A click while it runs stops it.
    void autoConnect();
    // Stops a running search (Esc), leaving the port closed, and says so.
    void stopAutoConnect();

    // Mode, type and the configuration read-back.
    void writeDetectionMode();
    void writeSensorType();
    void readConfiguration();
    // Reads the configuration as readConfiguration() does (the window shows it as usual) and
    // calls `done` exactly once, from the event loop, through the guard: with the answer, or
    // with the first panel's text on a refusal, on no reply, when the port closes meanwhile, or
    // when the read cannot go out at all (then nothing is sent).
    void readConfigurationThen(std::function<void(const ConfigurationReadBack&)> done);

    // Status polling: a click's read always queues; a tick's is dropped while a status read is
    // queued or on the line.
    void pollOnce();
    void pollTick();
    void startPolling();
    void stopPolling();
    // Polling's period: kPollIntervalMs at start, or shorter while the run curve is open. A
    // running timer starts over with the new period at once; at any period a tick is still
    // dropped while a status read waits.
    void setPollInterval(int ms);
    int pollIntervalMs() const { return pollTimer_->interval(); }

    // The floor table and its upload.
    void generateFloorTable();
    void renumberFromLayer();
    void writeTotalFloors();
    void uploadFloorTable();
    // Replaces the table by one read from elsewhere, as generation would have made it.
    void setFloorTable(const FloorTable& floors);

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
    // The port runs at a new rate (the sensor took it): the rate list shows it.
    void baudRateShown(const QString& rate);
    void totalFloorsShown(const QString& text);
    void detectionModeShown(int index);
    void sensorTypeShown(int index);
    void statusShown(int floor, const QString& runningState, bool blinkOn);
    // The whole table changed (generated, renumbered or set).
    void floorTableChanged(const FloorTable& floors);
    // Generation put the renumbering fields back to its first layer.
    void renumberFieldsShown(const QString& layer, const QString& firstFloor);
    // A box for the technician: a command's own ("提示") or the plain one.
    void promptRequested(const QString& text);
    void noticeRequested(const QString& text);
    // A status read ended without a status: no reply within the deadline, or refused.
    void statusUnanswered();
    void statusRefused(quint8 code);

  private:
    using Purpose = SensorRequest::Purpose;

    void guarded(const std::function<void()>& event);
    // The address the field names for a click's request; none, and nothing sent, while the
    // field is empty, the port is closed, discovery or the search has the line, or the queue is
    // full (the first panel then says why). A field that names no address throws
    // ConversionError.
    std::optional<quint8> clickAddress();
    // Why a click may not put a request on the line now (empty: it may).
    QString clickRefusal() const;
    // Whether a click may put a request on the line now; the first panel says why not.
    bool lineTakesClick();
    // Submits a click's request; its end is shown by requestEnded().
    LineRequest* submitClick(const SensorRequest& request);
    void follow(LineRequest* request);
    void requestEnded(LineRequest* request);
    void answered(LineRequest* request);
    void statusReplied(const ReplyFrame& reply);
    void configurationReplied(const ReplyFrame& reply);
    void addressAnswered(const ReplyFrame& reply);
    void newAddressTaken(const SensorRequest& request);
    void newRateTaken(const SensorRequest& request);
    void restoreQueriedAddress();
    void endReadBack(std::function<void(const ConfigurationReadBack&)> done,
                     const ConfigurationReadBack& back);

    void showPortButton(bool open);
    void showPortClosed();
    void showPortOpened(const QString& port, const QString& rate);
    void lineDropped();
    void reportLineFault();
    void writeChoice(int index, quint8 reg, Purpose purpose, const QString& askText);
    bool totalInRange(int& total);

    void showDiscovery(bool running);
    void showSearch(bool running);
    void endSearch();
    void searchTrying(const QString& port, qint32 rate, int done, int total, bool slowPass);
    void sensorFound(const QString& port, qint32 rate, quint8 address);
    void sensorNotFound(const SensorSearch::Report& report);

    SessionInputs& inputs_;
    std::unique_ptr<ByteChannel> ownChannel_;
    std::unique_ptr<SensorLine> line_;
    LineTimer* pollTimer_ = nullptr;
    BaudDiscovery discovery_;
    SensorSearch search_;
    FloorUploader upload_;
    Guard guard_;
    // What the address field showed before a query emptied it, until the query ends.
    std::optional<QString> addressBeforeQuery_;
    // What a search found, shown again once the status read after it is answered.
    std::optional<QString> announce_;
    // Read-backs waiting for the configuration's answer, with the request they wait for.
    QList<std::pair<QPointer<LineRequest>, std::function<void(const ConfigurationReadBack&)>>>
        readBacks_;
};
