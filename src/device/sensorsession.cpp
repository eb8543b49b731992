#include "device/sensorsession.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "device/requesttexts.h"
#include "protocol/modbus.h"
#include "serial/commport.h"

#include <QDebug>
#include <QTimer>
#include <utility>

namespace {
using Outcome = LineRequest::Outcome;
} // namespace

SensorSession::SensorSession(SessionInputs& inputs, QObject* parent, ByteChannel* channel,
                             LineClock* clock)
    : QObject(parent), inputs_(inputs),
      ownChannel_(channel ? nullptr : std::make_unique<CommPort>()),
      line_(std::make_unique<SensorLine>(channel ? *channel : *ownChannel_,
                                         clock ? *clock : SystemClock::instance())),
      pollTimer_(line_->clock().timer(this)), discovery_(*line_, this), search_(*line_, this),
      upload_(*line_, this) {
    pollTimer_->setInterval(kPollIntervalMs);
    connect(pollTimer_, &LineTimer::timeout, this, [this] { guarded([this] { pollTick(); }); });

    SensorLine& line = *line_;
    connect(&line, &SensorLine::frameSent, this, &SensorSession::frameSent);
    connect(&line, &SensorLine::received, this, &SensorSession::chunkReceived);
    connect(&line, &SensorLine::sentCountChanged, this, &SensorSession::sentCountChanged);
    connect(&line, &SensorLine::receivedCountChanged, this, &SensorSession::receivedCountChanged);
    connect(&line, &SensorLine::lineFault, this,
            [this] { guarded([this] { reportLineFault(); }); });
    // The status read that settles the echo before a write is shown as any status read.
    connect(&line, &SensorLine::echoSettling, this, &SensorSession::follow);

    connect(&upload_, &FloorUploader::shown, this, &SensorSession::outcomeShown);
    connect(&upload_, &FloorUploader::ended, this,
            [this](const ConfirmedUpload& upload) { state.lastUpload = upload; });

    discovery_.setGuard([this](const std::function<void()>& event) { guarded(event); });
    connect(&discovery_, &BaudDiscovery::rateChosen, this, [this](int index) {
        emit discoveryRateChosen(index);
        emit portOpenChanged(false);
    });
    connect(&discovery_, &BaudDiscovery::found, this, [this](qint32 rate) {
        emit portOpenChanged(true);
        emit portStatusShown(Texts::BaudFound.arg(rate));
        showDiscovery(false);
        showPortButton(true);
    });
    connect(&discovery_, &BaudDiscovery::notFound, this, [this] {
        emit portOpenChanged(false);
        emit portStatusShown(Texts::BaudNotFound);
        showDiscovery(false);
        // The scan leaves the port closed; the button must offer to open it.
        showPortButton(false);
    });

    connect(&search_, &SensorSearch::trying, this,
            [this](const QString& port, qint32 rate, int done, int total, bool slow) {
                guarded([&] { searchTrying(port, rate, done, total, slow); });
            });
    connect(&search_, &SensorSearch::found, this,
            [this](const QString& port, qint32 rate, quint8 address) {
                guarded([&] { sensorFound(port, rate, address); });
            });
    connect(&search_, &SensorSearch::notFound, this, [this](const SensorSearch::Report& report) {
        guarded([&] { sensorNotFound(report); });
    });
}

SensorSession::~SensorSession() {
    // Ending the session ends the program; the port goes with it, and nothing it reports then
    // may reach a window being destroyed.
    blockSignals(true);
    line_.reset();
}

void SensorSession::guarded(const std::function<void()>& event) {
    if (guard_) {
        guard_(event);
        return;
    }
    try {
        event();
    } catch (const AppError& e) {
        qCritical().noquote() << e.text();
    }
}

// ---- The port -------------------------------------------------------------------------------

void SensorSession::showPortButton(bool open) {
    state.portShownOpen = open;
    emit portShownOpenChanged(open);
}

void SensorSession::showPortClosed() {
    emit portOpenChanged(false);
    showDiscovery(false);
    showPortButton(false);
    emit portStatusShown(Texts::PortClosed.arg(inputs_.portName()));
}

void SensorSession::showPortOpened(const QString& port, const QString& rate) {
    emit portOpenChanged(true);
    showPortButton(true);
    emit portStatusShown(Texts::PortOpened.arg(port, rate));
}

// What a port closed or opened anew leaves behind: no search result to announce.
void SensorSession::lineDropped() {
    announce_.reset();
}

