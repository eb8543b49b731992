/*
 * Opens and closes the serial port from the port button and keeps the button, the indicator and
 * status panel 1 in step with it. The flag PortShownOpen decides what the next click does, so
 * ShowPortButton changes the flag and the caption together. A line fault takes the same path to
 * the closed display as a click that closes the port.
 */
#include "app/comopenclose.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "app/widgets/indicator.h"
#include "app/widgets/statuspanels.h"
#include "commands/discovery.h"
#include "common/errors.h"
#include "serial/commport.h"
#include "serial/portlist.h"

#include <QComboBox>
#include <QPushButton>

namespace {
const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");
} // namespace

void fillPortList(Form& f) {
    QStringList ports;
    // When the listing fails, the old entries stay in the list and only the selection goes back to
    // the first.
    if (listPorts(ports)) {
        f.portCombo->clear();
        f.portCombo->addItems(ports);
    }
    f.portCombo->setCurrentIndex(f.portCombo->count() > 0 ? 0 : -1);
}

void ShowPortButton(Form& f, bool open) {
    f.state.PortShownOpen = open;
    f.portButton->setText(open ? kCloseCaption : kOpenCaption);
}

void showPortClosed(Form& f) {
    f.portIndicator->setBrushColor(clSilver);
    ShowDiscovery(f, false);
    ShowPortButton(f, false);
    f.statusPanels->setPanelText(1, QStringLiteral(" 串口号:") + f.portCombo->currentText() +
                                        QStringLiteral("  状态:关闭"));
}

void openOrClosePort(Form& f) {
    if (f.state.PortShownOpen) {
        f.port->close();
        showPortClosed(f);
        return;
    }
    // The indicator and the button change only after open() has returned, so an AppError thrown
    // before that leaves the window showing a closed port.
    try {
        f.port->portName = f.portCombo->currentText();
        f.port->setBaudRate(StrToInt(f.baudCombo->currentText()));
        f.port->open();
        f.portIndicator->setBrushColor(clGreen);
        ShowPortButton(f, true);
        f.statusPanels->setPanelText(1, QStringLiteral(" 串口号:") + f.portCombo->currentText() +
                                            QStringLiteral("   状态:已开启  波特率:") +
                                            f.baudCombo->currentText());
    } catch (const AppError&) {
        f.dialogs->prompt(QStringLiteral("未发现可用串口或被占用"));
    }
}

void sendBytes(Form& f, const QByteArray& bytes) {
    f.port->write(bytes);
}

void reportLineFault(Form& f) {
    showPortClosed(f);
    f.dialogs->prompt(QStringLiteral("串口连接已断开，请检查连接"));
}
