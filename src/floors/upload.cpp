#include "floors/upload.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "app/widgets/statuspanels.h"
#include "commands/requests.h"
#include "commands/status.h"
#include "common/errors.h"

#include <QLineEdit>

namespace {

using Stage = FloorUpload::Stage;

const QString kRangeText = QStringLiteral("楼层范围超限（允许范围：1-90）");

// Reads the total from totalFloorsEdit; false, after the range box, when it is outside 1..90.
bool totalInRange(Form& f, int& total) {
    total = StrToInt(f.totalFloorsEdit->text());
    if (total > kMaxTotalFloors || total < kMinTotalFloors) {
        f.dialogs->prompt(kRangeText);
        return false;
    }
    return true;
}

// A new click on a total or upload button gives up whatever write was under way: a late
// acknowledgement of it must start nothing.
void abandonWrites(Form& f) {
    f.state.upload = {};
    f.state.PendingRegister.reset();
}

// The next block: at most ten of the layers still to go.
void sendNextBlock(Form& f) {
    FloorUpload& u = f.state.upload;
    u.inFlight = qMin(static_cast<int>(u.floors.size()) - u.acknowledged, kMaxBlockRegisters);
    sendFloorBlock(f, u.floors, u.acknowledged, u.inFlight);
}

} // namespace

void writeTotalFloors(Form& f) {
    stopPolling(f);
    abandonWrites(f);
    int total = 0;
    if (!totalInRange(f, total)) return;
    f.state.upload.stage = Stage::TotalAlone;
    WriteRegister(f, Reg::TotalFloors, total);
}

void uploadFloorTable(Form& f) {
    stopPolling(f);
    abandonWrites(f);
    writeTotalBeforeTable(f);
}

void writeTotalBeforeTable(Form& f) {
    int total = 0;
    if (!totalInRange(f, total)) return;
    // An upload that cannot finish would leave the sensor with a total that does not match
    // its table: refuse it before anything is written.
    if (f.state.FloorList.size() < total) {
        f.dialogs->prompt(QStringLiteral("楼层序列与总层数不符，请先生成序列"));
        return;
    }
    f.state.upload = {Stage::TotalBeforeTable, f.state.FloorList.mid(0, total), 0, 0};
    WriteRegister(f, Reg::TotalFloors, total);
}

void TotalAcknowledged(Form& f) {
    FloorUpload& u = f.state.upload;
    if (u.stage == Stage::TotalBeforeTable) {
        u.stage = Stage::Table;
        sendNextBlock(f);
    } else if (u.stage == Stage::TotalAlone) {
        u.stage = Stage::Idle;
    }
    f.statusPanels->setPanelText(0, QStringLiteral("总层数配置成功"));
}

void BlockAcknowledged(Form& f) {
    FloorUpload& u = f.state.upload;
    if (u.stage != Stage::Table) return;
    u.acknowledged += u.inFlight;
    u.inFlight = 0;
    if (u.acknowledged < u.floors.size()) {
        sendNextBlock(f);
    } else {
        u.stage = Stage::Idle;
        f.statusPanels->setPanelText(0, QStringLiteral(" 楼层配置完成！"));
    }
}
