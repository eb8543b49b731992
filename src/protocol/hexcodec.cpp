/*
 * Turns hex text into bytes, numbers into hex text, and computes the frame check. The strict path
 * normalises a copy of the text with HexStrCheck, then reads its digit pairs; its check goes
 * through CRC16Table one byte at a time. HexToStr takes whatever digits it finds, while CRC16Hex
 * runs the same polynomial bit by bit straight from the text. The table is the only shared state
 * and stays constant once filled.
 */
#include "protocol/hexcodec.h"

#include "common/errors.h"

#include <QStringList>

namespace {

// Entry i is what eight shift steps make of i, so CRC16 needs one lookup per byte instead of eight
// steps.
std::array<quint16, 256> makeTable() {
    std::array<quint16, 256> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        quint16 r = static_cast<quint16>(i);
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? static_cast<quint16>((r >> 1) ^ kCrcPolynomial)
                        : static_cast<quint16>(r >> 1);
        table[i] = r;
    }
    return table;
}

bool isStrictDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

} // namespace

// Filled by dynamic initialisation, so a static initialiser in another source file must not rely
// on CRC16.
const std::array<quint16, 256> CRC16Table = makeTable();

bool HexStrCheck(QString& text) {
    if (text.isEmpty()) return false;
    QString work;
    work.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char(','))
            work += QLatin1Char(' ');
        else if (isStrictDigit(c))
            work += c;
        else
            return false;
    }
    // Only blanks can remain as separators, so trimming blanks is all the trimming needed.
    qsizetype first = 0;
    qsizetype last = work.size();
    while (first < last && work[first] == QLatin1Char(' '))
        ++first;
    while (last > first && work[last - 1] == QLatin1Char(' '))
        --last;
    work = work.mid(first, last - first);

    // Each group is padded on its own before joining: "1 2 3" becomes 01 02 03, whereas joining
    // first would give 01 23.
    if (work.contains(QLatin1Char(' '))) {
        QString joined;
        for (const QString& group : work.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            joined += (group.size() % 2) ? QLatin1Char('0') + group : group;
        work = joined;
    }
    // Only a single unbroken run can still be odd here: "ABC" becomes 0A BC.
    if (work.size() % 2) work.prepend(QLatin1Char('0'));

    QString out;
    out.reserve(work.size() * 3 / 2);
    for (qsizetype i = 0; i < work.size(); i += 2) {
        if (i > 0) out += QLatin1Char(' ');
        out += work.mid(i, 2);
    }
    text = out;
    return true;
}

QByteArray HexStrToBytes(const QString& text) {
    QString copy = text;
    if (!HexStrCheck(copy)) return {};
    copy.remove(QLatin1Char(' '));
    QByteArray bytes;
    bytes.reserve(copy.size() / 2);
    for (qsizetype i = 0; i + 1 < copy.size(); i += 2)
        bytes.append(static_cast<char>(HexDigitValue(copy[i]) * 16 + HexDigitValue(copy[i + 1])));
    return bytes;
}

quint16 CRC16(quint16 seed, QByteArrayView bytes) {
    quint16 crc = seed;
    for (const char c : bytes)
        crc = static_cast<quint16>((crc >> 8) ^ CRC16Table[(crc ^ static_cast<quint8>(c)) & 0xFF]);
    return crc;
}

QByteArray HexToStr(const QString& text) {
    QByteArray bytes;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const int hi = HexDigitValue(text[i]);
        if (hi < 0) {
            ++i;
            continue;
        }
        // A lone digit also uses up the character after it, which is no digit: "1G23" gives 01 23,
        // and "123" gives 12 03.
        const int lo = i + 1 < n ? HexDigitValue(text[i + 1]) : -1;
        bytes.append(static_cast<char>(lo < 0 ? hi : hi * 16 + lo));
        i += 2;
    }
    return bytes;
}

QString CRC16Hex(const QString& text) {
    QString copy = text;
    copy.remove(QLatin1Char(' '));
    const qsizetype n = copy.size() / 2;
    quint16 crc = kCrcSeed;
    for (qsizetype k = 0; k < n; ++k) {
        // Converted as the platform's hexadecimal "$" literal: anything else than two hex
        // digits is a conversion error that names the pair.
        const int value = StrToInt(QLatin1Char('$') + copy.mid(2 * k, 2));
        crc ^= static_cast<quint16>(value & 0xFF);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ kCrcPolynomial)
                            : static_cast<quint16>(crc >> 1);
    }
    return CrcText(crc);
}

QString WordToHex(int value, int minDigits) {
    const quint16 word = static_cast<quint16>(value);
    // Zero with minDigits 0 gives an empty text, where the general path would give one digit.
    if (word == 0) return QString(qMax(minDigits, 0), QLatin1Char('0'));
    return QString::number(word, 16).toUpper().rightJustified(minDigits, QLatin1Char('0'));
}

// 0x1234 becomes "3412".
QString CrcText(quint16 crc) {
    return IntToHex(crc & 0xFF, 2) + IntToHex(crc >> 8, 2);
}
