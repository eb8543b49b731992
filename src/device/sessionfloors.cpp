// The floor table in the session: generation, renumbering, a table set from a file, and the
// commands that write the total and upload the table.

#include "device/floortable.h"
#include "device/sensorsession.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "protocol/modbus.h"

namespace {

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
void SensorSession::writeTotalFloors() {
    stopPolling();
    upload_.abandon();
    int total = 0;
    if (!totalInRange(total)) return;
    const std::optional<quint8> address = clickAddress();
    if (!address) return;
    upload_.writeTotal(*address, total);
}

void SensorSession::uploadFloorTable() {
    stopPolling();
    upload_.abandon();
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
    // The address is fixed now: every block goes where the total went.
    const std::optional<quint8> address = clickAddress();
    if (!address) return;
    upload_.upload(*address, state.floors.mid(0, total));
}
