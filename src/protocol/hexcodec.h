#pragma once

// Hex text and CRC-16/MODBUS, in two families.
//
// The strict family (HexStrCheck, HexStrToBytes, CRC16) accepts only well-formed text and
// computes the check over bytes; the template-frame commands use it. The lenient family
// (HexToStr, CRC16Hex, WordToHex) skips what it cannot read and computes the check over text;
// the register requests use it. Both compute CRC-16/MODBUS (reflected 0xA001, init 0xFFFF).
//
// Byte strings are QByteArrays: one element per byte, zero bytes included.

#include <QByteArray>
#include <QString>
#include <array>

inline constexpr quint16 kCrcSeed = 0xFFFF;
inline constexpr quint16 kCrcPolynomial = 0xA001;

// Lookup table of the reflected polynomial, filled once during start-up.
extern const std::array<quint16, 256> CRC16Table;

// Validates hex text (blanks, commas, 0-9, A-F) and on success replaces it by its normalised
// form: upper-case digit pairs separated by one blank. On failure the text is left unchanged.
bool HexStrCheck(QString& text);

// The bytes of a text that passes HexStrCheck; empty when it does not.
QByteArray HexStrToBytes(const QString& text);

// CRC over bytes by table.
quint16 CRC16(quint16 seed, QByteArrayView bytes);

// Reads pairs of adjacent hex digits (either case), skipping everything else; a lone digit is
// a byte of its own. Never fails.
QByteArray HexToStr(const QString& text);

// CRC-16/MODBUS of the bytes of a hex text, as 4 digits with the low byte first. Blanks are
// removed and a last odd digit is ignored; a pair that is not two hex digits throws
// ConversionError("'$xy' ...").
QString CRC16Hex(const QString& text);

// The low 16 bits of value in upper-case hex, at least minDigits wide.
QString WordToHex(int value, int minDigits);

// A CRC as its wire text: low byte's two digits, then the high byte's.
QString CrcText(quint16 crc);
