#include "commands/requests.h"

#include "app/comopenclose.h"
#include "app/form.h"
#include "app/trafficlog.h"
#include "common/errors.h"

#include <QLineEdit>

namespace {

// The address field has no address in it: nothing is to be sent.
bool noAddress(const Form& f) {
    QString digits = f.addressEdit->text();
    digits.remove(QLatin1Char(' '));
    return digits.isEmpty();
}

// Steps shared by every request once its fields are filled: write, pending register, log.
void finishRequest(Form& f, const QByteArray& frame, quint8 reg) {
    sendBytes(f, frame);
    f.state.PendingRegister = reg;
    logRequest(f, frame);
}

quint8 deviceAddress(const Form& f) {
    return ParseDeviceAddress(f.addressEdit->text()).value_or(0);
}

// A floor table entry as the number it shows; entries may lie beyond 32 bits.
qint64 floorValue(const QString& entry) {
    bool ok = false;
    const qint64 value = entry.trimmed().toLongLong(&ok);
    if (!ok) throw ConversionError(entry);
    return value;
}

} // namespace

void CountRequest(Form& f) {
    ++f.state.SendCount;
    f.sentCountEdit->setText(QString::number(f.state.SendCount));
}

void ReadRegisters(Form& f, quint8 reg, int count) {
    if (noAddress(f)) return;
    CountRequest(f);
    f.state.PendingRegister.reset();
    finishRequest(f, ReadRequest(deviceAddress(f), reg, static_cast<quint16>(count)), reg);
    if (reg == Reg::RunningState) f.state.StatusReadOutstanding = true;
}

void WriteRegister(Form& f, quint8 reg, int value) {
    if (noAddress(f)) return;
    CountRequest(f);
    f.state.PendingRegister.reset();
    finishRequest(f, WriteSingleRequest(deviceAddress(f), reg, static_cast<quint8>(value)), reg);
}

void sendFloorBlock(Form& f, const QStringList& floors, int start, int count) {
    if (count < 1 || count > kMaxBlockRegisters) return;
    if (start < 0 || start + count > kMaxLayers) return;
    if (start + count > floors.size()) throw ListIndexError(floors.size());
    if (noAddress(f)) return;
    CountRequest(f);
    const quint8 reg = static_cast<quint8>(Reg::FloorTable + start);
    QList<quint16> words;
    for (int layer = start; layer < start + count; ++layer)
        words << static_cast<quint16>(floorValue(floors.at(layer)) & 0xFFFF);
    // The previous pending register stays until this block is written.
    finishRequest(f, WriteMultipleRequest(deviceAddress(f), reg, words), reg);
}
