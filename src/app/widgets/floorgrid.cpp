/*
 * A read-only table of two columns whose callers count the header as row 0, while QTableWidget
 * counts its cells from 0 below the header; the accessors and the click signal shift by one
 * between the two.
 */
#include "app/widgets/floorgrid.h"

#include <QHeaderView>

FloorGrid::FloorGrid(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(2);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setFixedHeight(20);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color: rgb(192, 192, 192); }"));
    // The first cell row goes out as 1, because 0 stands for the header.
    connect(this, &QTableWidget::cellClicked, this,
            [this](int row, int) { emit rowClicked(row + 1); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int) { emit rowClicked(0); });
}

void FloorGrid::setRowsWithHeader(int rows) {
    // 5 rows with the header give 4 cell rows; 0 and 1 both give none.
    setRowCount(qMax(rows - 1, 0));
}

QString FloorGrid::cellText(int col, int row) const {
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    // A cell never written has no item and reads as empty text.
    const QTableWidgetItem* cell = item(row - 1, col);
    return cell ? cell->text() : QString();
}

void FloorGrid::setCellText(int col, int row, const QString& text) {
    if (row == 0) {
        setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    // Only a cell without an item needs a new one.
    if (QTableWidgetItem* cell = item(row - 1, col)) {
        cell->setText(text);
        return;
    }
    setItem(row - 1, col, new QTableWidgetItem(text));
}
