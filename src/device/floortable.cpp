/*
 * Plain integer arithmetic on floor numbers, keeping no state. The refusal check relies on the
 * layer count computed here, so both follow the same rule about floor 0.
 */
#include "device/floortable.h"

#include "common/showntexts.h"

#include <algorithm>

int TotalFloors(int lowest, int highest, bool withZero) {
    const int floors = highest - lowest + 1;
    const bool passesZero = lowest < 0 && highest > 0;
    return passesZero && !withZero ? floors - 1 : floors;
}

QString GenerationRefusal(int lowest, int highest, bool withZero) {
    const auto outside = [](int v) { return v < kLowestFloorBound || v > kHighestFloorBound; };
    if (lowest >= highest) return Texts::LowestNotBelowHighest;
    if (outside(lowest)) return Texts::LowestOutOfRange;
    if (outside(highest)) return Texts::HighestOutOfRange;
    if (lowest == 0 || highest == 0) return Texts::FloorZeroTyped;
    // The widest range, -10 to 89, gives 100 layers with a floor 0 and is refused; without one it
    // gives 99 and passes.
    if (TotalFloors(lowest, highest, withZero) > kMaxTableLayers)
        return Texts::TooManyLayers.arg(kMaxTableLayers);
    return {};
}

void Renumber(FloorTable& table, int start, qint64 first, bool withZero) {
    if (start < 0 || start >= table.size()) return;
    qint64 value = first;
    for (qsizetype j = start; j < table.size(); ++j) {
        // Values only rise, so this skip happens once at most: from -1 the layers get -1, 1, 2.
        if (!withZero && value == 0) value = 1;
        table[j] = value;
        ++value;
    }
}

bool FitsTheWire(const FloorTable& table) {
    return std::all_of(table.cbegin(), table.cend(), [](qint64 floor) {
        return floor >= kMinWireFloor && floor <= kMaxWireFloor;
    });
}
