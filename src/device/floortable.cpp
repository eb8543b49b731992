#include "device/floortable.h"

#include <algorithm>

int TotalFloors(int lowest, int highest) {
    // Without a floor 0 between them, the span from a basement up is one layer shorter.
    return lowest < 0 ? highest - lowest : highest - lowest + 1;
}

QString GenerationRefusal(int lowest, int highest) {
    const auto outside = [](int v) { return v < kLowestFloorBound || v > kHighestFloorBound; };
    if (lowest >= highest) return QStringLiteral("最低层应小于最高层");
    if (outside(lowest)) return QStringLiteral("最低层超界");
    if (outside(highest)) return QStringLiteral("最高层超界");
    if (lowest == 0 || highest == 0) return QStringLiteral("请输入非0值");
    return {};
}

void Renumber(FloorTable& table, int start, qint64 first, bool withZero) {
    if (start < 0 || start >= table.size()) return;
    qint64 value = first;
    for (qsizetype j = start; j < table.size(); ++j) {
        if (!withZero && value == 0) value = 1;
        table[j] = value;
        ++value;
    }
}

bool FitsTheWire(const FloorTable& table) {
    return std::all_of(table.cbegin(), table.cend(),
                       [](qint64 floor) { return floor >= kMinWireFloor && floor <= kMaxWireFloor; });
}
