#pragma once
#include <QTableWidget>

// A text grid: a rectangular table of text cells with a count of fixed
// (heading) rows at the top. Cells are addressed (column, row) from 0, fixed
// rows included, as the board and CSV helpers expect.
class TStringGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *parent = nullptr);

    int ColCount() const { return columnCount(); }
    int RowCount() const { return rowCount(); }
    int FixedRows() const { return m_fixedRows; }
    void SetColCount(int n);
    void SetRowCount(int n);
    // Fixed rows are drawn as headings; a count not below the row count is
    // refused (as in the grids the system was designed on) and returns false.
    bool SetFixedRows(int n);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString &text);
    QStringList Row(int row) const;
    void ClearRow(int row);

private:
    void paintFixedRows();
    int m_fixedRows = 0;
};
