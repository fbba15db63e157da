#pragma once
#include "dberror.h"
#include "tcstransaction.h"

#include <QSqlDatabase>
#include <QSqlQuery>

// Makes a step all or nothing: a savepoint inside the caller's explicit
// transaction, a transaction of its own otherwise. Undone unless Done().
class TAllOrNothing
{
public:
    TAllOrNothing(TcsTransaction &tr, const QSqlDatabase &db) : m_tr(tr), m_db(db)
    {
        m_savepoint = tr.InTransaction();
        if (m_savepoint)
            run("SAVEPOINT VELLORAN_STEP");
        else
            tr.StartTransaction();
    }
    ~TAllOrNothing()
    {
        if (m_done)
            return;
        try {
            if (m_savepoint)
                run("ROLLBACK TO SAVEPOINT VELLORAN_STEP");
            else
                m_tr.Rollback();
        } catch (const std::exception &) {
            // The error that stopped the step is the one to report.
        }
    }
    TAllOrNothing(const TAllOrNothing &) = delete;
    TAllOrNothing &operator=(const TAllOrNothing &) = delete;

    void Done()
    {
        if (m_savepoint)
            run("RELEASE SAVEPOINT VELLORAN_STEP ONLY");
        else
            m_tr.Commit();
        m_done = true;
    }

private:
    void run(const char *sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(QLatin1String(sql)))
            throw TDatabaseError(q.lastError());
    }

    TcsTransaction &m_tr;
    QSqlDatabase m_db;
    bool m_savepoint = false;
    bool m_done = false;
};
