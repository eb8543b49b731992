/*
 * Turns bytes into log text and moves the record between two lists, the current one and the one a
 * clear set aside; at most one of them holds lines.
 */
#include "app/trafficlog.h"

#include <utility>

QString LogLine(const QString& prefix, const QByteArray& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString line;
    line.reserve(prefix.size() + bytes.size() * 3);
    line += prefix;
    for (const char c : bytes) {
        // A negative char would shift to a negative index.
        const auto b = static_cast<quint8>(c);
        line += QLatin1Char(kDigits[b >> 4]);
        line += QLatin1Char(kDigits[b & 0x0F]);
        line += QLatin1Char(' ');
    }
    return line;
}

const TrafficLog::Line& TrafficLog::append(bool sent, const QByteArray& bytes) {
    cleared_.clear();
    lines_.append({clock(), sent, bytes});
    return lines_.last();
}

void TrafficLog::clear() {
    // A second clear in a row must not replace the lines set aside with an empty list.
    if (lines_.isEmpty()) return;
    cleared_ = std::exchange(lines_, {});
}

void TrafficLog::restore() {
    if (cleared_.isEmpty()) return;
    lines_ = std::exchange(cleared_, {});
}