void SensorSession::openOrClosePort() {
    // The technician takes the port over from a search or a discovery.
    if (search_.running()) endSearch();
    if (state.portShownOpen) {
        discovery_.stop();
        line_->close();
        lineDropped();
        showPortClosed();
        return;
    }
    // A running discovery holds the port: it is not opened twice, and the scan goes on.
    if (discovery_.running()) {
        emit promptRequested(Texts::OpenFailed);
        return;
    }
    try {
        const qint32 rate = StrToInt(inputs_.baudRateText());
        line_->open(inputs_.portName(), rate);
        lineDropped();
        showPortOpened(inputs_.portName(), inputs_.baudRateText());
    } catch (const PortError& e) {
        // The reason, where the port gives one, on a line of its own.
        emit promptRequested(e.reason().isEmpty()
                                 ? Texts::OpenFailed
                                 : Texts::OpenFailed + QLatin1Char('\n') + e.reason());
    } catch (const ConversionError&) {
        // The rate is no number: the box says so, as it names the cause of every failure.
        emit promptRequested(Texts::OpenFailed + QLatin1Char('\n') +
                             Texts::ReasonBadRate.arg(inputs_.baudRateText()));
    }
}

void SensorSession::reportLineFault() {
    // A probe's port that fails is the search's business: it moves on when the probe's time is
    // up, and its end text is the report; no box.
    if (search_.running()) return;
    discovery_.stop();
    lineDropped();
    showPortClosed();
    emit promptRequested(Texts::LineLost);
}

// ---- Requests -------------------------------------------------------------------------------

QString SensorSession::clickRefusal() const {
    if (search_.running()) return Texts::SearchHasLine;
    // Nothing may look sent that cannot go out: no count, no log line.
    if (!line_->isOpen()) return kPortNotOpen;
    if (discovery_.running()) return Texts::DiscoveryHasLine;
    if (line_->refusal(SensorLine::Turn::Queue) == SensorLine::Refusal::QueueFull)
        return Texts::QueueFull;
    return {};
}

bool SensorSession::lineTakesClick() {
    const QString refusal = clickRefusal();
    if (refusal.isEmpty()) return true;
    emit outcomeShown(refusal);
    return false;
}

std::optional<quint8> SensorSession::clickAddress() {
    const QString field = inputs_.addressText();
    if (AddressFieldEmpty(field)) return std::nullopt;
    if (!lineTakesClick()) return std::nullopt;
    return ParseDeviceAddress(field);
}

LineRequest* SensorSession::submitClick(const SensorRequest& request) {
    LineRequest* handle = line_->submit(request);
    follow(handle);
    return handle;
}

void SensorSession::follow(LineRequest* request) {
    connect(request, &LineRequest::finished, this,
            [this, request] { guarded([this, request] { requestEnded(request); }); });
    connect(request, &LineRequest::answeredLate, this,
            [this, request] { guarded([this, request] { requestEnded(request); }); });
}

// Every request of a command ends in the first panel: its effect, the sensor's refusal, its
// silence with what was heard instead, or the port closed under it.
void SensorSession::requestEnded(LineRequest* request) {
    const SensorRequest& r = request->request();
    const bool statusRead = r.isStatusRead();
    // The first panel's text for an end without the answer.
    QString failure;
    switch (request->outcome()) {
    case Outcome::Answered:
        answered(request);
        break;
    case Outcome::Refused:
        announce_.reset();
        if (statusRead) {
            record.addRefusal(clock().wallNow(), request->exceptionCode());
            emit statusRefused(request->exceptionCode());
        }
        failure = RefusalText(r, request->exceptionCode());
        break;
    case Outcome::NoReply:
        announce_.reset();
        failure = NoReplyText(r, request->heard());
        if (statusRead) {
            record.addNoReply(clock().wallNow());
            emit statusUnanswered();
        }
        break;
    case Outcome::Dropped:
        failure = DroppedText(r);
        break;
    case Outcome::Waiting:
        return;
    }
    if (!failure.isEmpty()) emit outcomeShown(failure);
    if (r.purpose == Purpose::AddressQuery && request->outcome() != Outcome::Answered)
        restoreQueriedAddress();
    for (qsizetype i = 0; i < readBacks_.size();) {
        if (readBacks_.at(i).first != request) {
            ++i;
            continue;
        }
        auto done = readBacks_.takeAt(i).second;
        ConfigurationReadBack back;
        back.answered = request->outcome() == Outcome::Answered;
        if (back.answered)
            back.configuration = ReadConfiguration(ReplyFrame(request->reply()));
        else
            back.failure = failure;
        endReadBack(std::move(done), back);
    }
}

