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
      replyDeadline_(this) {
    pollTimer_.setInterval(kTimerMs);
    discoveryTimer_.setInterval(kTimerMs);
    replyDeadline_.setSingleShot(true);
    replyDeadline_.setTimerType(Qt::PreciseTimer);
    clock_.start();
    connect(&replyDeadline_, &QTimer::timeout, this,
            [this] { guarded([this] { replyDeadlinePassed(); }); });
    connect(&pollTimer_, &QTimer::timeout, this, [this] { guarded([this] { pollOnce(); }); });
    connect(&discoveryTimer_, &QTimer::timeout, this,
            [this] { guarded([this] { discoveryStep(); }); });
    connect(&port_, &CommPort::receiveData, this,
            [this](const QByteArray& chunk) { guarded([this, &chunk] { receiveChunk(chunk); }); });
    connect(&port_, &CommPort::lineFault, this, [this] { guarded([this] { reportLineFault(); }); });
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
    if (state.portShownOpen) {
        port_.close();
        forgetAwaitedReplies();
        showPortClosed();
        return;
    }
    try {
        port_.portName = inputs_.portName();
        port_.setBaudRate(StrToInt(inputs_.baudRateText()));
        port_.open();
        forgetAwaitedReplies();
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
    forgetAwaitedReplies();
    showPortClosed();
    emit promptRequested(Texts::LineLost);
}

// ---- Requests -------------------------------------------------------------------------------

void SensorSession::countSent() {
    ++state.sentCount;
    emit sentCountChanged(state.sentCount);
}

void SensorSession::sendRequest(const QByteArray& frame, quint8 reg) {
    writeAwaitingReply(frame);
    state.pendingRegister = reg;
    emit frameSent(frame);
}

// ---- Replies awaited ------------------------------------------------------------------------

// Writes a request whose reply is awaited; only a frame that went out can be answered.
void SensorSession::writeAwaitingReply(const QByteArray& frame) {
    if (!port_.write(frame)) return;
    state.awaited.add(AwaitedFromFrame(frame, clock_.elapsed()));
    armReplyDeadline();
}

// A port closed or opened anew: nothing written before can be answered on it.
void SensorSession::forgetAwaitedReplies() {
    state.awaited.clear();
    replyDeadline_.stop();
}

void SensorSession::armReplyDeadline() {
    const std::optional<qint64> next = state.awaited.nextDeadline(kReplyDeadlineMs);
    if (!next) {
        replyDeadline_.stop();
        return;
    }
    replyDeadline_.start(static_cast<int>(qMax<qint64>(0, *next - clock_.elapsed())));
}

bool SensorSession::partOfUpload(const AwaitedRequest& request) const {
    switch (state.upload.stage) {
    case FloorUpload::Stage::TotalBeforeTable:
        return request.function == Fn::WriteSingle && request.reg == Reg::TotalFloors;
    case FloorUpload::Stage::Table:
        return request.function == Fn::WriteMultiple;
    default:
        return false;
    }
}

// The requests stay awaited after their silence is shown: a late reply still takes effect.
void SensorSession::replyDeadlinePassed() {
    const QList<AwaitedRequest> overdue =
        state.awaited.takeOverdue(clock_.elapsed(), kReplyDeadlineMs);
    armReplyDeadline();
    if (overdue.isEmpty()) return;
    const AwaitedRequest& latest = overdue.last();
    if (partOfUpload(latest)) {
        emit outcomeShown(UploadStalledText(state.upload.acknowledged,
                                            static_cast<int>(state.upload.floors.size())));
        return;
    }
    emit outcomeShown(NoReplyText(latest));
}

// An exception reply: counting and the pending request stay as they were.
void SensorSession::refused(const AwaitedRequest& request, quint8 code) {
    if (partOfUpload(request)) {
        emit outcomeShown(UploadRefusedText(state.upload.acknowledged,
                                            static_cast<int>(state.upload.floors.size()),
                                            request, code));
        return;
    }
    emit outcomeShown(RefusalText(request, code));
}

// Counts a request to the device the address field names, and gives that address; none, and
// nothing counted, while the field is empty. A field that names no address throws once the
// request is counted.
std::optional<quint8> SensorSession::countRequest(bool forgetPending) {
    const QString field = inputs_.addressText();
    if (AddressFieldEmpty(field)) return std::nullopt;
    countSent();
    if (forgetPending) state.pendingRegister.reset();
    return ParseDeviceAddress(field);
}

void SensorSession::readRegisters(quint8 reg, int count) {
    const std::optional<quint8> address = countRequest(true);
    if (!address) return;
    sendRequest(ReadRequest(*address, reg, static_cast<quint16>(count)), reg);
    if (reg == Reg::RunningState) state.statusReadOutstanding = true;
}

void SensorSession::writeRegister(quint8 reg, int value) {
    const std::optional<quint8> address = countRequest(true);
    if (!address) return;
    sendRequest(WriteSingleRequest(*address, reg, static_cast<quint8>(value)), reg);
}

void SensorSession::sendFloorBlock(const FloorTable& floors, int start, int count) {
    if (count < 1 || count > kMaxBlockRegisters) return;
    if (start < 0 || start + count > kMaxLayers) return;
    if (start + count > floors.size()) throw ListIndexError(floors.size());
    // The previous pending register stays until this block is written.
    const std::optional<quint8> address = countRequest(false);
    if (!address) return;
    const quint8 reg = static_cast<quint8>(Reg::FloorTable + start);
    QList<quint16> words;
    for (int layer = start; layer < start + count; ++layer)
        words << wireWord(floors.at(layer));
    sendRequest(WriteMultipleRequest(*address, reg, words), reg);
}

// ---- Address and baud rate ------------------------------------------------------------------

void SensorSession::queryAddress() {
    emit addressShown(QString());
    const QByteArray query = ReadRequest(0x00, Reg::DeviceAddress, 1);
    writeAwaitingReply(query);
    emit frameSent(query);
}

// A single-register write to the sensor's last known address, outside the request procedure:
// neither counted nor made pending. `value` is the hex text typed or chosen; one that is no
// well-formed hex spoils the frame, so that nothing is written, while the log still shows
// the attempt.
void SensorSession::writeToSensor(quint8 reg, QString value) {
    HexStrCheck(value);
    const QString frameText = IntToHex(state.templateAddress, 2) + QLatin1Char(' ') +
                              IntToHex(Fn::WriteSingle, 2) + QStringLiteral(" 00 ") +
                              IntToHex(reg, 2) + QStringLiteral(" 00 ") + value;
    const QString crc = CrcText(CRC16(kCrcSeed, HexStrToBytes(frameText)));
    const QByteArray frame = HexStrToBytes(frameText + QLatin1Char(' ') + crc);
    writeAwaitingReply(frame);
    emit frameSent(frame);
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
    emit addressShown(IntToHex(address, 2));
    state.templateAddress = address;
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

void SensorSession::startPolling() {
    // Starting the running timer again would restart its period.
    if (!pollTimer_.isActive()) pollTimer_.start();
}

void SensorSession::stopPolling() {
    pollTimer_.stop();
}
