// The session's side of a received chunk: each reply frame matched against the pending
// request and handed to its effect.

#include "device/sensorsession.h"

#include "protocol/frames.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

namespace {
constexpr quint8 kConfigurationBytes = 6; // registers 0x0000-0x0002
constexpr quint8 kStatusBytes = 4;        // registers 0x0003-0x0004
} // namespace

void SensorSession::receiveChunk(const QByteArray& chunk) {
    try {
        const LineContext line{port_.takeEchoCandidates(), state.awaited.frames(),
                               port_.echoing()};
        const ChunkReading reading = ReadChunk(chunk, line);
        if (reading.echoSeen) port_.setEchoing();
        // Our own echo is no news from the sensor: it leaves the panel as it was, so that a
        // silent sensor polled through an echoing adapter stays named.
        const bool onlyEcho = reading.replies.isEmpty() && !reading.invalidRest;
        if (!onlyEcho) emit outcomeShown(QStringLiteral(" "));
        emit chunkReceived(chunk);
        // Each frame is matched against the request pending when its turn comes: an effect
        // that sends the next request makes that one pending for the frames after it.
        for (const QByteArray& frame : reading.replies) {
            const ReplyFrame reply(frame);
            const std::optional<AwaitedRequest> answered = state.awaited.answer(reply);
            armReplyDeadline();
            dispatch(reply, answered);
        }
        // Junk behind a valid reply (a stray byte on an unbiased line) leaves what the reply
        // showed; only a chunk that held no reply at all is a failed one.
        if (reading.invalidRest && reading.replies.isEmpty()) emit outcomeShown(kReceiveError);
    } catch (...) {
        // Whatever went wrong while a reply was handled, the technician sees one text for it.
        emit outcomeShown(kReceiveError);
    }
}

void SensorSession::match(ReplyKind kind) {
    emit replyMatched(kind);
}

void SensorSession::countReceived() {
    ++state.receivedCount;
    emit receivedCountChanged(state.receivedCount);
}

void SensorSession::dispatch(const ReplyFrame& reply,
                             const std::optional<AwaitedRequest>& answered) {
    if (reply.isBroadcastValue()) {
        if (state.discoveryRunning) {
            if (reply.broadcastValue() == state.baudScanIndex) {
                match(ReplyKind::BaudFound);
                baudFound();
            }
        } else {
            match(ReplyKind::DeviceAddress);
            deviceAddressReplied(reply.broadcastValue());
        }
    }

    // A refusal of a request awaiting its reply is shown, from whichever address the request
    // went to, but neither counted nor matched to the pending request.
    const quint8 function = reply.function();
    if (function & Fn::ExceptionBit) {
        if (answered) refused(*answered, reply.exceptionCode());
        return;
    }

    if (!state.pendingRegister) return;
    // The address the requests go to; a field that names none matches no reply.
    if (!AddressMatches(inputs_.addressText(), reply.address())) return;

    // Other functions are neither counted nor reported.
    if (function != Fn::Read && function != Fn::WriteMultiple && function != Fn::WriteSingle)
        return;
    countReceived();
    const quint8 pending = *state.pendingRegister;

    if (function == Fn::Read) {
        const quint8 dataBytes = reply.dataBytes();
        // Only the status read asks for two registers, so its reply is known by its size even
        // when a command sent right after it has become the pending request.
        if (dataBytes == kStatusBytes &&
            (pending == Reg::RunningState || state.statusReadOutstanding)) {
            state.statusReadOutstanding = false;
            match(ReplyKind::Status);
            statusReplied(reply);
            return;
        }
        // A reply is applied only when its size is that of the reply the register awaits, so a
        // late status reply is never read as the configuration.
        if (dataBytes != kConfigurationBytes) return;
        const SensorConfiguration c = ReadConfiguration(reply);
        switch (pending) {
        case Reg::TotalFloors:
            match(ReplyKind::Configuration);
            emit totalFloorsShown(QString::number(c.totalFloors));
            emit detectionModeShown(c.detectionMode);
            emit sensorTypeShown(c.sensorType);
            break;
        case Reg::DetectionMode:
            match(ReplyKind::DetectionModeRead);
            emit detectionModeShown(c.detectionMode);
            break;
        case Reg::SensorType:
            match(ReplyKind::SensorTypeRead);
            emit sensorTypeShown(c.sensorType);
            break;
        default:
            break;
        }
        return;
    }

    // Acknowledgements name the register they wrote.
    if (pending != reply.writtenRegister()) return;
    if (function == Fn::WriteMultiple) {
        match(ReplyKind::BlockAcknowledged);
        blockAcknowledged();
        return;
    }
    switch (pending) {
    case Reg::TotalFloors:
        match(ReplyKind::TotalAcknowledged);
        totalAcknowledged();
        break;
    case Reg::DetectionMode:
        match(ReplyKind::DetectionModeAcknowledged);
        emit outcomeShown(Texts::DetectionModeDone);
        break;
    case Reg::SensorType:
        match(ReplyKind::SensorTypeAcknowledged);
        emit outcomeShown(Texts::SensorTypeDone);
        break;
    default:
        break;
    }
}

void SensorSession::statusReplied(const ReplyFrame& reply) {
    const SensorStatus status = ReadStatus(reply);
    state.replyBlinkOn = !state.replyBlinkOn;
    emit statusShown(DisplayedFloor(status.floorByte), RunningStateText(status.runningState),
                     state.replyBlinkOn);
}
