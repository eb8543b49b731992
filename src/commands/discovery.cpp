#include "commands/discovery.h"

#include "app/comopenclose.h"
#include "app/form.h"
#include "app/widgets/indicator.h"
#include "app/widgets/statuspanels.h"
#include "common/errors.h"
#include "protocol/hexcodec.h"
#include "protocol/modbus.h"
#include "serial/commport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kStepMs = 1000;
constexpr int kLastBaudIndex = 7; // the eighth rate of the list
constexpr int kWriterStartMs = 10;

// Reopens the port at the rate that baudCombo shows and sends the broadcast rate query.
void queryAtSelectedRate(Form& f) {
    f.port->setBaudRate(StrToInt(f.baudCombo->currentText()));
    f.port->portName = f.portCombo->currentText();
    f.port->open();
    f.portIndicator->setBrushColor(clGreen);
    f.state.BaudQueryFrame = ReadRequest(0x00, Reg::BaudIndex, 1);
    // A real port's writer may refuse data in the first moments after opening.
    QThread::msleep(kWriterStartMs);
    f.port->write(f.state.BaudQueryFrame);
}

} // namespace

void ShowDiscovery(Form& f, bool running) {
    f.state.DiscoveryRunning = running;
    f.discoveryIndicator->setBrushColor(running ? clLime : clSilver);
}

void startBaudDiscovery(Form& f) {
    // Setting the interval of a running timer would restart its period; a second click must
    // not delay the next step.
    if (f.discoveryTimer->interval() != kStepMs) f.discoveryTimer->setInterval(kStepMs);
    ShowDiscovery(f, true);
    f.state.BaudScanIndex = 0;
    SetItemIndex(f.baudCombo, 0);
    f.port->close();
    f.portIndicator->setBrushColor(clSilver);
    try {
        queryAtSelectedRate(f);
    } catch (const AppError&) {
        // Without an open port no step will ever run; the indicator must not show a scan, nor
        // the port button an open port.
        ShowDiscovery(f, false);
        ShowPortButton(f, false);
        throw;
    }
    if (!f.discoveryTimer->isActive()) f.discoveryTimer->start();
}

void discoveryStep(Form& f) {
    if (!f.state.DiscoveryRunning) return;
    ++f.state.BaudScanIndex;
    f.port->close();
    f.portIndicator->setBrushColor(clSilver);
    if (f.state.BaudScanIndex > kLastBaudIndex) {
        f.statusPanels->setPanelText(1, QStringLiteral("查询波特率失败，请查看硬件连接！"));
        f.discoveryTimer->stop();
        ShowDiscovery(f, false);
        // The scan leaves the port closed; the button must offer to open it.
        ShowPortButton(f, false);
        return;
    }
    SetItemIndex(f.baudCombo, f.state.BaudScanIndex);
    queryAtSelectedRate(f);
}

void BaudFound(Form& f) {
    f.statusPanels->setPanelText(1, QStringLiteral("波特率 = (") + f.baudCombo->currentText() +
                                        QStringLiteral(")，查询成功！"));
    ShowDiscovery(f, false);
    ShowPortButton(f, true);
}
