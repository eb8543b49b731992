#include "commands/discovery.h"

#include "app/comopenclose.h"
#include "app/form.h"
#include "app/widgets/tshape.h"
#include "app/widgets/tstatusbar.h"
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

// Reopens the port at the rate that cbb_Baud shows and sends the broadcast rate query.
void queryAtSelectedRate(Form& f) {
    f.Comm1->setBaudRate(StrToInt(f.cbb_Baud->currentText()));
    f.Comm1->CommName = f.cbb_Com->currentText();
    f.Comm1->PortOpen();
    f.shp_Com->setBrushColor(clGreen);
    f.state.BaudQueryFrame = ReadRequest(0x00, Reg::BaudIndex, 1);
    // A real port's writer may refuse data in the first moments after opening.
    QThread::msleep(kWriterStartMs);
    f.Comm1->PortWrite(f.state.BaudQueryFrame);
}

} // namespace

void ShowDiscovery(Form& f, bool running) {
    f.state.DiscoveryRunning = running;
    f.Shape_baut->setBrushColor(running ? clLime : clSilver);
}

void Button12Click(Form& f) {
    // Setting the interval of a running timer would restart its period; a second click must
    // not delay the next step.
    if (f.Timer_baut->interval() != kStepMs) f.Timer_baut->setInterval(kStepMs);
    ShowDiscovery(f, true);
    f.state.BaudScanIndex = 0;
    SetItemIndex(f.cbb_Baud, 0);
    f.Comm1->PortClose();
    f.shp_Com->setBrushColor(clSilver);
    try {
        queryAtSelectedRate(f);
    } catch (const AppError&) {
        // Without an open port no step will ever run; the indicator must not show a scan, nor
        // the port button an open port.
        ShowDiscovery(f, false);
        ShowPortButton(f, false);
        throw;
    }
    if (!f.Timer_baut->isActive()) f.Timer_baut->start();
}

void Timer_bautTimer(Form& f) {
    if (!f.state.DiscoveryRunning) return;
    ++f.state.BaudScanIndex;
    f.Comm1->PortClose();
    f.shp_Com->setBrushColor(clSilver);
    if (f.state.BaudScanIndex > kLastBaudIndex) {
        f.StatusBar1->setPanelText(1, QStringLiteral("查询波特率失败，请查看硬件连接！"));
        f.Timer_baut->stop();
        ShowDiscovery(f, false);
        // The scan leaves the port closed; the button must offer to open it.
        ShowPortButton(f, false);
        return;
    }
    SetItemIndex(f.cbb_Baud, f.state.BaudScanIndex);
    queryAtSelectedRate(f);
}

void BaudFound(Form& f) {
    f.StatusBar1->setPanelText(1, QStringLiteral("波特率 = (") + f.cbb_Baud->currentText() +
                                      QStringLiteral(")，查询成功！"));
    ShowDiscovery(f, false);
    ShowPortButton(f, true);
}
