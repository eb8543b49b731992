// The floor table: generation, renumbering, and its upload (the total first, then the table
// in blocks of at most ten layers, each sent when the one before is acknowledged).

#include "device/floortable.h"
#include "device/sensorsession.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "protocol/modbus.h"

namespace {

using Stage = FloorUpload::Stage;

constexpr int kMinTotalFloors = 1;
// The sensor holds one table register per layer.
constexpr int kMaxTotalFloors = kMaxLayers;

} // namespace

void SensorSession::generateFloorTable() {
    int lowest = 0;
    int highest = 0;
    const QString lowestText = inputs_.lowestFloorText();
    try {
        lowest = StrToInt(lowestText);
        highest = StrToInt(inputs_.highestFloorText());
    } catch (const ConversionError&) {
        emit noticeRequested(Texts::FloorsNotNumbers);
        return;
    }
    const bool withZero = inputs_.withFloorZero();
    const QString refusal = GenerationRefusal(lowest, highest, withZero);
    if (!refusal.isEmpty()) {
        emit noticeRequested(refusal);
        return;
    }
    const int total = TotalFloors(lowest, highest, withZero);
    emit totalFloorsShown(QString::number(total));
    state.floors.resize(total);
    Renumber(state.floors, 0, lowest, withZero);
    emit renumberFieldsShown(QStringLiteral("0"), lowestText);
    emit floorTableChanged(state.floors);
}

void SensorSession::renumberFromLayer() {
    const int start = StrToInt(inputs_.layerText());
    // The first value is only read when there is a layer to renumber.
    if (start < 0 || start >= state.floors.size()) return;
    const int first = StrToInt(inputs_.firstFloorText());
    FloorTable renumbered = state.floors;
    Renumber(renumbered, start, first, inputs_.withFloorZero());
    // The grid must show what the sensor will store, and every table must export and import
    // back: a run past 16 bits changes nothing.
    if (!FitsTheWire(renumbered)) {
        emit promptRequested(Texts::RenumberOutOfRange.arg(kMinWireFloor).arg(kMaxWireFloor));
        return;
    }
    state.floors = renumbered;
    emit floorTableChanged(state.floors);
}

void SensorSession::setFloorTable(const FloorTable& floors) {
    state.floors = floors;
    emit totalFloorsShown(QString::number(floors.size()));
    emit floorTableChanged(state.floors);
}

// Reads the total; false, after the range box, when it is outside 1..90.
bool SensorSession::totalInRange(int& total) {
    total = StrToInt(inputs_.totalFloorsText());
    if (total > kMaxTotalFloors || total < kMinTotalFloors) {
        emit promptRequested(Texts::TotalOutOfRange);
        return false;
    }
    return true;
}

// A new click on a total or upload button gives up whatever write was under way: a late
// acknowledgement of it must start nothing.
void SensorSession::abandonWrites() {
    const int run = state.upload.run + 1;
    state.upload = {};
    state.upload.run = run;
}

// The next block: at most ten of the layers still to go.
void SensorSession::sendNextBlock() {
    FloorUpload& u = state.upload;
    u.inFlight = qMin(static_cast<int>(u.floors.size()) - u.acknowledged, kMaxBlockRegisters);
    sendFloorBlock(u.floors, u.acknowledged, u.inFlight);
}

void SensorSession::writeTotalFloors() {
    stopPolling();
    abandonWrites();
    int total = 0;
    if (!totalInRange(total)) return;
    state.upload.stage = Stage::TotalAlone;
    writeRegister(Reg::TotalFloors, total);
}

void SensorSession::uploadFloorTable() {
    stopPolling();
    abandonWrites();
    writeTotalBeforeTable();
}

// The total write whose acknowledgement starts the table.
void SensorSession::writeTotalBeforeTable() {
    int total = 0;
    if (!totalInRange(total)) return;
    // An upload that cannot finish would leave the sensor with a total that does not match
    // its table: refuse it before anything is written.
    if (state.floors.size() < total) {
        emit promptRequested(Texts::TableShorterThanTotal);
        return;
    }
    // A total below the table's length is often the sensor's old one, put there by reading
    // the configuration back: cutting the table short needs the technician's word.
    if (state.floors.size() > total &&
        !inputs_.agrees(Texts::SendFirstLayersOnly.arg(QString::number(state.floors.size()),
                                                       QString::number(total))))
        return;
    state.upload.stage = Stage::TotalBeforeTable;
    state.upload.floors = state.floors.mid(0, total);
    writeRegister(Reg::TotalFloors, total);
}

void SensorSession::totalAcknowledged() {
    FloorUpload& u = state.upload;
    if (u.stage == Stage::TotalBeforeTable) {
        u.stage = Stage::Table;
        sendNextBlock();
    } else if (u.stage == Stage::TotalAlone) {
        u.stage = Stage::Idle;
    }
    emit outcomeShown(Texts::TotalDone);
}

void SensorSession::blockAcknowledged() {
    FloorUpload& u = state.upload;
    if (u.stage != Stage::Table) return;
    u.acknowledged += u.inFlight;
    u.inFlight = 0;
    if (u.acknowledged < u.floors.size()) {
        sendNextBlock();
    } else {
        u.stage = Stage::Idle;
        uploadEnded();
        emit outcomeShown(Texts::UploadDone);
    }
}

void SensorSession::uploadEnded() {
    const FloorUpload& u = state.upload;
    state.lastUpload =
        ConfirmedUpload{u.floors, clock(), u.acknowledged, static_cast<int>(u.floors.size())};
}
