#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QTimer;
class TDMO;

// Brings the data module back to the race database after its connection was
// lost (a server stopped or restarted, a network dropped): both connections
// are reopened on the settings they were opened with, nothing is re-read from
// DBName.ini and no window needs to be rebuilt. While the database cannot be
// reached it retries on its own, waiting 1 s, then 2, 4, ... up to 30 s.
class TReconnector : public QObject
{
    Q_OBJECT
public:
    explicit TReconnector(TDMO &dmo, QObject *parent = nullptr);

    // Whether a database error's text says the connection itself is gone
    // (rather than a statement failing on a live connection).
    static bool IsConnectionLost(const QString &errorText);
    // What the operator is told when an action met a lost connection.
    static QString UnreachableMessage(const QString &reason);

    // Reopens both connections (an open transaction is rolled back: the
    // server has dropped it anyway). True when the database answers again;
    // on success the retrying stops and Reconnected is emitted. When the
    // database never opened since start-up, it is opened from DBName.ini
    // again (the setting put right, the server started).
    bool ReconnectNow();
    // The database has not opened since start-up
    // (RaceConnection::LastFailure() says why).
    bool NeverConnected() const;
    // True when both connections answer, reconnecting first when they do not.
    bool EnsureConnected();
    // Starts retrying in the background, unless it already is.
    void ConnectionLost(const QString &reason);
    bool Retrying() const;
    int NextDelayMs() const { return m_delayMs; }
    QString LastReason() const { return m_reason; }

    static constexpr int FirstDelayMs = 1000;
    static constexpr int LongestDelayMs = 30000;

signals:
    void Reconnected();
    // Emitted when retrying starts or stops.
    void RetryingChanged(bool retrying);

private:
    void retry();

    TDMO &m_dmo;
    QTimer *m_timer;
    int m_delayMs = FirstDelayMs;
    QString m_reason;
};

// The data module's reconnector, made on first use (a child of DMO).
TReconnector &RaceReconnector();

// Runs an operator's action. The connections are checked first (one short
// query each) and made again when they are gone, so the first action after a
// server restart works. When the action fails because the connection was
// lost, retrying starts and the returned text says so. Returns the text to
// show the operator, empty when the action succeeded; afterFailure runs when
// it failed (a window's own clean-up).
QString RunReconnecting(const std::function<void()> &action, const std::function<void()> &afterFailure = {});
