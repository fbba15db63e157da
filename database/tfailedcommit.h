#pragma once
#include <QSqlDatabase>
#include <QSqlError>

// A commit that fails (a full disk) leaves the engine's transaction open with
// its row locks, but the QIBASE driver has already dropped its handle: it can
// be neither committed nor rolled back through the connection any more. The
// same rows then cannot be written again ("update conflicts"), and a
// connection merely closed and opened again waits on them for good (closing
// fails on an open transaction, so the old attachment lives on). Ending the
// attachment from a second one of its own makes the engine roll the
// transaction back.
namespace FailedCommit {
// Whether a failed statement or commit failed in the commit itself.
bool IsFailedCommit(const QSqlError &error);

// Ends db's attachment (rolling back what it held) and closes db; the
// reconnector opens it again before the next action. When the attachment
// cannot be ended, db stays open (a new attachment would wait on the old
// one's locks for good; the old one fails fast instead) and the release is
// tried again at the next action (RetryPending). True when it was ended.
bool Release(QSqlDatabase &db);
bool Pending(const QString &connectionName);
// Release(db) when an earlier one could not end db's attachment.
void RetryPending(QSqlDatabase &db);

// Release(db) when error is a failed commit.
void ReleaseAfter(QSqlDatabase &db, const QSqlError &error);
} // namespace FailedCommit
