#pragma once

#include <QStringList>

struct Form;

inline constexpr int kLowestFloorBound = -10;
inline constexpr int kHighestFloorBound = 89;

// The number of layers from `lowest` to `highest`, neither of them 0.
int TotalFloors(int lowest, int highest);

// The refusal text for a pair of floors, or an empty text when they are accepted. The checks
// run in order: order, lowest range, highest range, zero.
QString GenerationRefusal(int lowest, int highest);

// Rewrites `list` from layer `start` on: `first`, `first`+1, ..., with 0 replaced by 1 and
// the rest shifted on when there is no floor 0. A start beyond the end changes nothing. The
// values are exact, also past the 32-bit range; the wire takes their low 16 bits.
void Renumber(QStringList& list, int start, int first, bool withZero);

// "生成序列": generates the whole table from lowestFloorEdit/highestFloorEdit.
void generateFloorTable(Form& f);
// "更新": renumbers from the chosen layer and redraws.
void renumberFromLayer(Form& f);
// A click on a grid cell chooses its row.
void chooseGridRow(Form& f, int ARow, int ACol);
// Renumbers FloorList from layerEdit with displayedFloorEdit as the first value.
void renumberFloors(Form& f);
// Writes every layer and its floor into the grid.
void fillFloorGrid(Form& f);
