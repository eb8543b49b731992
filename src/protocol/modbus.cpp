/*
 * Builds request frames and reads device addresses typed as hex text. Each request starts with
 * head, gains its words high byte first, and is closed by withCrc. The address functions ignore
 * blanks and keep an empty field apart from a malformed one: the first gives no address, the
 * second throws.
 */
#include "protocol/modbus.h"

#include "common/errors.h"
#include "protocol/hexcodec.h"

namespace {

void appendWord(QByteArray& frame, quint16 word) {
    frame.append(static_cast<char>(word >> 8));
    frame.append(static_cast<char>(word & 0xFF));
}

// Has to be the last step, as the CRC covers every byte before it; unlike the words, it goes low
// byte first.
QByteArray withCrc(QByteArray frame) {
    const quint16 crc = CRC16(kCrcSeed, frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

QByteArray head(quint8 address, quint8 function, quint16 reg) {
    QByteArray frame;
    frame.append(static_cast<char>(address));
    frame.append(static_cast<char>(function));
    appendWord(frame, reg);
    return frame;
}

} // namespace

namespace {
QString withoutBlanks(const QString& field) {
    QString digits = field;
    digits.remove(QLatin1Char(' '));
    return digits;
}
} // namespace

bool AddressFieldEmpty(const QString& field) {
    return withoutBlanks(field).isEmpty();
}

// The digits are hex and blanks between them do not count: "1 0" gives 16, "5" gives 5.
std::optional<quint8> ParseDeviceAddress(const QString& field) {
    const QString digits = withoutBlanks(field);
    if (digits.isEmpty()) return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        const int d = HexDigitValue(c);
        // Three digits would shift every later field of the frame by one digit.
        if (d < 0 || digits.size() > 2) throw ConversionError(QLatin1Char('$') + digits);
        value = value * 16 + d;
    }
    return static_cast<quint8>(value);
}

bool IsOwnAddress(quint8 address) {
    return address >= kFirstSlaveAddress && address <= kLastSlaveAddress;
}

bool AddressMatches(const QString& field, quint8 address) {
    try {
        // An empty field gives an empty optional, which equals no address, not even 0.
        return ParseDeviceAddress(field) == address;
    } catch (const ConversionError&) {
        return false;
    }
}

QByteArray ReadRequest(quint8 address, quint16 reg, quint16 count) {
    QByteArray frame = head(address, Fn::Read, reg);
    appendWord(frame, count);
    return withCrc(frame);
}

QByteArray WriteSingleRequest(quint8 address, quint16 reg, quint16 value) {
    QByteArray frame = head(address, Fn::WriteSingle, reg);
    appendWord(frame, value);
    return withCrc(frame);
}

QByteArray WriteMultipleRequest(quint8 address, quint16 firstReg, const QList<quint16>& values) {
    QByteArray frame = head(address, Fn::WriteMultiple, firstReg);
    appendWord(frame, static_cast<quint16>(values.size()));
    // The byte count is a single byte, so callers must keep to 127 values at most: 2 * 127 = 254.
    frame.append(static_cast<char>(2 * values.size()));
    for (const quint16 v : values)
        appendWord(frame, v);
    return withCrc(frame);
}
