/*
 * Shows a QSqlQueryModel through a proxy that adds per-column titles, alignment and read-only
 * marks, while the view hides unlisted columns and puts the listed ones in list order. Fields are
 * matched by name in upper case, so letter case in the column list does not matter. applyColumns
 * feeds the proxy and lays out the header. The reset handlers save the header state, current row
 * and key before a re-read and restore them afterwards, re-laying out the columns when the field
 * count changed.
 */
#include "tdbgrid.h"
#include "tflagdelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlQueryModel>
#include <QSqlRecord>

// fieldNames must already be upper case, since only c.field is upper-cased here. A field the
// source lacks is dropped, and a field listed twice keeps the later entry because insert replaces
// it.
void TDBGridModel::SetColumns(const QList<TDBColumn> &columns, const QStringList &fieldNames)
{
    m_columns.clear();
    for (const TDBColumn &c : columns) {
        const int i = fieldNames.indexOf(c.field.toUpper());
        if (i >= 0)
            m_columns.insert(i, c);
    }
    if (sourceModel() && sourceModel()->columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, sourceModel()->columnCount() - 1);
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_columns.contains(section))
        return m_columns.value(section).title;
    return QIdentityProxyModel::headerData(section, orientation, role);
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole && m_columns.contains(index.column()))
        return int(m_columns.value(index.column()).alignment);
    return QIdentityProxyModel::data(index, role);
}

// Unlisted columns lose ItemIsEditable as well as read-only ones, and TFlagDelegate checks this
// flag before flipping a cell.
Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    const auto it = m_columns.constFind(index.column());
    if (it == m_columns.cend() || it->readOnly)
        f &= ~Qt::ItemIsEditable;
    return f;
}

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent), m_proxy(new TDBGridModel(this)), m_flagDelegate(new TFlagDelegate(this))
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    // Rows have a fixed height of the font height plus 6 pixels, which VisibleRowCount divides
    // into the viewport height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit TitleClicked(FieldName(logical)); });
    connect(m_flagDelegate, &TFlagDelegate::Toggled, this,
            [this](const QModelIndex &index) { emit FlagToggled(index.row(), FieldName(index.column())); });
    QTableView::setModel(m_proxy);
    // Re-reading the table resets the header, which would forget hidden and
    // moved columns and the widths, and clears the current row; carry them
    // across. Connected after the view's own reset handlers, so this runs last.
    connect(m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_headerState = horizontalHeader()->saveState();
        m_savedRow = CurrentRow();
        m_savedKey = m_keyField.isEmpty() ? QVariant() : FieldValue(m_savedRow, m_keyField);
    });
    connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
        // A different field count means the saved state describes other columns, so the layout is
        // rebuilt. Otherwise the saved state is restored, and the layout is rebuilt only when no
        // state was saved or restoring it fails.
        if (m_source && m_source->columnCount() != m_appliedColumnCount)
            applyColumns();
        else if (m_headerState.isEmpty() || !horizontalHeader()->restoreState(m_headerState))
            applyColumns();
        if (m_savedRow < 0)
            return;
        // LocateRow moves to the record with the saved key. Without a key, or when that record is
        // gone, the saved row number is used and SetCurrentRow clamps it: saving row 40 of a table
        // that now has 30 rows gives row 29.
        if (m_savedKey.isNull() || LocateRow(m_keyField, m_savedKey) < 0)
            SetCurrentRow(m_savedRow);
    });
}

void TDBGrid::SetDataSource(QSqlQueryModel *model)
{
    m_source = model;
    m_proxy->setSourceModel(model);
    applyColumns();
}

void TDBGrid::SetColumns(const QList<TDBColumn> &columns)
{
    m_columns = columns;
    applyColumns();
}

void TDBGrid::SetRowTint(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::AlternateBase, color);
    setPalette(p);
}

