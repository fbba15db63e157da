/*
 * Adapts QSqlTableModel to the open/close, named-index and fixed-filter use of the data module.
 * Open resolves the table on first use and selects; while inactive, selectStatement swaps in a
 * form that returns no rows, and orderByClause and applyFilter feed the base class's statement.
 * Writes go through the overridden insert, update and delete hooks, which apply the
 * beforeInsert/beforeUpdate signals and BeforePost, then run a freshly prepared statement through
 * runStatement.
 */
#include "tcstable.h"

#include "dberror.h"
#include "tcstransaction.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

TcsTable::TcsTable(const QString &tableName, const QMap<QString, QString> &indexOrders,
                   const QSqlDatabase &db, QObject *parent)
    : QSqlTableModel(parent, db), m_indexOrders(indexOrders)
{
    // Edits wait in the model's cache until submitAll, which Post calls.
    setEditStrategy(QSqlTableModel::OnManualSubmit);
    setObjectName(tableName);
}

void TcsTable::Open()
{
    if (!database().isOpen())
        throw TDatabaseError(QString("The race database is not connected"));
    // setTable reads the column layout from the database, so it is retried until an open on a live
    // connection finds the table.
    if (tableName().isEmpty() || record().isEmpty()) {
        setTable(objectName());
        if (record().isEmpty())
            throw TDatabaseError(QString("Table '%1' not found").arg(objectName()));
    }
    // Set before select, because selectStatement returns the empty WHERE 1=0 form while inactive.
    m_active = true;
    applyFilter();
    if (!select()) {
        m_active = false;
        throw TDatabaseError(lastError());
    }
}

void TcsTable::Close()
{
    if (!m_active)
        return;
    revertAll();
    m_active = false;
    select();  // the closed form of the statement yields no rows
}

void TcsTable::Refresh()
{
    if (m_active && !select())
        throw TDatabaseError(lastError());
}

void TcsTable::SetIndexName(const QString &indexName)
{
    // Index names compare in upper case: "drivers_score" finds DRIVERS_SCORE.
    if (!indexName.isEmpty() && !m_indexOrders.contains(indexName.toUpper()))
        throw TDatabaseError(QString("Index '%1' not found").arg(indexName));
    m_indexName = indexName.toUpper();
    Refresh();
}

void TcsTable::SetFilterText(const QString &condition)
{
    m_filterText = condition;
    applyFilter();
    Refresh();
}

void TcsTable::SetFiltered(bool on)
{
    m_filtered = on;
    applyFilter();
    Refresh();
}

void TcsTable::applyFilter()
{
    // Takes effect at the next select(); the callers reselect.
    const QString wanted = m_filtered ? m_filterText : QString();
    if (filter() != wanted)
        QSqlTableModel::setFilter(wanted);
}

QString TcsTable::orderByClause() const
{
    if (!m_indexName.isEmpty())
        return "ORDER BY " + m_indexOrders.value(m_indexName);
    const QSqlIndex key = primaryKey();
    if (key.isEmpty())
        return QString();
    QStringList cols;
    for (int i = 0; i < key.count(); ++i)
        cols << key.fieldName(i);
    return "ORDER BY " + cols.join(", ");
}

QString TcsTable::selectStatement() const
{
    if (m_active)
        return QSqlTableModel::selectStatement();
    if (tableName().isEmpty() || !database().isOpen())
        return QString();
    // Selects the table's real columns, so the model keeps its column list while returning no
    // rows.
    return database().driver()->sqlStatement(QSqlDriver::SelectStatement, tableName(), record(), false)
           + " WHERE 1=0";
}

bool TcsTable::select()
{
    QSqlDatabase db = database();
    // Inside an explicit transaction the read uses it; otherwise a transaction is begun here if
    // the connection accepts one, and own records that, so only a transaction begun here is ended
    // below.
    const bool own = db.isOpen() && !(Transaction && Transaction->InTransaction()) && db.transaction();
    const bool ok = QSqlTableModel::select();
    // Fetching every row now lets the short transaction end with no cursor left open.
    while (ok && canFetchMore())
        fetchMore();
    if (own && !db.commit())
        db.rollback();  // read-only: nothing to lose
    return ok;
}

int TcsTable::RecordCount()
{
    while (canFetchMore())
        fetchMore();
    return rowCount();
}

QVariant TcsTable::FieldValue(int row, const QString &field) const
{
    const int col = fieldIndex(field);
    if (col < 0)
        throw TDatabaseError(QString("Field '%1' not found").arg(field));
    return data(index(row, col), Qt::EditRole);
}

void TcsTable::SetFieldValue(int row, const QString &field, const QVariant &value)
{
    const int col = fieldIndex(field);
    if (col < 0)
        throw TDatabaseError(QString("Field '%1' not found").arg(field));
    if (!setData(index(row, col), value, Qt::EditRole))
        throw TDatabaseError(QString("Cannot change field '%1'").arg(field));
}

int TcsTable::Append()
{
    const int row = rowCount();
    if (!insertRows(row, 1))
        throw TDatabaseError(lastError());
    return row;
}

void TcsTable::Post()
{
    if (!submitAll())
        throw TDatabaseError(lastError());
}

bool TcsTable::runStatement(const QString &sql, const QSqlRecord &values, const QSqlRecord &where)
{
    QSqlQuery q(database());
    if (!q.prepare(sql)) {
        setLastError(q.lastError());
        return false;
    }
    // Binding is positional and must follow the placeholder order the driver wrote: generated
    // value fields first, then key fields. A NULL key field is written as IS NULL and so has no
    // placeholder to bind.
    for (int i = 0; i < values.count(); ++i)
        if (values.isGenerated(i))
            q.addBindValue(values.isNull(i) ? QVariant() : values.value(i));
    for (int i = 0; i < where.count(); ++i)
        if (where.isGenerated(i) && !where.isNull(i))
            q.addBindValue(where.value(i));
    if (!q.exec()) {
        setLastError(q.lastError());
        return false;
    }
    return true;
}

bool TcsTable::insertRowIntoTable(const QSqlRecord &values)
{
    QSqlRecord rec = values;
    // Signal handlers and BeforePost both get this copy before the statement is built, so fields
    // they change or mark generated are written.
    emit beforeInsert(rec);
    if (BeforePost)
        BeforePost(rec);
    const QString sql = database().driver()->sqlStatement(QSqlDriver::InsertStatement, tableName(), rec, true);
    if (sql.isEmpty())
        return false;
    return runStatement(sql, rec, QSqlRecord());
}

bool TcsTable::updateRowInTable(int row, const QSqlRecord &values)
{
    QSqlRecord rec = values;
    emit beforeUpdate(row, rec);
    if (BeforePost)
        BeforePost(rec);
    // The key values are those of the row as last read, so an edit that changes the key still
    // matches the stored row.
    const QSqlRecord where = primaryValues(row);
    const QSqlDriver *drv = database().driver();
    const QString sql = drv->sqlStatement(QSqlDriver::UpdateStatement, tableName(), rec, true) + ' '
                        + drv->sqlStatement(QSqlDriver::WhereStatement, tableName(), where, true);
    return runStatement(sql, rec, where);
}

bool TcsTable::deleteRowFromTable(int row)
{
    emit beforeDelete(row);
    const QSqlRecord where = primaryValues(row);
    const QSqlDriver *drv = database().driver();
    const QString sql = drv->sqlStatement(QSqlDriver::DeleteStatement, tableName(), QSqlRecord(), true) + ' '
                        + drv->sqlStatement(QSqlDriver::WhereStatement, tableName(), where, true);
    return runStatement(sql, QSqlRecord(), where);
}
