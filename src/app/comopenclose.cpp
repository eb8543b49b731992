#include "app/comopenclose.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "app/widgets/tshape.h"
#include "app/widgets/tstatusbar.h"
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

void FillPortList(Form& f) {
    QStringList ports;
    if (EnumComPorts(ports)) {
        f.cbb_Com->clear();
        f.cbb_Com->addItems(ports);
    }
    f.cbb_Com->setCurrentIndex(f.cbb_Com->count() > 0 ? 0 : -1);
}

void ShowPortButton(Form& f, bool open) {
    f.state.PortShownOpen = open;
    f.btn_Com->setText(open ? kCloseCaption : kOpenCaption);
}

void ShowPortClosed(Form& f) {
    f.shp_Com->setBrushColor(clSilver);
    ShowDiscovery(f, false);
    ShowPortButton(f, false);
    f.StatusBar1->setPanelText(1, QStringLiteral(" 串口号:") + f.cbb_Com->currentText() +
                                      QStringLiteral("  状态:关闭"));
}

void ComOpenClose(Form& f) {
    if (f.state.PortShownOpen) {
        f.Comm1->PortClose();
        ShowPortClosed(f);
        return;
    }
    try {
        f.Comm1->CommName = f.cbb_Com->currentText();
        f.Comm1->setBaudRate(StrToInt(f.cbb_Baud->currentText()));
        f.Comm1->PortOpen();
        f.shp_Com->setBrushColor(clGreen);
        ShowPortButton(f, true);
        f.StatusBar1->setPanelText(1, QStringLiteral(" 串口号:") + f.cbb_Com->currentText() +
                                          QStringLiteral("   状态:已开启  波特率:") +
                                          f.cbb_Baud->currentText());
    } catch (const AppError&) {
        f.dialogs->prompt(QStringLiteral("未发现可用串口或被占用"));
    }
}

void SendString(Form& f, const QByteArray& bytes) {
    f.Comm1->PortWrite(bytes);
}

void ComLineFault(Form& f) {
    ShowPortClosed(f);
    f.dialogs->prompt(QStringLiteral("串口连接已断开，请检查连接"));
}
