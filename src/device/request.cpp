/*
 * Builds the requests sent to the sensor in three shapes: register reads, single-register writes
 * and blocks of the floor table. Each builder fills the descriptive fields and the frame from the
 * same arguments, so the two agree and later code can go by the fields alone.
 */
#include "device/request.h"

#include "protocol/modbus.h"

namespace {

constexpr quint16 kStatusRegisters = 2;        // running state and current floor
constexpr quint16 kConfigurationRegisters = 3; // total floors, mode, type

SensorRequest read(SensorRequest::Purpose purpose, quint8 address, quint8 reg, quint16 count) {
    SensorRequest r;
    r.purpose = purpose;
    r.address = address;
    r.function = Fn::Read;
    r.reg = reg;
    r.count = count;
    r.frame = ReadRequest(address, reg, count);
    return r;
}

} // namespace

SensorRequest SensorRequest::StatusRead(quint8 address) {
    return read(Purpose::StatusRead, address, Reg::RunningState, kStatusRegisters);
}

SensorRequest SensorRequest::ConfigurationRead(quint8 address) {
    return read(Purpose::ConfigurationRead, address, Reg::TotalFloors, kConfigurationRegisters);
}

SensorRequest SensorRequest::AddressQuery() {
    return read(Purpose::AddressQuery, 0x00, Reg::DeviceAddress, 1);
}

SensorRequest SensorRequest::RateProbe() {
    return read(Purpose::RateProbe, 0x00, Reg::BaudIndex, 1);
}

// Asks for the same register as AddressQuery, also by broadcast; only the purpose tells the two
// apart.
SensorRequest SensorRequest::SearchProbe() {
    return read(Purpose::SearchProbe, 0x00, Reg::DeviceAddress, 1);
}

// `purpose` and `reg` are not checked against each other, so the caller must pass a matching pair:
// texts name the request by its purpose, while the sensor acts on the register.
SensorRequest SensorRequest::Write(Purpose purpose, quint8 address, quint8 reg, quint16 value) {
    SensorRequest r;
    r.purpose = purpose;
    r.address = address;
    r.function = Fn::WriteSingle;
    r.reg = reg;
    r.count = 1;
    r.value = value;
    r.frame = WriteSingleRequest(address, reg, value);
    return r;
}

SensorRequest SensorRequest::TableBlock(quint8 address, int firstLayer,
                                        const QList<quint16>& words) {
    SensorRequest r;
    r.purpose = Purpose::TableBlock;
    r.address = address;
    r.function = Fn::WriteMultiple;
    // Layers lie in consecutive registers, and the sum must fit in 8 bits. Eight words from layer
    // 16 start 16 registers past the table's base and cover layers 16 to 23.
    r.reg = static_cast<quint8>(Reg::FloorTable + firstLayer);
    r.count = static_cast<quint16>(words.size());
    r.frame = WriteMultipleRequest(address, r.reg, words);
    return r;
}

// Undoes the offset added in TableBlock, so it has a meaning for that purpose only.
int SensorRequest::firstLayer() const {
    return reg - Reg::FloorTable;
}
