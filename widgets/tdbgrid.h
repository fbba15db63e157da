#pragma once
#include <QByteArray>
#include <QColor>
#include <QIdentityProxyModel>
#include <QList>
#include <QTableView>

class QSqlQueryModel;
class TFlagDelegate;

// One shown column of a data grid: the field it shows, its title, its width
// in characters, whether it may be typed into, and whether it is a "T"/"F"
// check box.
struct TDBColumn
{
    QString field;
    QString title;
    int widthChars = 10;
    bool readOnly = false;
    bool flag = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The view's own titles and read-only marks over a shared table model, so two
// grids over one table can show different columns without touching it.
class TDBGridModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    void SetColumns(const QList<TDBColumn> &columns, const QStringList &fieldNames);
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QHash<int, TDBColumn> m_columns; // by source column
};

// A grid bound to a table model: only the listed columns, in the listed
// order; titles that act as buttons; every second row tinted; a current row
// that the record navigator moves.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void SetDataSource(QSqlQueryModel *model);
    QSqlQueryModel *DataSource() const { return m_source; }
    void SetColumns(const QList<TDBColumn> &columns);
    void SetRowTint(const QColor &color);
    // Re-reading the table keeps the current row on the record with the same
    // value in this field (the record key), else on the same row number.
    void SetKeyField(const QString &field) { m_keyField = field; }
    int LocateRow(const QString &field, const QVariant &value);

    // Field name of a model column (the header's logical index).
    QString FieldName(int column) const;
    int FieldColumn(const QString &field) const;
    QVariant FieldValue(int row, const QString &field) const;
    QRect CellRect(int row, const QString &field) const;

    int RowCount() const;
    // The model reads rows in chunks; the last row needs all of them.
    void FetchAll();
    int CurrentRow() const;
    void SetCurrentRow(int row);
    int VisibleRowCount() const;

    // Hands a cell editor's text to the model and closes it, as moving off
    // the row would.
    void PostEditor();

signals:
    void TitleClicked(const QString &field);
    void KeyUp();
    void MouseUp();
    void Resized();
    void FlagToggled(int row, const QString &field);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColumns();

    QSqlQueryModel *m_source = nullptr;
    TDBGridModel *m_proxy;
    TFlagDelegate *m_flagDelegate;
    QList<TDBColumn> m_columns;
    QByteArray m_headerState;
    QString m_keyField;
    QVariant m_savedKey;
    int m_savedRow = -1;
    int m_appliedColumnCount = -1;
};
