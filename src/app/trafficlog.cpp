#include "app/trafficlog.h"

QString LogLine(const QString& prefix, const QByteArray& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString line;
    line.reserve(prefix.size() + bytes.size() * 3);
    line += prefix;
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        line += QLatin1Char(kDigits[b >> 4]);
        line += QLatin1Char(kDigits[b & 0x0F]);
        line += QLatin1Char(' ');
    }
    return line;
}
