#pragma once

// The sensor's MODBUS RTU dialect as plain values: its register map and limits, the device
// address as the technician types it, and request frames built from typed arguments. No I/O.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Register map of the sensor (every register's high byte is 0x00).
namespace Reg {
inline constexpr quint8 TotalFloors = 0x00;
inline constexpr quint8 DetectionMode = 0x01;
inline constexpr quint8 SensorType = 0x02;
inline constexpr quint8 RunningState = 0x03; // read together with CurrentFloor
inline constexpr quint8 CurrentFloor = 0x04;
inline constexpr quint8 DeviceAddress = 0x10;
inline constexpr quint8 BaudIndex = 0x11;
inline constexpr quint8 FloorTable = 0x20; // + layer
} // namespace Reg

// Function codes.
namespace Fn {
inline constexpr quint8 Read = 0x03;
inline constexpr quint8 WriteSingle = 0x06;
inline constexpr quint8 WriteMultiple = 0x10;
inline constexpr quint8 ExceptionBit = 0x80;
} // namespace Fn

// The addresses a MODBUS slave may have; 0 is the broadcast address.
inline constexpr quint8 kFirstSlaveAddress = 1;
inline constexpr quint8 kLastSlaveAddress = 247;

// The sensor's eight rates, in the order of its rate index.
inline constexpr qint32 kSensorRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A block write carries at most this many registers.
inline constexpr int kMaxBlockRegisters = 10;
// The sensor's floor table holds one register per layer.
inline constexpr int kMaxLayers = 90;

// The device address as the address field gives it: blanks removed, one or two hex digits of
// either case ("1" is 0x01, "a" is 0x0A). None for a field without digits; anything else
// throws ConversionError naming the text.
std::optional<quint8> ParseDeviceAddress(const QString& field);
// Whether a sensor may be given `address` as its own: 01–F7. 00 is the broadcast address, which
// every sensor takes and none answers, and F8–FF are reserved: a sensor set to one of them can
// no longer be reached by its address.
bool IsOwnAddress(quint8 address);
// Whether the field holds nothing but blanks: no request is sent then.
bool AddressFieldEmpty(const QString& field);
// Whether a reply from `address` is one for the device the field names. A field that names no
// address matches nothing.
bool AddressMatches(const QString& field, quint8 address);

// Function 03: `count` registers from `reg`, CRC appended.
QByteArray ReadRequest(quint8 address, quint16 reg, quint16 count);
// Function 06: `value` into `reg`, CRC appended. Its acknowledgement is the same frame.
QByteArray WriteSingleRequest(quint8 address, quint16 reg, quint16 value);
// Function 10: `values` into the registers from `firstReg` on, CRC appended.
QByteArray WriteMultipleRequest(quint8 address, quint16 firstReg, const QList<quint16>& values);
