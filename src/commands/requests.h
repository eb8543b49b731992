#pragma once

// Register requests to the sensor (MODBUS functions 03, 06 and 10). Every request follows one
// procedure: count it in SendCount, forget the pending register (not for a block), build the
// frame for the device address, write it, make its register the pending one and log the frame. Each
// sends and counts nothing while the address field is empty; an address field that names no address
// throws ConversionError after the request was counted, before anything is written.

#include "protocol/modbus.h"

#include <QStringList>

struct Form;

// Function 03: `count` registers from `reg`.
void ReadRegisters(Form& f, quint8 reg, int count);
// Function 06: the low byte `value` into `reg`.
void WriteRegister(Form& f, quint8 reg, int value);
// Function 10: the displayed floors of layers start .. start+count-1 of `floors` into
// registers 0x20+start onwards, each as its low 16 bits. A count outside 1..10, or a layer
// outside the sensor's table, sends nothing; a layer past the end of `floors` throws
// ListIndexError before anything is counted.
void sendFloorBlock(Form& f, const QStringList& floors, int start, int count);

// Adds one to SendCount and shows it.
void CountRequest(Form& f);
