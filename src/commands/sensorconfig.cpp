/*
 * Sends the reads and writes of the sensor's configuration and shows the answers in the form. Each
 * command stops polling before its request, since a status poll would replace the pending register
 * by which the dispatcher matches replies. The reply handlers index the whole frame, whose
 * register data starts at byte 3, and rely on the dispatcher passing only frames with six data
 * bytes.
 */
#include "commands/sensorconfig.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "app/widgets/statuspanels.h"
#include "commands/requests.h"
#include "commands/status.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

constexpr int kConfigurationRegisters = 3; // total floors, mode, type

quint8 byteAt(const QByteArray& b, int i) {
    return static_cast<quint8>(b.at(i));
}

// Writes the chosen item of `box` to `reg`, or asks for a choice.
void writeChoice(Form& f, QComboBox* box, quint8 reg, const QString& askText) {
    stopPolling(f);
    const int index = ItemIndex(box);
    // Any other index sends nothing, yet polling stays stopped.
    if (index != 0 && index != 1) {
        f.dialogs->prompt(askText);
        return;
    }
    WriteRegister(f, reg, index);
}

} // namespace

void writeDetectionMode(Form& f) {
    writeChoice(f, f.detectionModeCombo, Reg::DetectionMode, QStringLiteral("请选择检测模式"));
}

void writeSensorType(Form& f) {
    writeChoice(f, f.sensorTypeCombo, Reg::SensorType, QStringLiteral("请选择传感器类型"));
}

void readConfiguration(Form& f) {
    stopPolling(f);
    ReadRegisters(f, Reg::TotalFloors, kConfigurationRegisters);
}

void ConfigurationReply(Form& f, const QByteArray& reply) {
    // High byte first: 0x01 and 0x2C give 300.
    f.totalFloorsEdit->setText(QString::number(byteAt(reply, 3) * 256 + byteAt(reply, 4)));
    // Mode and type are taken from their registers' low bytes; bytes 5 and 7 are ignored.
    SetItemIndex(f.detectionModeCombo, byteAt(reply, 6));
    SetItemIndex(f.sensorTypeCombo, byteAt(reply, 8));
}

void ModeReadReply(Form& f, const QByteArray& reply) {
    SetItemIndex(f.detectionModeCombo, byteAt(reply, 6));
}

void TypeReadReply(Form& f, const QByteArray& reply) {
    SetItemIndex(f.sensorTypeCombo, byteAt(reply, 8));
}

void ModeAcknowledged(Form& f) {
    f.statusPanels->setPanelText(0, QStringLiteral("检测模式配置成功"));
}

void TypeAcknowledged(Form& f) {
    f.statusPanels->setPanelText(0, QStringLiteral("传感器类型配置成功"));
}
