#pragma once
#include <QSqlError>
#include <QString>
#include <stdexcept>

// A failed database call: the data module's operations do not catch these;
// they reach the caller, and the window layer shows the text in the standard
// error box. what() is the database layer's own message.
class TDatabaseError : public std::runtime_error
{
public:
    explicit TDatabaseError(const QString &text) : std::runtime_error(text.toStdString()) {}
    explicit TDatabaseError(const QSqlError &error) : TDatabaseError(Describe(error)) {}

    QString Text() const { return QString::fromStdString(what()); }

    // The database client's text: its message, then the driver's context.
    static QString Describe(const QSqlError &error)
    {
        const QString db = error.databaseText().trimmed();
        const QString drv = error.driverText().trimmed();
        if (db.isEmpty())
            return drv;
        if (drv.isEmpty())
            return db;
        return db + "\n" + drv;
    }
};
