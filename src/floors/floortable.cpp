#include "floors/floortable.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "app/widgets/tgrid.h"
#include "common/errors.h"

#include <QCheckBox>
#include <QLineEdit>

int TotalFloors(int lowest, int highest) {
    // Without a floor 0 between them, the span from a basement up is one layer shorter.
    return lowest < 0 ? highest - lowest : highest - lowest + 1;
}

QString GenerationRefusal(int lowest, int highest) {
    const auto outside = [](int v) { return v < kLowestFloorBound || v > kHighestFloorBound; };
    if (lowest >= highest) return QStringLiteral("最低层应小于最高层");
    if (outside(lowest)) return QStringLiteral("最低层超界");
    if (outside(highest)) return QStringLiteral("最高层超界");
    if (lowest == 0 || highest == 0) return QStringLiteral("请输入非0值");
    return {};
}

void Renumber(QStringList& list, int start, int first, bool withZero) {
    if (start < 0 || start > list.size() - 1) return;
    // Counted in 64 bits: a first value near the 32-bit limit must not overflow on the way up.
    qint64 offset = 0;
    for (qsizetype j = start; j < list.size(); ++j) {
        qint64 value = qint64{first} + offset;
        ++offset;
        if (!withZero && value == 0) {
            value = 1;
            ++offset;
        }
        list[j] = QString::number(value);
    }
}

void Button21Click(Form& f) {
    int lowest = 0;
    int highest = 0;
    try {
        lowest = StrToInt(f.Edit63->text());
        highest = StrToInt(f.Edit64->text());
    } catch (const ConversionError&) {
        f.dialogs->plain(QStringLiteral("输入信息不合法"));
        return;
    }
    const QString refusal = GenerationRefusal(lowest, highest);
    if (!refusal.isEmpty()) {
        f.dialogs->plain(refusal);
        return;
    }
    f.Edit65->setText(QString::number(TotalFloors(lowest, highest)));
    f.state.FloorList.resize(StrToInt(f.Edit65->text()));
    f.AdvStringGrid1->setRowCount(static_cast<int>(f.state.FloorList.size()) + 1);
    f.Edit69->setText(QStringLiteral("0"));
    f.Edit67->setText(f.Edit63->text());
    RenumberFloors(f);
    FillFloorGrid(f);
}

void Button18Click(Form& f) {
    RenumberFloors(f);
    FillFloorGrid(f);
}

void AdvStringGrid1ClickCell(Form& f, int ARow, int /*ACol*/) {
    f.Edit69->setText(f.AdvStringGrid1->Cells(0, ARow));
    f.Edit67->setText(f.AdvStringGrid1->Cells(1, ARow));
}

void RenumberFloors(Form& f) {
    const int start = StrToInt(f.Edit69->text());
    // The first value is only read when there is a layer to renumber.
    if (start < 0 || start >= f.state.FloorList.size()) return;
    const int first = StrToInt(f.Edit67->text());
    Renumber(f.state.FloorList, start, first, f.CheckBox1->isChecked());
}

void FillFloorGrid(Form& f) {
    for (int r = 0; r < f.state.FloorList.size(); ++r) {
        f.AdvStringGrid1->setCells(0, r + 1, QString::number(r));
        f.AdvStringGrid1->setCells(1, r + 1, f.state.FloorList.at(r));
    }
}
