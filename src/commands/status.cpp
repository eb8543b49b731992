#include "commands/status.h"

#include "app/form.h"
#include "app/widgets/tshape.h"
#include "commands/requests.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int kStatusRegisters = 2; // running state and current floor
constexpr int kLargestPositiveFloor = 100;
} // namespace

void Button7Click(Form& f) {
    ReadRegisters(f, Reg::RunningState, kStatusRegisters);
}

void Button1Click(Form& f) {
    // Enabling the running timer must not restart its period.
    if (!f.Timer5->isActive()) f.Timer5->start();
}

void Button3Click(Form& f) {
    f.Timer5->stop();
}

void Timer5Timer(Form& f) {
    Button7Click(f);
}

int DisplayedFloor(quint8 byte) {
    return byte <= kLargestPositiveFloor ? byte : byte - 256;
}

QString RunningStateText(quint8 byte) {
    switch (byte) {
    case 0:
        return QStringLiteral("停止");
    case 1:
        return QStringLiteral("上行");
    case 2:
        return QStringLiteral("下行");
    default:
        return QStringLiteral("XX");
    }
}

void StatusReply(Form& f, const QByteArray& reply) {
    const QColor now = f.Shape2->brushColor();
    f.Shape2->setBrushColor(now == clSilver ? clLime : clSilver);
    f.Label2->setText(QString::number(DisplayedFloor(static_cast<quint8>(reply.at(6)))));
    f.Label6->setText(RunningStateText(static_cast<quint8>(reply.at(4))));
    // Both labels size themselves to their text, as a "-155" is wider than the "88" of start.
    f.Label2->adjustSize();
    f.Label6->adjustSize();
}
