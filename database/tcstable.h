#pragma once
#include <QMap>
#include <QSqlTableModel>
#include <QStringList>
#include <functional>

class TcsTransaction;

// A live table over one database table (upper-case name), as the grids and
// editors use it: opened and closed, ordered by a named index, optionally
// filtered by a fixed condition. Edits are held until Post (submitAll);
// every write runs as a fresh statement in the connection's current
// transaction. Failures of Open, Post and SetIndexName throw TDatabaseError.
class TcsTable : public QSqlTableModel
{
    Q_OBJECT
public:
    // indexOrders maps each index name to its ORDER BY column list.
    // The table's structure is read when it is first opened.
    TcsTable(const QString &tableName, const QMap<QString, QString> &indexOrders, const QSqlDatabase &db,
             QObject *parent = nullptr);

    void Open();
    // A closed table shows no rows.
    void Close();
    bool Active() const { return m_active; }
    // Reselects when open, so pending edits are lost: post first.
    void Refresh();

    // Unknown names throw. An empty name orders by the primary key.
    void SetIndexName(const QString &indexName);
    QString IndexName() const { return m_indexName; }
    QStringList IndexNames() const { return m_indexOrders.keys(); }

    // The fixed filter condition (raw SQL of our own, never outside input)
    // and whether it applies; switching reselects an open table.
    void SetFilterText(const QString &condition);
    QString FilterText() const { return m_filterText; }
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }

    // Rows of an open table, fetching any the view has not pulled in yet.
    int RecordCount();
    QVariant FieldValue(int row, const QString &field) const;
    void SetFieldValue(int row, const QString &field, const QVariant &value);
    // Appends an empty row (not yet stored) and returns its number.
    int Append();
    // Stores every pending change; on failure the changes stay pending.
    void Post();
    void Cancel() { revertAll(); }

    // Called with the record about to be inserted or updated, after the
    // beforeInsert/beforeUpdate signals; the data module sets its key rule here.
    std::function<void(QSqlRecord &)> BeforePost;
    // The transaction the table's connection runs under (not owned).
    TcsTransaction *Transaction = nullptr;

    // Reads every row at once. Outside an explicit transaction the read runs
    // in a short one of its own, so the table holds no open transaction
    // afterwards (one left open all day would keep the server from cleaning
    // up old row versions).
    bool select() override;

protected:
    QString selectStatement() const override;
    QString orderByClause() const override;
    bool insertRowIntoTable(const QSqlRecord &values) override;
    bool updateRowInTable(int row, const QSqlRecord &values) override;
    bool deleteRowFromTable(int row) override;

private:
    bool runStatement(const QString &sql, const QSqlRecord &values, const QSqlRecord &where);
    void applyFilter();

    QMap<QString, QString> m_indexOrders;
    QString m_indexName;
    QString m_filterText;
    bool m_filtered = false;
    bool m_active = false;
};
