#pragma once
#include <QSqlError>
#include <QString>

// Why the race database did not open at start-up, in one message for the
// operator: what is wrong (naming DBName.ini or the database), the database
// client's own reason where there is one, and what to do about it. Nothing
// here writes or changes a file.
namespace StartupCheck {
// A problem with DBName.ini itself (missing, a folder, unreadable, empty, no
// [Database] section); empty when the file can be read for its settings.
QString SettingsFileProblem(const QString &settingsFileName);

// A setting in DBName.ini that leaves nothing to connect to: what is wrong
// and what to do.
QString SettingProblem(const QString &settingsFileName, const QString &what, const QString &todo);

// Mode is neither ALIAS nor LOCAL nor empty, and the server path settings
// do not name a database either.
QString UnknownModeProblem(const QString &settingsFileName, const QString &mode);

// A connection to databaseName that did not open, from the client's error.
// alias: the name is an alias known to a server rather than a file.
QString OpenFailure(const QString &settingsFileName, const QString &databaseName, const QSqlError &error,
                    bool alias = false);
} // namespace StartupCheck