void SensorSession::answered(LineRequest* request) {
    // The answer clears the panel; its effect may fill it again.
    emit outcomeShown(QStringLiteral(" "));
    const ReplyFrame reply(request->reply());
    try {
        switch (request->request().purpose) {
        case Purpose::StatusRead:
            statusReplied(reply);
            // The search's last step: what it found stays in the panel.
            if (announce_) emit outcomeShown(*std::exchange(announce_, std::nullopt));
            break;
        case Purpose::ConfigurationRead:
            configurationReplied(reply);
            break;
        case Purpose::AddressQuery:
            addressAnswered(reply);
            break;
        case Purpose::DetectionModeWrite:
            emit outcomeShown(Texts::DetectionModeDone);
            break;
        case Purpose::SensorTypeWrite:
            emit outcomeShown(Texts::SensorTypeDone);
            break;
        case Purpose::AddressWrite:
            newAddressTaken(request->request());
            break;
        case Purpose::BaudWrite:
            newRateTaken(request->request());
            break;
        default:
            break;
        }
    } catch (const AppError&) {
        // Whatever went wrong while an answer took effect, the technician sees one text for it.
        emit outcomeShown(kReceiveError);
    }
}

// ---- Address and baud rate ------------------------------------------------------------------

// The broadcast query: one sensor on the bus answers it with its address. The field empties
// until the answer fills it, and shows again what it showed when no answer comes.
void SensorSession::queryAddress() {
    if (!lineTakesClick()) return;
    if (!addressBeforeQuery_) addressBeforeQuery_ = inputs_.addressText();
    emit addressShown(QString());
    submitClick(SensorRequest::AddressQuery());
}

void SensorSession::addressAnswered(const ReplyFrame& reply) {
    if (!reply.isBroadcastValue()) {
        restoreQueriedAddress();
        return;
    }
    addressBeforeQuery_.reset();
    emit addressShown(IntToHex(reply.broadcastValue(), 2));
}

void SensorSession::restoreQueriedAddress() {
    if (!addressBeforeQuery_) return;
    emit addressShown(*addressBeforeQuery_);
    addressBeforeQuery_.reset();
}

// The new address is read like the device address field: one or two hex digits of either
// case; nothing is sent for an empty field, and anything else is refused before the line, as
// is an address no sensor may have (00, F8–FF).
void SensorSession::writeNewAddress() {
    const std::optional<quint8> newAddress = ParseDeviceAddress(inputs_.newAddressText());
    if (!newAddress) return;
    if (!IsOwnAddress(*newAddress)) {
        emit promptRequested(Texts::NewAddressNotOwn.arg(IntToHex(*newAddress, 2)));
        return;
    }
    // The field shows the address as it goes on the line ("5" becomes "05").
    emit newAddressShown(IntToHex(*newAddress, 2));
    const std::optional<quint8> address = clickAddress();
    if (!address) return;
    submitClick(
        SensorRequest::Write(Purpose::AddressWrite, *address, Reg::DeviceAddress, *newAddress));
}

// The sensor answers at its new address from now on: the next command goes there.
void SensorSession::newAddressTaken(const SensorRequest& request) {
    const QString address = IntToHex(request.value, 2);
    emit addressShown(address);
    emit outcomeShown(Texts::AddressChanged.arg(address));
}

void SensorSession::writeNewBaudRate() {
    const int index = inputs_.newBaudIndex();
    if (index < 0 || index >= SensorSearch::kRates.size()) return;
    const std::optional<quint8> address = clickAddress();
    if (!address) return;
    submitClick(SensorRequest::Write(Purpose::BaudWrite, *address, Reg::BaudIndex,
                                     static_cast<quint16>(index)));
}

// The sensor takes its new rate after its acknowledgement: the port follows it, so that the
// next command reaches it.
void SensorSession::newRateTaken(const SensorRequest& request) {
    const qint32 rate = SensorSearch::kRates.value(request.value);
    const QString rateText = QString::number(rate);
    if (!line_->setRate(rate)) {
        emit outcomeShown(Texts::BaudChangedPortRefused.arg(rateText));
        return;
    }
    emit baudRateShown(rateText);
    emit portStatusShown(Texts::PortOpened.arg(line_->portName(), rateText));
    emit outcomeShown(Texts::BaudChanged.arg(rateText));
}

