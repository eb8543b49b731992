#pragma once

// The floor table's arithmetic: which floors may be generated, how many layers they span, and
// renumbering from a layer on. Pure functions.

#include "device/sessionstate.h"

#include <QString>

inline constexpr int kLowestFloorBound = -10;
inline constexpr int kHighestFloorBound = 89;
// A floor travels as one signed 16-bit register.
inline constexpr int kMinWireFloor = -32768;
inline constexpr int kMaxWireFloor = 32767;

// The most layers a table may hold: what the widest range gives without a floor 0. The sensor
// takes fewer (kMaxLayers); a table that long is refused at the upload, not before.
inline constexpr int kMaxTableLayers = 99;

// The number of layers from `lowest` to `highest`, both included, neither of them 0: every
// floor between them, less floor 0 where the range passes it and there is none.
int TotalFloors(int lowest, int highest, bool withZero);

// The refusal text for a pair of floors, or an empty text when they are accepted. The checks
// run in order: order, lowest range, highest range, zero, and the number of layers.
QString GenerationRefusal(int lowest, int highest, bool withZero);

// Rewrites `table` from layer `start` on: `first`, `first`+1, ..., with 0 replaced by 1 and
// the rest shifted on when there is no floor 0. A start outside the table changes nothing.
void Renumber(FloorTable& table, int start, qint64 first, bool withZero);

// Whether every floor of `table` fits the wire's kMinWireFloor..kMaxWireFloor.
bool FitsTheWire(const FloorTable& table);
