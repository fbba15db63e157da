/*
 * Shows a text grid as a read-only QTableWidget with hidden headers, addressed (column, row).
 * Fixed rows exist only as a count: their cells get the palette's button brush, other cells the
 * base brush. Each count change repaints through paintFixedRows, and SetCell colours an item when
 * it creates it.
 */
#include "tstringgrid.h"

#include <QHeaderView>

TStringGrid::TStringGrid(QWidget *parent) : QTableWidget(parent)
{
    setColumnCount(1);
    setRowCount(1);
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TStringGrid::SetColCount(int n)
{
    setColumnCount(qMax(1, n));
}

void TStringGrid::SetRowCount(int n)
{
    setRowCount(qMax(0, n));
    // Shrinking the rows to the fixed count or below drops the fixed rows: with 2 fixed,
    // SetRowCount(2) leaves none.
    if (m_fixedRows >= rowCount())
        m_fixedRows = 0;
    paintFixedRows();
}

bool TStringGrid::SetFixedRows(int n)
{
    // Zero is accepted even on an empty grid; with 3 rows, SetFixedRows(3) is refused and
    // SetFixedRows(2) is accepted.
    if (n < 0 || (n > 0 && n >= rowCount()))
        return false;
    m_fixedRows = n;
    paintFixedRows();
    return true;
}

QString TStringGrid::Cell(int col, int row) const
{
    // QTableWidget takes (row, column), the reverse of this class; a cell never written has no
    // item and reads as empty.
    const QTableWidgetItem *it = item(row, col);
    return it ? it->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString &text)
{
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        return;
    QTableWidgetItem *it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem(text);
        setItem(row, col, it);
        if (row < m_fixedRows)
            it->setBackground(palette().button());
    } else {
        it->setText(text);
    }
}

QStringList TStringGrid::Row(int row) const
{
    QStringList cells;
    for (int c = 0; c < columnCount(); ++c)
        cells << Cell(c, row);
    return cells;
}

void TStringGrid::ClearRow(int row)
{
    // Only existing items are cleared; empty cells have no item to touch.
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem *it = item(row, c))
            it->setText(QString());
}

void TStringGrid::paintFixedRows()
{
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem *it = item(r, c))
                it->setBackground(r < m_fixedRows ? palette().button() : palette().base());
}
