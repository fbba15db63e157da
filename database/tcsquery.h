#pragma once
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

// A named SQL statement of the data module, used the way the rest of the
// system expects: set parameters, Open (or ExecSQL), read columns by name
// while walking the rows, Close. Parameter and column names are matched
// without regard to case. Each run prepares afresh and Open reads every row
// at once: an open query holds no cursor or transaction of the client's, so
// it survives commits and always runs in the connection's current
// transaction (the SQL driver would otherwise keep a prepared statement
// bound to the transaction it was prepared in).
//
// An updatable query also edits: Edit (current row) or Insert, SetField,
// Post (UPDATE by the key column / INSERT into the update table) or Cancel.
// Every failure throws TDatabaseError with the database layer's text.
class TcsQuery
{
public:
    enum TState { dsInactive, dsBrowse, dsEdit, dsInsert };

    TcsQuery() = default;
    TcsQuery(const TcsQuery &) = delete;
    TcsQuery &operator=(const TcsQuery &) = delete;

    // updateTable and keyField name what Post writes; empty = read-only.
    void Setup(const QString &connectionName, const QString &sql, const QString &updateTable = QString(),
               const QString &keyField = QString());
    void Release() { Close(); }

    QString SQL() const { return m_sql; }             // parameter names in lower case
    QStringList ParamNames() const { return m_paramNames; }  // lower case, in order of appearance
    bool Updatable() const { return !m_updateTable.isEmpty(); }

    // Unknown names throw. Parameters never set are NULL.
    void SetParam(const QString &name, const QVariant &value);
    QVariant Param(const QString &name) const;
    void ClearParams();

    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    TState State() const { return m_state; }
    // Runs a statement that returns no rows; returns the rows affected.
    int ExecSQL();

    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    bool Eof() const { return m_current >= m_rows.size(); }
    int RecNo() const { return int(m_current); }  // 0-based
    void First();
    void Next();
    // The current row (or the edit buffer while editing or inserting).
    // Unknown names and reading past the last row throw.
    QVariant FieldByName(const QString &name) const;
    bool FieldIsNull(const QString &name) const { return FieldByName(name).isNull(); }
    QString FieldText(const QString &name) const { return FieldByName(name).toString(); }
    int FieldInt(const QString &name) const { return FieldByName(name).toInt(); }
    QSqlRecord Fields() const { return m_columns; }

    void Edit();
    void Insert();
    // Changes a field of the edit buffer; QVariant() stores NULL.
    void SetField(const QString &name, const QVariant &value);
    void Post();
    void Cancel();

private:
    QSqlQuery prepared() const;
    void bindAll(QSqlQuery &q) const;
    int fieldIndex(const QString &name) const;
    QSqlDatabase database() const;

    QString m_connectionName;
    QString m_sql;
    QStringList m_paramNames;
    QString m_updateTable;
    QString m_keyField;
    QHash<QString, QVariant> m_params;

    TState m_state = dsInactive;
    QSqlRecord m_columns;
    QList<QSqlRecord> m_rows;
    qsizetype m_current = 0;
    QSqlRecord m_buffer;
    QList<bool> m_modified;
};
