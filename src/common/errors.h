#pragma once

// The tool's error types and the number conversions that raise them.

#include "common/showntexts.h"

#include <QString>
#include <stdexcept>

// Every failure that a handler lets through travels as one of these to the one wrapper that
// shows the default error box (see guard.h). The text is shown as it stands, plus a full stop.
class AppError : public std::runtime_error {
  public:
    explicit AppError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// A text that is not a whole number.
class ConversionError : public AppError {
  public:
    explicit ConversionError(const QString& offending)
        : AppError(Texts::NotANumber.arg(offending)) {}
};

// A failure of the serial port layer (opening a port). The reason, when there is one, is shown
// on a line of its own below the text.
class PortError : public AppError {
  public:
    explicit PortError(const QString& text, const QString& reason = {})
        : AppError(text), reason_(reason) {}
    const QString& reason() const { return reason_; }

  private:
    QString reason_;
};

// A list read past its end.
class ListIndexError : public AppError {
  public:
    explicit ListIndexError(qsizetype index)
        : AppError(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

// The standard text-to-integer conversion of the tool: optional leading blanks, an optional
// sign, decimal digits or a hexadecimal number behind "$" or "0x"; nothing may follow.
// Throws ConversionError with the whole text for anything else, or for a value outside
// 32 bits.
int StrToInt(const QString& text);

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(QChar c);

// Upper-case hexadecimal with at least `digits` digits, like the platform's IntToHex.
QString IntToHex(qint64 value, int digits);
