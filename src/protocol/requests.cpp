#include "protocol/requests.h"

#include "app/errors.h"
#include "app/form.h"
#include "protocol/hexcodec.h"
#include "serial/comopenclose.h"
#include "serial/trafficlog.h"

#include <QLineEdit>

namespace {

QString withoutBlanks(const QString& text) {
    QString copy = text;
    copy.remove(QLatin1Char(' '));
    return copy;
}

// The address field has no address in it: nothing is to be sent.
bool noAddress(const Form& f) {
    return withoutBlanks(f.Edit3->text()).isEmpty();
}

// Steps shared by every request once its fields are filled: frame text, CRC, write, pending
// register, log. `tail` is the part of the frame after the register field.
void finishRequest(Form& f, const QString& functionLiteral, const QString& tail) {
    const std::optional<quint8> address = ParseDeviceAddress(f.Edit3->text());
    if (!address) return;
    QString text = IntToHex(*address, 2) + functionLiteral + f.Edit72->text() + tail;
    text += CRC16Hex(text);
    const QByteArray bytes = HexToStr(text);
    SendString(f, bytes);
    f.Edit_CMD->setText(f.Edit72->text());
    MSG_LST(f, bytes);
}

// A floor table entry as the number it shows; entries may lie beyond 32 bits.
qint64 floorValue(const QString& entry) {
    bool ok = false;
    const qint64 value = entry.trimmed().toLongLong(&ok);
    if (!ok) throw ConversionError(entry);
    return value;
}

} // namespace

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

bool AddressMatches(const QString& field, quint8 address) {
    try {
        return ParseDeviceAddress(field) == address;
    } catch (const ConversionError&) {
        return false;
    }
}

void CountRequest(Form& f) {
    ++f.state.SendCount;
    f.Edit75->setText(QString::number(f.state.SendCount));
}

void ReadRegisters(Form& f, quint8 reg, int count) {
    if (noAddress(f)) return;
    CountRequest(f);
    f.Edit72->setText(IntToHex(reg, 2));
    f.Edit_CMD->clear();
    finishRequest(f, QStringLiteral("0300"), IntToHex(count, 4));
    if (reg == Reg::RunningState) f.state.StatusReadOutstanding = true;
}

void WriteRegister(Form& f, quint8 reg, int value, const std::function<void()>& afterCount) {
    if (noAddress(f)) return;
    CountRequest(f);
    if (afterCount) afterCount();
    f.Edit72->setText(IntToHex(reg, 2));
    f.Edit73->setText(IntToHex(value, 2));
    f.Edit_CMD->clear();
    finishRequest(f, QStringLiteral("0600"), QStringLiteral("00") + f.Edit73->text());
}

void sendlc(Form& f, const QStringList& floors, int start, int count) {
    if (count < 1 || count > kMaxBlockRegisters) return;
    if (start < 0 || start + count > kMaxLayers) return;
    if (start + count > floors.size()) throw ListIndexError(floors.size());
    if (noAddress(f)) return;
    CountRequest(f);
    f.Edit72->setText(IntToHex(Reg::FloorTable + start, 2));
    f.Edit70->setText(IntToHex(count, 2));
    f.Edit77->setText(IntToHex(2 * count, 2));
    QString values;
    for (int layer = start; layer < start + count; ++layer)
        values += WordToHex(static_cast<int>(floorValue(floors.at(layer)) & 0xFFFF), 4);
    f.Edit78->setText(values);
    // The previous pending register stays until this block is written.
    finishRequest(f, QStringLiteral("1000"),
                  QStringLiteral("00") + f.Edit70->text() + f.Edit77->text() + f.Edit78->text());
}
