#pragma once

#include <QString>
#include <QTableWidget>

// A two-column string grid with one fixed header row counted as row 0, as the floor table
// expects: RowCount includes the header, Cells(col, row) reads row 0 as the header texts, and
// clickCell reports the row in that same counting. Whole rows are selected; nothing is
// editable.
class FloorGrid : public QTableWidget {
    Q_OBJECT
  public:
    explicit FloorGrid(QWidget* parent = nullptr);

    int RowCount() const { return rowCount() + 1; }
    void setRowCount(int rowsWithHeader);

    QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString& text);

  signals:
    void clickCell(int row, int col);
};
