#include "floors/upload.h"

#include "app/dialogs.h"
#include "app/errors.h"
#include "app/form.h"
#include "app/widgets/tstatusbar.h"
#include "commands/status.h"
#include "protocol/requests.h"

#include <QLineEdit>

namespace {

const QString kRangeText = QStringLiteral("楼层范围超限（允许范围：1-90）");

// Reads the total from Edit65; false, after the range box, when it is outside 1..90.
bool totalInRange(Form& f, int& total) {
    total = StrToInt(f.Edit65->text());
    if (total > kMaxTotalFloors || total < kMinTotalFloors) {
        f.dialogs->prompt(kRangeText);
        return false;
    }
    return true;
}

void writeTotal(Form& f, int total, quint8 totalOnly) {
    WriteRegister(f, Reg::TotalFloors, total,
                  [&f, totalOnly] { f.state.SetTotalOnly = totalOnly; });
}

// The next block from `start`: at most ten layers of those still to go.
void sendNextBlock(Form& f, int start, int remaining) {
    sendlc(f, start, qMin(remaining, kMaxBlockRegisters));
}

} // namespace

void Button9Click(Form& f) {
    Button3Click(f);
    int total = 0;
    if (!totalInRange(f, total)) return;
    writeTotal(f, total, 1);
}

void Button22Click(Form& f) {
    Button3Click(f);
    f.Edit70->setText(QStringLiteral("0"));
    f.Edit77->setText(QStringLiteral("0"));
    f.Edit79->setText(QStringLiteral("0"));
    Button8Click(f);
}

void Button8Click(Form& f) {
    int total = 0;
    if (!totalInRange(f, total)) return;
    // An upload that cannot finish would leave the sensor with a total that does not match
    // its table: refuse it before anything is written.
    if (f.state.FloorList.size() < total) {
        f.dialogs->prompt(QStringLiteral("楼层序列与总层数不符，请先生成序列"));
        return;
    }
    writeTotal(f, total, 0);
}

void TotalAcknowledged(Form& f) {
    if (f.state.SetTotalOnly == 1) {
        f.state.SetTotalOnly = 0;
    } else {
        sendNextBlock(f, 0, StrToInt(f.Edit65->text()));
    }
    f.StatusBar1->setPanelText(0, QStringLiteral("总层数配置成功"));
}

void BlockAcknowledged(Form& f) {
    const int progress = StrToInt(f.Edit79->text()) + StrToInt(QLatin1Char('$') + f.Edit70->text());
    f.Edit79->setText(QString::number(progress));
    // The total is read at every acknowledgement: a change during an upload takes effect here.
    const int remaining = StrToInt(f.Edit65->text()) - progress;
    if (remaining > 0)
        sendNextBlock(f, progress, remaining);
    else
        f.StatusBar1->setPanelText(0, QStringLiteral(" 楼层配置完成！"));
}
