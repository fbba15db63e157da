#include "tcstransaction.h"

#include "dberror.h"
#include "tfaultpoint.h"

#include <QSqlDatabase>

void TcsTransaction::StartTransaction()
{
    if (m_inTransaction)
        throw TDatabaseError(QString("A transaction is already active"));
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        throw TDatabaseError(QString("The race database is not connected"));
    if (!db.transaction())
        throw TDatabaseError(db.lastError());
    m_inTransaction = true;
}

void TcsTransaction::Commit()
{
    if (!m_inTransaction)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    TFaultPoint::BeforeWrite();
    if (!db.commit())
        throw TDatabaseError(db.lastError());
    m_inTransaction = false;
    if (AfterEnd)
        AfterEnd(false);
}

void TcsTransaction::Rollback()
{
    if (!m_inTransaction)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const bool ok = db.rollback();
    // A failed rollback (lost connection) leaves nothing to hold on to.
    m_inTransaction = false;
    if (AfterEnd)
        AfterEnd(true);
    if (!ok)
        throw TDatabaseError(db.lastError());
}
