#pragma once

// Register requests to the sensor (MODBUS functions 03, 06 and 10). Every request follows one
// procedure: count it in SendCount, fill the request fields, empty the pending register
// Edit_CMD (not for a block), concatenate the frame text, append CRC16Hex, convert, write,
// leave the register pending in Edit_CMD and log the frame.

#include <QtGlobal>
#include <functional>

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

// Function 03: `count` registers from `reg`.
void ReadRegisters(Form& f, quint8 reg, int count);
// Function 06: the low byte `value` into `reg`. `afterCount` runs right after the request is
// counted (the total write sets its flag there).
void WriteRegister(Form& f, quint8 reg, int value, const std::function<void()>& afterCount = {});
// Function 10: the displayed floors of layers start .. start+count-1 from FloorList into
// registers 0x20+start onwards. A count outside 1..10 sends nothing.
void sendlc(Form& f, int start, int count);

// Adds one to SendCount and shows it.
void CountRequest(Form& f);
