#pragma once

// Register requests to the sensor (MODBUS functions 03, 06 and 10). Every request follows one
// procedure: count it in SendCount, fill the request fields, empty the pending register
// Edit_CMD (not for a block), concatenate the frame text, append CRC16Hex, convert, write,
// leave the register pending in Edit_CMD and log the frame.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

struct Form;

// Register map of the sensor (low bytes; every high byte is 0x00).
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

inline constexpr int kMaxBlockRegisters = 10;
inline constexpr int kMaxLayers = 90;

// The device address as the address field gives it: blanks removed, one or two hex digits of
// either case ("1" is 0x01, "a" is 0x0A). None for a field without digits; anything else
// throws ConversionError naming the text.
std::optional<quint8> ParseDeviceAddress(const QString& field);
// Whether a reply from `address` is one for the device the field names. A field that names no
// address matches nothing.
bool AddressMatches(const QString& field, quint8 address);

// Each request below sends nothing and counts nothing while the address field is empty.

// Function 03: `count` registers from `reg`.
void ReadRegisters(Form& f, quint8 reg, int count);
// Function 06: the low byte `value` into `reg`. `afterCount` runs right after the request is
// counted (the total write sets its flag there).
void WriteRegister(Form& f, quint8 reg, int value, const std::function<void()>& afterCount = {});
// Function 10: the displayed floors of layers start .. start+count-1 of `floors` into
// registers 0x20+start onwards, each as its low 16 bits. A count outside 1..10, or a layer
// outside the sensor's table, sends nothing; a layer past the end of `floors` throws
// ListIndexError before anything is counted.
void sendlc(Form& f, const QStringList& floors, int start, int count);

// Adds one to SendCount and shows it.
void CountRequest(Form& f);
