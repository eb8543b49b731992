#include "device/sensorsession.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "device/requesttexts.h"
#include "protocol/hexcodec.h"
#include "protocol/modbus.h"

#include <QDebug>

namespace {

constexpr int kStatusRegisters = 2;        // running state and current floor
constexpr int kConfigurationRegisters = 3; // total floors, mode, type

// The register writes that give the sensor a new address or baud rate.
constexpr quint8 kNewAddressRegister = Reg::DeviceAddress;
constexpr quint8 kNewBaudRegister = Reg::BaudIndex;

// A floor as the wire takes it: the low 16 bits of the exact value.
quint16 wireWord(qint64 floor) {
    return static_cast<quint16>(floor & 0xFFFF);
}

} // namespace

SensorSession::SensorSession(SessionInputs& inputs, QObject* parent)
    : QObject(parent), inputs_(inputs), port_(this), pollTimer_(this), discoveryTimer_(this),
      replyDeadline_(this), search_(port_, this) {
    pollTimer_.setInterval(kTimerMs);
    discoveryTimer_.setInterval(kTimerMs);
    replyDeadline_.setSingleShot(true);
    replyDeadline_.setTimerType(Qt::PreciseTimer);
    replyDeadline_.setInterval(kReplyDeadlineMs);
    connect(&replyDeadline_, &QTimer::timeout, this,
            [this] { guarded([this] { replyDeadlinePassed(); }); });
    connect(&pollTimer_, &QTimer::timeout, this, [this] { guarded([this] { pollTick(); }); });
    connect(&discoveryTimer_, &QTimer::timeout, this,
            [this] { guarded([this] { discoveryStep(); }); });
    connect(&port_, &CommPort::receiveData, this,
            [this](const QByteArray& chunk) { guarded([this, &chunk] { receiveChunk(chunk); }); });
    connect(&port_, &CommPort::lineFault, this, [this] { guarded([this] { reportLineFault(); }); });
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
    // Ending the session ends the program; the port goes with it.
    port_.close();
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

void SensorSession::openOrClosePort() {
    // The technician takes the port over from a search.
    if (state.searchRunning) endSearch();
    if (state.portShownOpen) {
        port_.close();
        dropLine();
        showPortClosed();
        return;
    }
    try {
        port_.portName = inputs_.portName();
        port_.setBaudRate(StrToInt(inputs_.baudRateText()));
        port_.open();
        dropLine();
        emit portOpenChanged(true);
        showPortButton(true);
        emit portStatusShown(Texts::PortOpened.arg(inputs_.portName(), inputs_.baudRateText()));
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
    if (state.searchRunning) return;
    dropLine();
    showPortClosed();
    emit promptRequested(Texts::LineLost);
}

// ---- Requests -------------------------------------------------------------------------------

void SensorSession::countSent() {
    ++state.sentCount;
    emit sentCountChanged(state.sentCount);
}

std::optional<SensorRequest> SensorSession::requestOnLine() const {
    if (!onLine_) return std::nullopt;
    return onLine_->request;
}

std::optional<quint8> SensorSession::requestAddress(bool counted) {
    const QString field = inputs_.addressText();
    if (AddressFieldEmpty(field)) return std::nullopt;
    // Nothing may look sent that cannot go out: no count, no log line.
    if (!port_.isOpen()) {
        emit outcomeShown(kPortNotOpen);
        return std::nullopt;
    }
    if (state.discoveryRunning) {
        emit outcomeShown(Texts::DiscoveryHasLine);
        return std::nullopt;
    }
    if (state.searchRunning) {
        emit outcomeShown(Texts::SearchHasLine);
        return std::nullopt;
    }
    if (queue_.size() >= kMaxQueued) {
        emit outcomeShown(Texts::QueueFull);
        return std::nullopt;
    }
    try {
        return ParseDeviceAddress(field);
    } catch (const ConversionError&) {
        // A request to a field that names no address fails once counted, as a request does
        // whose number cannot be read.
        if (counted) countSent();
        throw;
    }
}

// Queues a request; it goes out at once when the line is free.
void SensorSession::submit(const QByteArray& frame, bool counted) {
    queue_.append({frame, counted, state.upload.run});
    sendNext();
}

// One request on the line: the next one goes only when the one before was answered or its
// deadline passed. The first write after opening waits behind a status read, whose echo or
// its absence tells whether a copy of the write is its acknowledgement.
void SensorSession::sendNext() {
    if (lineBusy() || queue_.isEmpty()) return;
    const Queued& next = queue_.first();
    if (echo_ == LineEcho::Unknown && !echoProbed_ &&
        SensorRequest::FromFrame(next.frame).function == Fn::WriteSingle) {
        echoProbed_ = true;
        const quint8 address = static_cast<quint8>(next.frame.at(0));
        transmit({ReadRequest(address, Reg::RunningState, kStatusRegisters), true, 0});
        return;
    }
    transmit(queue_.takeFirst());
}

void SensorSession::transmit(const Queued& queued) {
    if (!port_.write(queued.frame)) {
        // The port went away between the click and the turn of this request.
        queue_.clear();
        emit outcomeShown(kPortNotOpen);
        readBacksDropped(kPortNotOpen);
        return;
    }
    onLine_ = OnLine{SensorRequest::FromFrame(queued.frame), Exchange{queued.frame}, queued.counted,
                     queued.uploadRun, true, queued.readBack};
    if (queued.counted) countSent();
    replyDeadline_.start();
    emit frameSent(queued.frame);
}

// A port closed or opened anew: nothing queued goes out, nothing written before can be
// answered on it, and the next adapter may echo or not.
void SensorSession::dropLine() {
    queue_.clear();
    onLine_.reset();
    replyDeadline_.stop();
    echo_ = LineEcho::Unknown;
    echoProbed_ = false;
    announce_.reset();
    restoreQueriedAddress();
    readBacksDropped(kPortNotOpen);
}

bool SensorSession::partOfUpload(const OnLine& line) const {
    if (line.uploadRun != state.upload.run) return false;
    switch (state.upload.stage) {
    case FloorUpload::Stage::TotalBeforeTable:
        return line.request.function == Fn::WriteSingle && line.request.reg == Reg::TotalFloors;
    case FloorUpload::Stage::Table:
        return line.request.function == Fn::WriteMultiple;
    default:
        return false;
    }
}

// The request stays on the line after its silence is shown: a late reply still takes effect
// until the next request goes out.
void SensorSession::replyDeadlinePassed() {
    if (!lineBusy()) return;
    OnLine& line = *onLine_;
    line.awaiting = false;
    announce_.reset();
    // An echoing adapter echoes whether or not the sensor answers: silence proves no echo.
    if (echo_ == LineEcho::Unknown && line.exchange.bytesHeard == 0) echo_ = LineEcho::Absent;
    if (partOfUpload(line)) {
        uploadEnded();
        emit outcomeShown(UploadStalledText(state.upload.acknowledged,
                                            static_cast<int>(state.upload.floors.size())));
    } else {
        emit outcomeShown(NoReplyText(line.request));
    }
    if (line.readBack) readBackEnded(line.readBack, {false, {}, NoReplyText(line.request)});
    if (line.request.isStatusRead()) {
        record.addNoReply(clock());
        emit statusUnanswered();
    }
    if (line.request.isBroadcast()) restoreQueriedAddress();
    sendNext();
}

// An exception reply: counting and the upload stay as they were.
void SensorSession::refused(const OnLine& line, quint8 code) {
    announce_.reset();
    if (line.readBack) readBackEnded(line.readBack, {false, {}, RefusalText(line.request, code)});
    if (line.request.isStatusRead()) {
        record.addRefusal(clock(), code);
        emit statusRefused(code);
    }
    if (line.request.isBroadcast()) restoreQueriedAddress();
    if (partOfUpload(line)) {
        uploadEnded();
        emit outcomeShown(UploadRefusedText(state.upload.acknowledged,
                                            static_cast<int>(state.upload.floors.size()),
                                            line.request, code));
        return;
    }
    emit outcomeShown(RefusalText(line.request, code));
}

void SensorSession::readRegisters(quint8 reg, int count) {
    const std::optional<quint8> address = requestAddress(true);
    if (!address) return;
    submit(ReadRequest(*address, reg, static_cast<quint16>(count)));
}

void SensorSession::writeRegister(quint8 reg, int value) {
    const std::optional<quint8> address = requestAddress(true);
    if (!address) return;
    submit(WriteSingleRequest(*address, reg, static_cast<quint8>(value)));
}

void SensorSession::sendFloorBlock(const FloorTable& floors, int start, int count) {
    if (count < 1 || count > kMaxBlockRegisters) return;
    if (start < 0 || start + count > kMaxLayers) return;
    if (start + count > floors.size()) throw ListIndexError(floors.size());
    const std::optional<quint8> address = requestAddress(true);
    if (!address) return;
    const quint8 reg = static_cast<quint8>(Reg::FloorTable + start);
    QList<quint16> words;
    for (int layer = start; layer < start + count; ++layer)
        words << wireWord(floors.at(layer));
    submit(WriteMultipleRequest(*address, reg, words));
}

// ---- Address and baud rate ------------------------------------------------------------------

// The broadcast query: one sensor on the bus answers it with its address. The field empties
// until the answer fills it, and shows again what it showed when no answer comes.
void SensorSession::queryAddress() {
    if (state.searchRunning) {
        emit outcomeShown(Texts::SearchHasLine);
        return;
    }
    if (!port_.isOpen()) {
        emit outcomeShown(kPortNotOpen);
        return;
    }
    if (state.discoveryRunning) {
        emit outcomeShown(Texts::DiscoveryHasLine);
        return;
    }
    if (queue_.size() >= kMaxQueued) {
        emit outcomeShown(Texts::QueueFull);
        return;
    }
    if (!addressBeforeQuery_) addressBeforeQuery_ = inputs_.addressText();
    emit addressShown(QString());
    submit(SensorSearch::Query(), false);
}

void SensorSession::restoreQueriedAddress() {
    if (!addressBeforeQuery_) return;
    emit addressShown(*addressBeforeQuery_);
    addressBeforeQuery_.reset();
}

// A single-register write of a new address or rate to the device the address field names,
// outside the counted requests. `value` is the hex text chosen; one that is no byte of hex
// (a rate list showing no item gives -1) sends nothing.
void SensorSession::writeToSensor(quint8 reg, const QString& value) {
    bool ok = false;
    const uint word = value.toUInt(&ok, 16);
    if (!ok || word > 0xFF) return;
    const std::optional<quint8> address = requestAddress(false);
    if (!address) return;
    submit(WriteSingleRequest(*address, reg, static_cast<quint16>(word)), false);
}

// The new address is read like the device address field: one or two hex digits of either
// case; nothing is sent for an empty field, and anything else is refused before the line.
void SensorSession::writeNewAddress() {
    const std::optional<quint8> address = ParseDeviceAddress(inputs_.newAddressText());
    if (!address) return;
    // The field shows the address as it goes on the line ("5" becomes "05").
    const QString value = IntToHex(*address, 2);
    emit newAddressShown(value);
    writeToSensor(kNewAddressRegister, value);
}

void SensorSession::writeNewBaudRate() {
    writeToSensor(kNewBaudRegister, QString::number(inputs_.newBaudIndex()));
}

void SensorSession::deviceAddressReplied(quint8 address) {
    addressBeforeQuery_.reset();
    emit addressShown(IntToHex(address, 2));
}

// ---- Mode, type, configuration --------------------------------------------------------------

void SensorSession::writeChoice(int index, quint8 reg, const QString& askText) {
    stopPolling();
    if (index != 0 && index != 1) {
        emit promptRequested(askText);
        return;
    }
    writeRegister(reg, index);
}

void SensorSession::writeDetectionMode() {
    writeChoice(inputs_.detectionModeIndex(), Reg::DetectionMode, Texts::ChooseDetectionMode);
}

void SensorSession::writeSensorType() {
    writeChoice(inputs_.sensorTypeIndex(), Reg::SensorType, Texts::ChooseSensorType);
}

void SensorSession::readConfiguration() {
    stopPolling();
    readRegisters(Reg::TotalFloors, kConfigurationRegisters);
}

// ---- Polling --------------------------------------------------------------------------------

void SensorSession::pollOnce() {
    readRegisters(Reg::RunningState, kStatusRegisters);
}

void SensorSession::pollTick() {
    if (onLine_ && onLine_->awaiting && onLine_->request.isStatusRead()) return;
    for (const Queued& q : queue_)
        if (SensorRequest::FromFrame(q.frame).isStatusRead()) return;
    pollOnce();
}

void SensorSession::startPolling() {
    // Starting the running timer again would restart its period.
    if (!pollTimer_.isActive()) pollTimer_.start();
}

void SensorSession::stopPolling() {
    pollTimer_.stop();
}
