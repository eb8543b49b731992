/*
 * Keeps one floor text per layer in FloorList and mirrors that list in the form's grid. Generating
 * a table and renumbering part of one share a path: renumberFloors reads the layer and first-floor
 * fields, Renumber rewrites the list from there on, and fillFloorGrid redraws it.
 */
#include "floors/floortable.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "app/widgets/floorgrid.h"
#include "common/errors.h"

#include <QCheckBox>
#include <QLineEdit>

int TotalFloors(int lowest, int highest) {
    // Without a floor 0 between them, the span from a basement up is one layer shorter.
    return lowest < 0 ? highest - lowest : highest - lowest + 1;
}

QString GenerationRefusal(int lowest, int highest) {
    const auto outside = [](int v) { return v < kLowestFloorBound || v > kHighestFloorBound; };
    // Equal floors are refused here too, and 95 with 3 gets this text, not the range one.
    if (lowest >= highest) return QStringLiteral("最低层应小于最高层");
    if (outside(lowest)) return QStringLiteral("最低层超界");
    if (outside(highest)) return QStringLiteral("最高层超界");
    if (lowest == 0 || highest == 0) return QStringLiteral("请输入非0值");
    return {};
}

void Renumber(QStringList& list, int start, int first, bool withZero) {
    // An empty list has no layer to start from, so even start 0 returns here.
    if (start < 0 || start > list.size() - 1) return;
    // Counted in 64 bits: a first value near the 32-bit limit must not overflow on the way up.
    qint64 offset = 0;
    // Without a floor 0, a first value of -2 gives -2, -1, 1, 2: at the third layer the sum is 0,
    // so 1 is written and offset takes an extra step that shifts the rest.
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

void generateFloorTable(Form& f) {
    int lowest = 0;
    int highest = 0;
    try {
        lowest = StrToInt(f.lowestFloorEdit->text());
        highest = StrToInt(f.highestFloorEdit->text());
    } catch (const ConversionError&) {
        f.dialogs->plain(QStringLiteral("输入信息不合法"));
        return;
    }
    const QString refusal = GenerationRefusal(lowest, highest);
    if (!refusal.isEmpty()) {
        f.dialogs->plain(refusal);
        return;
    }
    f.totalFloorsEdit->setText(QString::number(TotalFloors(lowest, highest)));
    f.state.FloorList.resize(StrToInt(f.totalFloorsEdit->text()));
    f.floorGrid->setRowCount(static_cast<int>(f.state.FloorList.size()) + 1);
    // renumberFloors reads both fields, so they have to be set before it runs.
    f.layerEdit->setText(QStringLiteral("0"));
    f.displayedFloorEdit->setText(f.lowestFloorEdit->text());
    renumberFloors(f);
    fillFloorGrid(f);
}

void renumberFromLayer(Form& f) {
    renumberFloors(f);
    fillFloorGrid(f);
}

void chooseGridRow(Form& f, int ARow, int /*ACol*/) {
    f.layerEdit->setText(f.floorGrid->Cells(0, ARow));
    f.displayedFloorEdit->setText(f.floorGrid->Cells(1, ARow));
}

void renumberFloors(Form& f) {
    const int start = StrToInt(f.layerEdit->text());
    // The first value is only read when there is a layer to renumber.
    if (start < 0 || start >= f.state.FloorList.size()) return;
    const int first = StrToInt(f.displayedFloorEdit->text());
    Renumber(f.state.FloorList, start, first, f.floorZeroCheck->isChecked());
}

// Leaves the row count alone, so code that lengthens FloorList has to resize the grid first; layer
// r goes to row r + 1.
void fillFloorGrid(Form& f) {
    for (int r = 0; r < f.state.FloorList.size(); ++r) {
        f.floorGrid->setCells(0, r + 1, QString::number(r));
        f.floorGrid->setCells(1, r + 1, f.state.FloorList.at(r));
    }
}
