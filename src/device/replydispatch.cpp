// The session's side of a received chunk: the answer to the request on the line found in it
// and handed to its effect.

#include "device/sensorsession.h"

#include "device/requesttexts.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <utility>

namespace {
constexpr quint8 kConfigurationBytes = 6; // registers 0x0000-0x0002
} // namespace

void SensorSession::receiveChunk(const QByteArray& chunk) {
    try {
        emit chunkReceived(chunk);
        if (state.discoveryRunning) {
            discoveryChunk(chunk);
            return;
        }
        if (state.searchRunning) {
            search_.receiveChunk(chunk);
            return;
        }
        // Without a request on the line nothing in the chunk is an answer: it is logged only.
        Exchange* exchange = onLine_ ? &onLine_->exchange : nullptr;
        const ChunkAnswer answer = ReadAnswer(chunk, exchange, echo_);
        echo_ = answer.echo;
        if (!answer.reply) return;
        // The request is answered: the line is free, and a second copy of its answer is no news.
        const OnLine line = *onLine_;
        onLine_.reset();
        replyDeadline_.stop();
        emit outcomeShown(QStringLiteral(" "));
        try {
            dispatch(line, ReplyFrame(*answer.reply));
        } catch (...) {
            sendNext();
            throw;
        }
        sendNext();
    } catch (...) {
        // Whatever went wrong while an answer took effect, the technician sees one text for it.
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

void SensorSession::dispatch(const OnLine& line, const ReplyFrame& reply) {
    const SensorRequest& request = line.request;
    if (reply.function() & Fn::ExceptionBit) {
        refused(line, reply.exceptionCode());
        return;
    }
    if (request.isBroadcast()) {
        if (reply.isBroadcastValue()) {
            match(ReplyKind::DeviceAddress);
            deviceAddressReplied(reply.broadcastValue());
        } else {
            restoreQueriedAddress();
        }
        return;
    }
    if (line.counted) countReceived();

    if (request.function == Fn::Read) {
        if (request.isStatusRead()) {
            match(ReplyKind::Status);
            statusReplied(reply);
            // The search's last step: what it found stays in the panel.
            if (announce_) emit outcomeShown(*std::exchange(announce_, std::nullopt));
        } else if (request.reg == Reg::TotalFloors && reply.dataBytes() == kConfigurationBytes) {
            const SensorConfiguration c = ReadConfiguration(reply);
            match(ReplyKind::Configuration);
            emit totalFloorsShown(QString::number(c.totalFloors));
            emit detectionModeShown(c.detectionMode);
            emit sensorTypeShown(c.sensorType);
            if (line.readBack) readBackEnded(line.readBack, {true, c, {}});
        }
        return;
    }
    // A write given up by a later click starts nothing of the later one.
    const bool currentUpload = line.uploadRun == state.upload.run;
    if (request.function == Fn::WriteMultiple) {
        if (!currentUpload) return;
        match(ReplyKind::BlockAcknowledged);
        blockAcknowledged();
        return;
    }
    switch (request.reg) {
    case Reg::TotalFloors:
        if (!currentUpload) return;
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
    record.addReply(clock(), DisplayedFloor(status.floorByte), status.runningState);
    emit statusShown(DisplayedFloor(status.floorByte), RunningStateText(status.runningState),
                     state.replyBlinkOn);
}
