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
    connect(this, &QTableWidget::cellClicked, this,
            [this](int row, int col) { emit clickCell(row + 1, col); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int col) { emit clickCell(0, col); });
}

void FloorGrid::setRowCount(int rowsWithHeader) {
    QTableWidget::setRowCount(qMax(rowsWithHeader - 1, 0));
}

QString FloorGrid::Cells(int col, int row) const {
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, col);
    return cell ? cell->text() : QString();
}

void FloorGrid::setCells(int col, int row, const QString& text) {
    if (row == 0) {
        setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    if (QTableWidgetItem* cell = item(row - 1, col)) {
        cell->setText(text);
        return;
    }
    setItem(row - 1, col, new QTableWidgetItem(text));
}
