#include "commands/status.h"

#include "app/form.h"
#include "app/widgets/indicator.h"
#include "commands/requests.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int kStatusRegisters = 2; // running state and current floor
constexpr int kLargestPositiveFloor = 100;
} // namespace

void pollOnce(Form& f) {
    ReadRegisters(f, Reg::RunningState, kStatusRegisters);
}

void startPolling(Form& f) {
    // Enabling the running timer must not restart its period.
    if (!f.pollTimer->isActive()) f.pollTimer->start();
}

void stopPolling(Form& f) {
    f.pollTimer->stop();
}

void pollTick(Form& f) {
    pollOnce(f);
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
    const QColor now = f.replyIndicator->brushColor();
    f.replyIndicator->setBrushColor(now == clSilver ? clLime : clSilver);
    f.currentFloorValue->setText(QString::number(DisplayedFloor(static_cast<quint8>(reply.at(6)))));
    f.runningStateValue->setText(RunningStateText(static_cast<quint8>(reply.at(4))));
    // Both labels size themselves to their text, as a "-155" is wider than the "88" of start.
    f.currentFloorValue->adjustSize();
    f.runningStateValue->adjustSize();
}
