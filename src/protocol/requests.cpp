#include "protocol/requests.h"

#include "app/errors.h"
#include "app/form.h"
#include "protocol/hexcodec.h"
#include "serial/comopenclose.h"
#include "serial/trafficlog.h"

#include <QLineEdit>

namespace {

// Steps shared by every request once its fields are filled: frame text, CRC, write, pending
// register, log. `tail` is the part of the frame after the register field.
void finishRequest(Form& f, const QString& functionLiteral, const QString& tail) {
    QString text =
        f.Edit3->text().remove(QLatin1Char(' ')) + functionLiteral + f.Edit72->text() + tail;
    text += CRC16Hex(text);
    const QByteArray bytes = HexToStr(text);
    SendString(f, bytes);
    f.Edit_CMD->setText(f.Edit72->text());
    MSG_LST(f, bytes);
}

} // namespace

void CountRequest(Form& f) {
    ++f.state.SendCount;
    f.Edit75->setText(QString::number(f.state.SendCount));
}

void ReadRegisters(Form& f, quint8 reg, int count) {
    CountRequest(f);
    f.Edit72->setText(IntToHex(reg, 2));
    f.Edit_CMD->clear();
    finishRequest(f, QStringLiteral("0300"), IntToHex(count, 4));
}

void WriteRegister(Form& f, quint8 reg, int value, const std::function<void()>& afterCount) {
    CountRequest(f);
    if (afterCount) afterCount();
    f.Edit72->setText(IntToHex(reg, 2));
    f.Edit73->setText(IntToHex(value, 2));
    f.Edit_CMD->clear();
    finishRequest(f, QStringLiteral("0600"), QStringLiteral("00") + f.Edit73->text());
}

void sendlc(Form& f, int start, int count) {
    if (count < 1 || count > kMaxBlockRegisters) return;
    CountRequest(f);
    f.Edit72->setText(IntToHex(Reg::FloorTable + start, 2));
    f.Edit70->setText(IntToHex(count, 2));
    f.Edit77->setText(IntToHex(2 * count, 2));
    f.Edit78->clear();
    for (int i = 0; i < count; ++i) {
        const int layer = start + i;
        if (layer < 0 || layer >= f.state.FloorList.size()) throw ListIndexError(layer);
        const int floor = StrToInt(f.state.FloorList.at(layer));
        f.Edit78->setText(f.Edit78->text() + WordToHex(floor, 4));
    }
    // The previous pending register stays until this block is written.
    finishRequest(f, QStringLiteral("1000"),
                  QStringLiteral("00") + f.Edit70->text() + f.Edit77->text() + f.Edit78->text());
}
