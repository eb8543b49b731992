/*
 * Writes a floor table to the sensor as a chain of requests, each answer starting the next step.
 * The public calls reset the state, set the stage and submit the total; a step's end comes back
 * through stepEnded, which picks the text to show and, on an answer, has stepAnswered advance the
 * stage and send the next block. The steps share one state, whose run number tells whether an end
 * still belongs to the current write.
 */
#include "device/floorupload.h"

#include "common/showntexts.h"
#include "device/requesttexts.h"
#include "protocol/modbus.h"

namespace {

using Stage = FloorUpload::Stage;
using Outcome = LineRequest::Outcome;

// A floor as the wire takes it: the low 16 bits of the exact value.
quint16 wireWord(qint64 floor) {
    // -2 goes out as 0xFFFE. 40000 and -25536 would both go out as 0x9C40; FitsTheWire tells
    // whether a table passes unchanged.
    return static_cast<quint16>(floor & 0xFFFF);
}

} // namespace

FloorUploader::FloorUploader(SensorLine& line, QObject* parent) : QObject(parent), line_(line) {}

void FloorUploader::abandon() {
    // The run number survives the reset one higher, so the end of an earlier step no longer
    // matches it.
    const int run = state_.run + 1;
    state_ = {};
    state_.run = run;
    // A step still waiting goes nowhere; nothing of it is shown.
    if (step_ && !step_->sent()) {
        // Disconnected before the withdrawal, so that no signal raised by it can reach stepEnded.
        step_->disconnect(this);
        line_.withdraw(step_);
    }
    step_ = nullptr;
}

void FloorUploader::writeTotal(quint8 address, int total) {
    abandon();
    state_.stage = Stage::TotalAlone;
    state_.address = address;
    submit(SensorRequest::Write(SensorRequest::Purpose::TotalWrite, address, Reg::TotalFloors,
                                static_cast<quint16>(total)),
           SensorLine::Turn::Queue);
}

void FloorUploader::upload(quint8 address, const FloorTable& floors) {
    abandon();
    state_.stage = Stage::TotalBeforeTable;
    state_.address = address;
    state_.floors = floors;
    submit(SensorRequest::Write(SensorRequest::Purpose::TotalWrite, address, Reg::TotalFloors,
                                static_cast<quint16>(floors.size())),
           SensorLine::Turn::Queue);
}

void FloorUploader::submit(const SensorRequest& request, SensorLine::Turn turn) {
    LineRequest* step = line_.submit(request, {turn});
    step_ = step;
    // Captured by value: later clicks may have raised the state's run by the time this step ends.
    const int run = state_.run;
    connect(step, &LineRequest::finished, this, [this, step, run] { stepEnded(step, run); });
    connect(step, &LineRequest::answeredLate, this, [this, step, run] { stepEnded(step, run); });
}

// The next block: at most ten of the layers still to go.
void FloorUploader::sendNextBlock() {
    FloorUpload& u = state_;
    // A table of 23 layers goes out as blocks of 10, 10 and 3.
    u.inFlight = qMin(static_cast<int>(u.floors.size()) - u.acknowledged, kMaxBlockRegisters);
    QList<quint16> words;
    for (int layer = u.acknowledged; layer < u.acknowledged + u.inFlight; ++layer)
        words << wireWord(u.floors.at(layer));
    submit(SensorRequest::TableBlock(u.address, u.acknowledged, words), SensorLine::Turn::Next);
}

void FloorUploader::stepEnded(LineRequest* request, int run) {
    const SensorRequest& r = request->request();
    // A write given up by a later click starts nothing; its end is named as any request's.
    const bool current = run == state_.run && state_.stage != Stage::Idle;
    // A total written alone has no table progress to report, so its failure gets the plain text
    // for a single request.
    const bool partOfUpload = current && state_.stage != Stage::TotalAlone;
    const int total = static_cast<int>(state_.floors.size());
    switch (request->outcome()) {
    case Outcome::Answered:
        emit shown(QStringLiteral(" "));
        if (current) stepAnswered(request);
        return;
    case Outcome::Refused:
        if (partOfUpload) report();
        emit shown(partOfUpload
                       ? UploadRefusedText(state_.acknowledged, total, r, request->exceptionCode())
                       : RefusalText(r, request->exceptionCode()));
        return;
    case Outcome::NoReply:
        // The stage and the block in flight stay as they are, so a late answer within the same run
        // can still carry the upload on.
        if (partOfUpload) report();
        emit shown(partOfUpload ? UploadStalledText(state_.acknowledged, total, request->heard())
                                : NoReplyText(r, request->heard()));
        return;
    case Outcome::Dropped:
        if (partOfUpload) report();
        emit shown(partOfUpload ? UploadDroppedText(state_.acknowledged, total) : DroppedText(r));
        return;
    case Outcome::Waiting:
        return;
    }
}

void FloorUploader::stepAnswered(LineRequest* request) {
    FloorUpload& u = state_;
    if (request->request().purpose == SensorRequest::Purpose::TotalWrite) {
        if (u.stage == Stage::TotalBeforeTable) {
            u.stage = Stage::Table;
            sendNextBlock();
        } else if (u.stage == Stage::TotalAlone) {
            u.stage = Stage::Idle;
        }
        emit shown(Texts::TotalDone);
        return;
    }
    if (u.stage != Stage::Table) return;
    // Layers count as acknowledged only here, so an upload that stops reports none of the block in
    // flight.
    u.acknowledged += u.inFlight;
    u.inFlight = 0;
    if (u.acknowledged < u.floors.size()) {
        sendNextBlock();
        return;
    }
    u.stage = Stage::Idle;
    report();
    emit shown(Texts::UploadDone);
}

void FloorUploader::report() {
    // The whole table is passed on even after an early stop; the two counts tell how far it got.
    emit ended(ConfirmedUpload{state_.floors, line_.clock().wallNow(), state_.acknowledged,
                               static_cast<int>(state_.floors.size())});
}
