#include "treconnector.h"

#include "applog.h"
#include "tdmo.h"
#include "tfailedcommit.h"

#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {
// The Firebird client's texts for a connection that no longer exists.
const char *const LostTexts[] = {
    "Error reading data from the connection",
    "Error writing data to the connection",
    "Unable to complete network request",
    "connection shutdown",
    "connection lost",
    "Connection rejected by remote interface",
    "The race database is not connected",
};

// Whether a connection can run a statement right now.
bool answers(QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    return q.exec("SELECT 1 FROM RDB$DATABASE") && q.next();
}
}

TReconnector::TReconnector(TDMO &dmo, QObject *parent) : QObject(parent), m_dmo(dmo), m_timer(new QTimer(this))
{
    setObjectName("Reconnector");
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TReconnector::retry);
}

bool TReconnector::IsConnectionLost(const QString &errorText)
{
    return std::any_of(std::begin(LostTexts), std::end(LostTexts), [&](const char *t) {
        return errorText.contains(QLatin1String(t), Qt::CaseInsensitive);
    });
}

QString TReconnector::UnreachableMessage(const QString &reason)
{
    QString why = reason.trimmed();
    why.replace('\n', ' ');
    return QStringLiteral("The race database cannot be reached: %1. Retrying.\n\n"
                          "What is on the screen stays as it is. Once the database is back, repeat the "
                          "action; \"Reconnect now\" tries at once.")
        .arg(why);
}

bool TReconnector::Retrying() const
{
    return m_timer->isActive();
}

bool TReconnector::NeverConnected() const
{
    // The status connection is set up only once the main one has opened.
    return m_dmo.SystemDB.databaseName().isEmpty() && !m_dmo.MainDB.isOpen();
}

bool TReconnector::ReconnectNow()
{
    if (NeverConnected()) {
        try {
            m_dmo.OpenDatabase();
        } catch (const std::exception &) {
            // Kept in RaceConnection::LastFailure() as well.
        }
        if (!m_dmo.MainDB.isOpen() || !answers(m_dmo.SystemDB))
            return false;
    }
    FailedCommit::RetryPending(m_dmo.MainDB);
    FailedCommit::RetryPending(m_dmo.SystemDB);
    const std::pair<TcsTransaction *, QSqlDatabase *> connections[] = {{&m_dmo.ImmediateTR, &m_dmo.MainDB},
                                                                         {&m_dmo.SystemTR, &m_dmo.SystemDB}};
    for (auto [tr, db] : connections) {
        if (answers(*db))
            continue;
        try {
            // The server has dropped the transaction with the connection.
            tr->Rollback();
        } catch (const std::exception &) {
        }
        db->close();
        if (!db->open() || !answers(*db)) {
            db->close();
            return false;
        }
    }
    // The open tables read through the old connection.
    for (TcsTable *t : {m_dmo.DriverTBL, m_dmo.DummyCarsTBL}) {
        try {
            if (t && t->Active())
                t->Refresh();
        } catch (const std::exception &) {
        }
    }
    const bool wasRetrying = Retrying();
    m_timer->stop();
    m_delayMs = FirstDelayMs;
    AddLogLine(QStringLiteral("Reconnected to the race database"), 512000);
    if (wasRetrying)
        emit RetryingChanged(false);
    emit Reconnected();
    return true;
}

bool TReconnector::EnsureConnected()
{
    // Only "Reconnect now" opens a database that never opened: an action
    // (even Close) must not wait on a server that is down.
    if (NeverConnected())
        return false;
    // A transaction left behind by a failed commit goes first: a connection
    // reopened beside it would wait on its locks.
    FailedCommit::RetryPending(m_dmo.MainDB);
    FailedCommit::RetryPending(m_dmo.SystemDB);
    if (!Retrying() && answers(m_dmo.MainDB) && answers(m_dmo.SystemDB))
        return true;
    return ReconnectNow();
}

void TReconnector::ConnectionLost(const QString &reason)
{
    m_reason = reason;
    if (Retrying())
        return;
    AddLogLine(QStringLiteral("The race database cannot be reached: %1").arg(QString(reason).replace('\n', ' ')),
               512000);
    m_delayMs = FirstDelayMs;
    m_timer->start(m_delayMs);
    emit RetryingChanged(true);
}

void TReconnector::retry()
{
    if (ReconnectNow())
        return;
    m_delayMs = std::min(m_delayMs * 2, LongestDelayMs);
    m_timer->start(m_delayMs);
}

TReconnector &RaceReconnector()
{
    auto *r = DMO->findChild<TReconnector *>("Reconnector", Qt::FindDirectChildrenOnly);
    if (!r)
        r = new TReconnector(*DMO, DMO);
    return *r;
}

QString RunReconnecting(const std::function<void()> &action, const std::function<void()> &afterFailure)
{
    if (DMO && DMO->thread() == QThread::currentThread())
        RaceReconnector().EnsureConnected();
    QString text;
    try {
        action();
        return QString();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
        if (text.isEmpty())
            text = QStringLiteral("The command failed.");
    } catch (...) {
        // Nothing may leave a slot: Qt cannot carry it through its event loop.
        text = QStringLiteral("The command failed with an unknown error.");
    }
    if (afterFailure)
        afterFailure();
    // A database that never opened was not lost: nothing to retry.
    if (!DMO || !TReconnector::IsConnectionLost(text) || RaceReconnector().NeverConnected())
        return text;
    RaceReconnector().ConnectionLost(text);
    return TReconnector::UnreachableMessage(text);
}
