#pragma once
#include <QString>
#include <functional>

// A transaction over one connection. Outside an explicit transaction every
// statement on the connection commits on its own; StartTransaction opens one
// that holds every statement until Commit or Rollback. Failures throw
// TDatabaseError.
class TcsTransaction
{
public:
    void SetConnectionName(const QString &name) { m_connectionName = name; }
    QString ConnectionName() const { return m_connectionName; }

    // Throws when one is already open.
    void StartTransaction();
    // Both do nothing when no explicit transaction is open.
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Called after every Commit or Rollback (rolledBack tells which); the
    // data module reloads its open tables there.
    std::function<void(bool rolledBack)> AfterEnd;

private:
    QString m_connectionName;
    bool m_inTransaction = false;
};
