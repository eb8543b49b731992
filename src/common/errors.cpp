/*
 * Converts between text and 32-bit numbers. StrToInt reads blanks, sign, prefix and digits in one
 * pass, with HexDigitValue serving both bases, and throws ConversionError with the whole text at
 * the first mismatch.
 */
#include "common/errors.h"

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

int StrToInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign or a bare "$" ends here.
    if (i >= n) throw ConversionError(text);
    qint64 value = 0;
    // Checking the limit after each digit keeps the 64-bit value from overflowing on long texts.
    for (; i < n; ++i) {
        const int d = HexDigitValue(text[i]);
        if (d < 0 || d >= base) throw ConversionError(text);
        value = value * base + d;
        // Hexadecimal texts may use all 32 bits, as the platform's conversion allows.
        const qint64 limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
        if (value > limit) throw ConversionError(text);
    }
    // The 32 bits are read as signed, so "$FFFFFFFF" gives -1.
    if (base == 16) value = static_cast<qint32>(static_cast<quint32>(value));
    return static_cast<int>(negative ? -value : value);
}

// Keeps the low 32 bits, so -1 gives "FFFFFFFF"; `digits` pads but never cuts, so 300 at 2 gives
// "12C".
QString IntToHex(qint64 value, int digits) {
    return QString::number(static_cast<quint64>(value) & 0xFFFFFFFFULL, 16)
        .toUpper()
        .rightJustified(digits, QLatin1Char('0'));
}
