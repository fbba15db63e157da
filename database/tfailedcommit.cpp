/*
 * Recovers a connection whose commit failed by ending its engine attachment from a second
 * connection. Release asks the failed connection for its CURRENT_CONNECTION id, then opens a clone
 * under a fresh name. The clone deletes the matching MON$ATTACHMENTS row, and only after that is
 * the original closed. A mutex-guarded set records the names of connections whose attachment could
 * not be ended, so RetryPending can try again before the next action. ReleaseAfter acts only on
 * errors that IsFailedCommit recognises.
 */
#include "tfailedcommit.h"

#include "applog.h"

#include <QMutex>
#include <QSet>
#include <QSqlQuery>
#include <atomic>

namespace {
// Every read or change of pending takes this lock.
QMutex pendingLock;
QSet<QString> pending;

void setPending(const QString &connectionName, bool on)
{
    QMutexLocker lock(&pendingLock);
    if (on)
        pending.insert(connectionName);
    else
        pending.remove(connectionName);
}
} // namespace

namespace FailedCommit {
bool IsFailedCommit(const QSqlError &error)
{
    // The match is case-insensitive on the driver's text only.
    return error.driverText().contains(QLatin1String("Unable to commit transaction"), Qt::CaseInsensitive);
}

bool Release(QSqlDatabase &db)
{
    if (!db.isOpen()) {
        // A closed connection has no attachment left to end, so it is taken off the pending set
        // and will not be retried.
        setPending(db.connectionName(), false);
        return false;
    }
    // It stays -1 when the id query fails, and then no helper is opened and the release counts as
    // not ended.
    qlonglong attachment = -1;
    {
        // A new statement runs in a transaction of its own, so the
        // connection still answers this.
        QSqlQuery q(db);
        if (q.exec("SELECT CURRENT_CONNECTION FROM RDB$DATABASE") && q.next())
            attachment = q.value(0).toLongLong();
    }
    bool ended = false;
    if (attachment >= 0) {
        static std::atomic<int> counter{0};
        // Each call gets a unique connection name, so simultaneous releases never share one.
        const QString name = QStringLiteral("VelloranRelease#%1").arg(++counter);
        {
            QSqlDatabase helper = QSqlDatabase::cloneDatabase(db, name);
            if (helper.open()) {
                QSqlQuery q(helper);
                q.prepare("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id");
                q.bindValue(":id", attachment);
                ended = q.exec();
                if (!ended)
                    AddLogLine("Ending the attachment of a failed commit: " + q.lastError().text(), 512000);
            }
            helper.close();
        }
        // The helper handle is closed and out of scope before removeDatabase, as Qt requires for a
        // connection that is being removed.
        QSqlDatabase::removeDatabase(name);
    }
    // A failure marks the connection name pending, and a success clears it.
    setPending(db.connectionName(), !ended);
    if (!ended) {
        AddLogLine(
            QStringLiteral("A commit failed on %1 and its attachment could not be ended yet; tried again at "
                           "the next action")
                .arg(db.connectionName()),
            512000);
        return false;
    }
    db.close();
    AddLogLine(QStringLiteral("A commit failed on %1; its attachment was ended to roll it back")
                   .arg(db.connectionName()),
               512000);
    return true;
}

bool Pending(const QString &connectionName)
{
    QMutexLocker lock(&pendingLock);
    return pending.contains(connectionName);
}

void RetryPending(QSqlDatabase &db)
{
    if (Pending(db.connectionName()))
        Release(db);
}

void ReleaseAfter(QSqlDatabase &db, const QSqlError &error)
{
    if (IsFailedCommit(error))
        Release(db);
}
} // namespace FailedCommit
