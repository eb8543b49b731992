// Fuzz target for the hex codec: the input is read as Latin-1 text and every function of both
// families is checked against a small reader written here from their documented behaviour,
// not from their code. Any disagreement aborts, so libFuzzer keeps the input.

#include "common/errors.h"
#include "protocol/hexcodec.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "fuzz_hex: %s for \"%s\"\n", what, text.toUtf8().constData());
    __builtin_trap();
}

void require(bool ok, const char* what, const QString& text) {
    if (!ok) fail(what, text);
}

int digitOf(QChar c, bool upperOnly) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (!upperOnly && u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

bool isSeparator(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char(',');
}

// The normalised form a strict text must get, or nothing when it must be rejected: groups
// split at blanks and commas, an odd group padded with a leading 0, then digit pairs joined by
// one blank.
std::optional<QString> expectedNormalised(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QString digits;
    QString group;
    auto flush = [&] {
        if (group.size() % 2) digits += QLatin1Char('0');
        digits += group;
        group.clear();
    };
    for (const QChar c : text) {
        if (isSeparator(c))
            flush();
        else if (digitOf(c, true) >= 0)
            group += c;
        else
            return std::nullopt;
    }
    flush();
    QString out;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0) out += QLatin1Char(' ');
        out += digits.mid(i, 2);
    }
    return out;
}

// Bytes of a normalised text, which must consist of upper-case pairs joined by single blanks.
QByteArray readNormalised(const QString& normal) {
    QByteArray bytes;
    for (qsizetype i = 0; i < normal.size(); i += 3) {
        require(i + 1 < normal.size(), "normalised text ends in half a pair", normal);
        const int hi = digitOf(normal[i], true);
        const int lo = digitOf(normal[i + 1], true);
        require(hi >= 0 && lo >= 0, "normalised text holds a non-digit in a pair", normal);
        if (i + 2 < normal.size())
            require(normal[i + 2] == QLatin1Char(' '), "pairs not separated by one blank", normal);
        bytes.append(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

// The lenient reading: every run of hex digits (either case) gives its pairs from the left,
// and a last odd digit of a run is a byte of its own.
QByteArray readLenient(const QString& text) {
    QByteArray bytes;
    qsizetype i = 0;
    while (i < text.size()) {
        if (digitOf(text[i], false) < 0) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && digitOf(text[end], false) >= 0)
            ++end;
        for (; i + 1 < end; i += 2)
            bytes.append(
                static_cast<char>(digitOf(text[i], false) * 16 + digitOf(text[i + 1], false)));
        if (i < end) bytes.append(static_cast<char>(digitOf(text[i++], false)));
    }
    return bytes;
}

// CRC-16/MODBUS bit by bit, so that the table is checked as well.
quint16 bitwiseCrc(const QByteArray& bytes) {
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001)
                            : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

// A CRC text (low byte's digits, then the high byte's) read back, or nothing when it is not
// four upper-case hex digits.
std::optional<quint16> readCrcText(const QString& text) {
    if (text.size() != 4) return std::nullopt;
    int d[4];
    for (int i = 0; i < 4; ++i)
        if ((d[i] = digitOf(text[i], true)) < 0) return std::nullopt;
    return static_cast<quint16>((d[0] * 16 + d[1]) | ((d[2] * 16 + d[3]) << 8));
}

void checkStrict(const QString& original) {
    QString text = original;
    const bool accepted = HexStrCheck(text);
    const std::optional<QString> expected = expectedNormalised(original);
    require(accepted == expected.has_value(), "HexStrCheck accepts wrongly", original);
    if (!accepted) {
        require(text == original, "rejected text was changed", original);
        require(HexStrToBytes(original).isEmpty(), "HexStrToBytes of a rejected text", original);
        return;
    }
    require(text == *expected, "HexStrCheck normalised wrongly", original);
    const QByteArray bytes = readNormalised(text);
    require(HexStrToBytes(original) == bytes, "HexStrToBytes of the original", original);
    require(HexStrToBytes(text) == bytes, "HexStrToBytes of the normalised text", original);
    require(HexToStr(text) == bytes, "HexToStr of the normalised text", original);
    require(CRC16(kCrcSeed, bytes) == bitwiseCrc(bytes), "CRC16 table", original);

    // A normalised text is a fixed point (blanks and commas alone normalise to the empty
    // text, which is rejected).
    QString again = text;
    if (!text.isEmpty())
        require(HexStrCheck(again) && again == text, "normalised text not stable", original);
}

void checkLenient(const QString& text) {
    require(HexToStr(text) == readLenient(text), "HexToStr", text);

    // CRC16Hex reads pairs of the text with blanks removed; it must throw exactly when one of
    // those pairs is not two hex digits.
    QString stripped = text;
    stripped.remove(QLatin1Char(' '));
    stripped.truncate(stripped.size() - stripped.size() % 2);
    bool mustThrow = false;
    for (const QChar c : stripped)
        if (digitOf(c, false) < 0) mustThrow = true;
    std::optional<QString> crcText;
    try {
        crcText = CRC16Hex(text);
    } catch (const ConversionError&) {
        require(mustThrow, "CRC16Hex threw on hex digits", text);
        return;
    }
    require(!mustThrow, "CRC16Hex accepted a non-hex pair", text);
    const std::optional<quint16> crc = readCrcText(*crcText);
    require(crc.has_value(), "CRC16Hex did not return four upper-case digits", text);
    require(*crc == bitwiseCrc(readLenient(stripped)), "CRC16Hex value", text);
    require(CrcText(*crc) == *crcText, "CrcText", text);
}

// Only the hex digits of the input, an even number of them: the texts that the register
// requests build, where both families must give the same CRC.
void checkCrcAgreement(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (digitOf(c, false) >= 0) digits += c;
    digits.truncate(digits.size() - digits.size() % 2);
    const QByteArray bytes = HexToStr(digits);
    require(bytes.size() == digits.size() / 2, "HexToStr of pure digits", digits);
    const std::optional<quint16> crc = readCrcText(CRC16Hex(digits));
    require(crc.has_value() && *crc == CRC16(kCrcSeed, bytes), "CRC16Hex against CRC16", digits);
}

void checkWordToHex(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const int value = static_cast<int>(data[0] | data[1] << 8 | data[2] << 16) - 0x400000;
    const int minDigits = 1 + data[size - 1] % 6;
    const QString text = WordToHex(value, minDigits);
    bool ok = false;
    const uint parsed = text.toUInt(&ok, 16);
    require(ok && parsed == static_cast<quint16>(value), "WordToHex value", text);
    require(text == text.toUpper(), "WordToHex case", text);
    const qsizetype natural = QString::number(static_cast<quint16>(value), 16).size();
    require(text.size() == qMax<qsizetype>(minDigits, natural), "WordToHex width", text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkStrict(text);
    checkLenient(text);
    checkCrcAgreement(text);
    checkWordToHex(data, size);
    return 0;
}