void SensorSession::showDiscovery(bool running) {
    emit discoveryRunningChanged(running);
}

void SensorSession::startBaudDiscovery() {
    // The technician takes the port over from a search.
    if (search_.running()) endSearch();
    lineDropped();
    showDiscovery(true);
    try {
        discovery_.start(inputs_.portName());
        emit portOpenChanged(true);
    } catch (const AppError&) {
        // Without an open port no step will ever run; nothing may show a scan, nor the port
        // button an open port.
        emit portOpenChanged(false);
        showDiscovery(false);
        showPortButton(false);
        throw;
    }
}

// ---- Mode, type, configuration --------------------------------------------------------------

void SensorSession::writeChoice(int index, quint8 reg, Purpose purpose, const QString& askText) {
    stopPolling();
    if (index != 0 && index != 1) {
        emit promptRequested(askText);
        return;
    }
    const std::optional<quint8> address = clickAddress();
    if (!address) return;
    submitClick(SensorRequest::Write(purpose, *address, reg, static_cast<quint16>(index)));
}

void SensorSession::writeDetectionMode() {
    writeChoice(inputs_.detectionModeIndex(), Reg::DetectionMode, Purpose::DetectionModeWrite,
                Texts::ChooseDetectionMode);
}

void SensorSession::writeSensorType() {
    writeChoice(inputs_.sensorTypeIndex(), Reg::SensorType, Purpose::SensorTypeWrite,
                Texts::ChooseSensorType);
}

void SensorSession::readConfiguration() {
    stopPolling();
    const std::optional<quint8> address = clickAddress();
    if (!address) return;
    submitClick(SensorRequest::ConfigurationRead(*address));
}

void SensorSession::readConfigurationThen(std::function<void(const ConfigurationReadBack&)> done) {
    stopPolling();
    const QString field = inputs_.addressText();
    QString failure = AddressFieldEmpty(field) ? Texts::ReportNoAddress : clickRefusal();
    std::optional<quint8> address;
    if (failure.isEmpty()) {
        try {
            address = ParseDeviceAddress(field);
        } catch (const ConversionError& e) {
            failure = e.text();
        }
    }
    if (!address) {
        if (failure != Texts::ReportNoAddress) emit outcomeShown(failure);
        ConfigurationReadBack back;
        back.failure = failure;
        endReadBack(std::move(done), back);
        return;
    }
    readBacks_.append({submitClick(SensorRequest::ConfigurationRead(*address)), std::move(done)});
}

// From the event loop, through the guard: the caller never runs inside the line's own handling.
void SensorSession::endReadBack(std::function<void(const ConfigurationReadBack&)> done,
                                const ConfigurationReadBack& back) {
    QTimer::singleShot(0, this, [this, done = std::move(done), back] {
        guarded([&] { done(back); });
    });
}

void SensorSession::configurationReplied(const ReplyFrame& reply) {
    const SensorConfiguration c = ReadConfiguration(reply);
    emit totalFloorsShown(QString::number(c.totalFloors));
    emit detectionModeShown(c.detectionMode);
    emit sensorTypeShown(c.sensorType);
}

// ---- Polling --------------------------------------------------------------------------------

void SensorSession::pollOnce() {
    const std::optional<quint8> address = clickAddress();
    if (!address) return;
    submitClick(SensorRequest::StatusRead(*address));
}

void SensorSession::pollTick() {
    // One status read at a time: a tick while one waits or keeps the line would only pile up.
    if (line_->pending(Purpose::StatusRead)) return;
    pollOnce();
}

void SensorSession::startPolling() {
    // Starting the running timer again would restart its period.
    if (!pollTimer_->isActive()) pollTimer_->start();
}

void SensorSession::stopPolling() {
    pollTimer_->stop();
}

void SensorSession::setPollInterval(int ms) {
    ms = qMax(1, ms);
    if (ms == pollTimer_->interval()) return;
    pollTimer_->setInterval(ms);
    if (pollTimer_->isActive()) pollTimer_->start();
}

void SensorSession::statusReplied(const ReplyFrame& reply) {
    const SensorStatus status = ReadStatus(reply);
    state.replyBlinkOn = !state.replyBlinkOn;
    record.addReply(clock().wallNow(), DisplayedFloor(status.floorByte), status.runningState);
    emit statusShown(DisplayedFloor(status.floorByte), RunningStateText(status.runningState),
                     state.replyBlinkOn);
}

