/*
 * Implements the data module's SQL statement wrapper over QSqlQuery. Setup lower-cases the
 * parameter names and records them; each Open or ExecSQL prepares a new QSqlQuery and binds every
 * recorded name from m_params. Open copies all rows into m_rows and a plain index walks them. Edit
 * and Insert fill m_buffer, SetField marks columns in m_modified, and Post writes only the marked
 * columns with a generated UPDATE or INSERT, then copies the buffer back into m_rows.
 */
#include "tcsquery.h"

#include "dberror.h"
#include "tfailedcommit.h"
#include "tfaultpoint.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>

namespace {
// Lower-cases every :name outside quoted text so parameter names match
// without regard to case (Qt's own matching is case-sensitive).
QString normaliseParams(const QString &sql, QStringList &names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A quote closes only on the same character, so a double quote inside single-quoted text
        // stays text; a doubled quote closes and reopens at once, which gives the same output.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == ':' && i + 1 < sql.size() && (sql.at(i + 1).isLetter() || sql.at(i + 1) == '_')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == '_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toLower();
            if (!names.contains(name))
                names << name;
            out += ':' + name;
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// A write that failed, possibly in its own commit: the engine may still hold
// that commit's locks, which the failed-commit release lets go of.
[[noreturn]] void throwWriteFailure(QSqlQuery &q, QSqlDatabase db)
{
    const QSqlError error = q.lastError();
    // Ends the statement first, so none of its result is still open when the failed commit is
    // released.
    q.finish();
    FailedCommit::ReleaseAfter(db, error);
    throw TDatabaseError(error);
}
}

void TcsQuery::Setup(const QString &connectionName, const QString &sql, const QString &updateTable,
                     const QString &keyField)
{
    Release();
    m_connectionName = connectionName;
    m_paramNames.clear();
    m_sql = normaliseParams(sql, m_paramNames);
    m_updateTable = updateTable;
    m_keyField = keyField;
    m_params.clear();
}

QSqlDatabase TcsQuery::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void TcsQuery::SetParam(const QString &name, const QVariant &value)
{
    const QString key = name.toLower();
    // Checking against the names Setup found makes a misspelt parameter throw here instead of
    // quietly staying NULL.
    if (!m_paramNames.contains(key))
        throw TDatabaseError(QString("Parameter '%1' not found").arg(name));
    m_params.insert(key, value);
}

QVariant TcsQuery::Param(const QString &name) const
{
    return m_params.value(name.toLower());
}

void TcsQuery::ClearParams()
{
    m_params.clear();
}

QSqlQuery TcsQuery::prepared() const
{
    const QSqlDatabase db = database();
    if (!db.isOpen())
        throw TDatabaseError(QString("The race database is not connected"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(m_sql))
        throw TDatabaseError(q.lastError());
    bindAll(q);
    return q;
}

void TcsQuery::bindAll(QSqlQuery &q) const
{
    // Each distinct name is bound once, which covers every place it occurs in the statement.
    for (const QString &name : m_paramNames)
        q.bindValue(':' + name, m_params.value(name));
}

void TcsQuery::Open()
{
    Close();
    QSqlQuery q = prepared();
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        q.finish();
        throw TDatabaseError(error);
    }
    // The column layout is kept apart from the rows so Insert can build a buffer even when no row
    // came back.
    m_columns = q.record();
    while (q.next())
        m_rows << q.record();
    const QSqlError error = q.lastError();
    q.finish();
    // An error while fetching leaves no partial result: the rows read so far are dropped.
    if (error.isValid()) {
        m_rows.clear();
        throw TDatabaseError(error);
    }
    m_current = 0;
    m_state = dsBrowse;
}

void TcsQuery::Close()
{
    m_state = dsInactive;
    m_rows.clear();
    m_current = 0;
    m_buffer = QSqlRecord();
    m_modified.clear();
}

int TcsQuery::ExecSQL()
{
    QSqlQuery q = prepared();
    TFaultPoint::BeforeWrite();
    if (!q.exec())
        throwWriteFailure(q, database());
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

void TcsQuery::First()
{
    m_current = 0;
}

void TcsQuery::Next()
{
    // Stops at m_rows.size(), the Eof position, so Next past the end changes nothing.
    if (m_current < m_rows.size())
        ++m_current;
}

int TcsQuery::fieldIndex(const QString &name) const
{
    const int i = m_columns.indexOf(name);  // case-insensitive
    if (i < 0)
        throw TDatabaseError(QString("Field '%1' not found").arg(name));
    return i;
}

QVariant TcsQuery::FieldByName(const QString &name) const
{
    const int i = fieldIndex(name);
    // While editing or inserting, reads see the pending values in the buffer, not the stored row.
    if (m_state == dsEdit || m_state == dsInsert)
        return m_buffer.value(i);
    if (m_state == dsInactive || Eof())
        throw TDatabaseError(QString("No current record"));
    return m_rows.at(m_current).value(i);
}

void TcsQuery::Edit()
{
    if (!Updatable())
        throw TDatabaseError(QString("The query is read-only"));
    if (m_state != dsBrowse || Eof())
        throw TDatabaseError(QString("No current record to edit"));
    // The buffer starts as a copy of the current row; m_modified records which columns Post must
    // write.
    m_buffer = m_rows.at(m_current);
    m_modified = QList<bool>(m_buffer.count(), false);
    m_state = dsEdit;
}

void TcsQuery::Insert()
{
    if (!Updatable())
        throw TDatabaseError(QString("The query is read-only"));
    if (m_state == dsInactive)
        throw TDatabaseError(QString("The query is not open"));
    // A new row starts from the column layout with every value NULL.
    m_buffer = m_columns;
    for (int i = 0; i < m_buffer.count(); ++i)
        m_buffer.setNull(i);
    m_modified = QList<bool>(m_buffer.count(), false);
    m_state = dsInsert;
}

void TcsQuery::SetField(const QString &name, const QVariant &value)
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw TDatabaseError(QString("The query is not in edit or insert mode"));
    const int i = fieldIndex(name);
    if (value.isValid())
        m_buffer.setValue(i, value);
    else
        m_buffer.setNull(i);
    m_modified[i] = true;
}

void TcsQuery::Post()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    QStringList names;
    QVariantList values;
    for (int i = 0; i < m_buffer.count(); ++i) {
        if (!m_modified.at(i))
            continue;
        names << m_buffer.fieldName(i);
        values << (m_buffer.isNull(i) ? QVariant() : m_buffer.value(i));
    }
    if (!names.isEmpty()) {
        // Column names come from the statement's own result, values are bound.
        QString sql;
        if (m_state == dsInsert) {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << "?";
            // Example: SetField on HID and LANE_NUMBER only gives INSERT INTO HEATS (HID,
            // LANE_NUMBER) VALUES (?, ?); untouched columns are left out of the statement.
            sql = QString("INSERT INTO %1 (%2) VALUES (%3)").arg(m_updateTable, names.join(", "), marks.join(", "));
        } else {
            QStringList sets;
            for (const QString &n : names)
                sets << n + " = ?";
            sql = QString("UPDATE %1 SET %2 WHERE %3 = ?").arg(m_updateTable, sets.join(", "), m_keyField);
            // The key comes from the row as it stood before Edit, so an edit that changes the key
            // column still finds the stored row.
            values << m_rows.at(m_current).value(m_keyField);
        }
        QSqlQuery q(database());
        if (!q.prepare(sql))
            throw TDatabaseError(q.lastError());
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        TFaultPoint::BeforeWrite();
        if (!q.exec())
            throwWriteFailure(q, database());
    }
    // The local copy is updated even when nothing was marked and no statement ran; an inserted row
    // becomes the current one, at the end.
    if (m_state == dsInsert) {
        m_rows << m_buffer;
        m_current = m_rows.size() - 1;
    } else {
        m_rows[m_current] = m_buffer;
    }
    m_buffer = QSqlRecord();
    m_modified.clear();
    m_state = dsBrowse;
}

void TcsQuery::Cancel()
{
    if (m_state == dsEdit || m_state == dsInsert) {
        m_buffer = QSqlRecord();
        m_modified.clear();
        m_state = dsBrowse;
    }
}
