#include "tcstransaction.h"

#include "dberror.h"
#include "tfailedcommit.h"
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
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        // The driver has let go of the transaction but the engine still
        // holds it: only ending the attachment rolls it back.
        FailedCommit::Release(db);
        m_inTransaction = false;
        try {
            if (AfterEnd)
                AfterEnd(true);
        } catch (const std::exception &) {
            // The reconnector reloads the tables once the connection is back.
        }
        throw TDatabaseError(error);
    }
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