void TDBGrid::applyColumns()
{
    if (!m_source)
        return;
    QStringList fields;
    for (int i = 0; i < m_source->columnCount(); ++i)
        fields << FieldName(i).toUpper();
    m_proxy->SetColumns(m_columns, fields);
    QHeaderView *h = horizontalHeader();
    // Every column is reset to hidden with no delegate first, so a column dropped from the list
    // keeps no stale visibility or check box.
    for (int i = 0; i < fields.size(); ++i) {
        setColumnHidden(i, true);
        setItemDelegateForColumn(i, nullptr);
    }
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int visual = 0;
    for (const TDBColumn &c : m_columns) {
        const int logical = fields.indexOf(c.field.toUpper());
        if (logical < 0)
            continue;
        setColumnHidden(logical, false);
        // Moving each listed column into the next visual slot, counting from 0, puts the listed
        // columns first and in list order.
        h->moveSection(h->visualIndex(logical), visual++);
        // The width is widthChars digit widths plus 8 pixels: 10 characters with a 7-pixel digit
        // gives 78 pixels.
        setColumnWidth(logical, c.widthChars * digit + 8);
        if (c.flag)
            setItemDelegateForColumn(logical, m_flagDelegate);
    }
    // Saved so that a later reset with the same field count can restore this layout, including any
    // changes the user makes to it.
    m_headerState = h->saveState();
    m_appliedColumnCount = m_source->columnCount();
}

QString TDBGrid::FieldName(int column) const
{
    if (!m_source || column < 0)
        return {};
    return m_source->record().fieldName(column);
}

int TDBGrid::FieldColumn(const QString &field) const
{
    return m_source ? m_source->record().indexOf(field) : -1;
}

QVariant TDBGrid::FieldValue(int row, const QString &field) const
{
    const int c = FieldColumn(field);
    if (c < 0 || row < 0 || row >= RowCount())
        return {};
    // EditRole gives the stored value, which LocateRow also compares on.
    return m_proxy->index(row, c).data(Qt::EditRole);
}

QRect TDBGrid::CellRect(int row, const QString &field) const
{
    return visualRect(m_proxy->index(row, FieldColumn(field)));
}

int TDBGrid::LocateRow(const QString &field, const QVariant &value)
{
    const int c = FieldColumn(field);
    if (c < 0)
        return -1;
    // Past the loaded rows, the next chunk is fetched, and the search stops once fetchMore adds no
    // rows. m_source cannot be null here, because FieldColumn returned a column.
    for (int r = 0;; ++r) {
        if (r >= RowCount()) {
            if (!m_source->canFetchMore())
                return -1;
            m_source->fetchMore();
            if (r >= RowCount())
                return -1;
        }
        if (m_proxy->index(r, c).data(Qt::EditRole) == value) {
            SetCurrentRow(r);
            return r;
        }
    }
}

int TDBGrid::RowCount() const
{
    return m_proxy->rowCount();
}

void TDBGrid::FetchAll()
{
    while (m_source && m_source->canFetchMore())
        m_source->fetchMore();
}

int TDBGrid::CurrentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TDBGrid::SetCurrentRow(int row)
{
    const int n = RowCount();
    if (n == 0)
        return;
    row = qBound(0, row, n - 1);
    // Keeps the current column if it is shown, otherwise takes the first visual column; qMax turns
    // the -1 from an empty header into column 0.
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    if (col < 0 || isColumnHidden(col))
        col = horizontalHeader()->logicalIndex(0);
    setCurrentIndex(m_proxy->index(row, qMax(col, 0)));
}

int TDBGrid::VisibleRowCount() const
{
    const int h = verticalHeader()->defaultSectionSize();
    // Integer division counts only fully shown rows: a 200-pixel viewport with 22-pixel rows gives
    // 9.
    return h > 0 ? viewport()->height() / h : 0;
}

void TDBGrid::PostEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // Open cell editors are children of the viewport.
    const auto editors = viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Each visible direct child of the viewport is committed before it is closed, so its text
    // reaches the model instead of being dropped.
    for (QWidget *w : editors) {
        if (!w->isVisible())
            continue;
        commitData(w);
        closeEditor(w, QAbstractItemDelegate::NoHint);
    }
}

void TDBGrid::keyReleaseEvent(QKeyEvent *event)
{
    // The base class handles each event first, so handlers of KeyUp, MouseUp and Resized see the
    // view already updated.
    QTableView::keyReleaseEvent(event);
    emit KeyUp();
}

void TDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    emit MouseUp();
}

void TDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    emit Resized();
}
