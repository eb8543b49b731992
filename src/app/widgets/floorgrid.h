#pragma once

// The grid that shows the floor table.

#include <QString>
#include <QTableWidget>

// The floor table's grid: two text columns (layer, displayed floor) under a header that is
// counted as row 0, so that row n shows layer n-1. Whole rows are selected; nothing is
// editable.
class FloorGrid : public QTableWidget {
    Q_OBJECT
  public:
    explicit FloorGrid(QWidget* parent = nullptr);

    int rowsWithHeader() const { return rowCount() + 1; }
    void setRowsWithHeader(int rows);

    QString cellText(int col, int row) const;
    void setCellText(int col, int row, const QString& text);

  signals:
    // A click on a cell or, as row 0, on the header.
    void rowClicked(int row);
};
