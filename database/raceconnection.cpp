#include "raceconnection.h"

#include "dberror.h"
#include "environment.h"
#include "inifile.h"
#include "messages.h"
#include "tcsencrypt.h"
#include "tstartupcheck.h"

#include <QFileInfo>
#include <QLibrary>

namespace {
bool failureReported = false;
QString lastFailure;
}

namespace RaceConnection {
QString ClientLibraryName = QStringLiteral("libfbclient.so.2");

bool InUseByAnotherProcess(const QSqlError &error)
{
    // The embedded engine lets one process open a file. Its text is the only
    // sign: the driver reports the generic SQL code -902 for it.
    return error.databaseText().contains(QLatin1String("already opened with engine instance"),
                                         Qt::CaseInsensitive);
}

QString InUseMessage(const QString &fileName)
{
    return QStringLiteral("The race database is in use by another Velloran on this computer.\n\n"
                          "This Velloran cannot use it, so its commands are disabled. Work in the other "
                          "one, or close it and start Velloran again.\n\n%1")
        .arg(fileName);
}

bool FailureReported()
{
    return failureReported;
}

QString LastFailure()
{
    return lastFailure;
}

bool ClientLibraryAvailable()
{
    if (QFileInfo::exists(Env::AppDir + ClientLibraryName))
        return true;
    QLibrary lib(ClientLibraryName);
    return lib.load();  // already loaded by the SQL driver in practice; load() just counts a reference
}
}

namespace {
const QString Missing = QStringLiteral("**");

bool checkClientLibrary()
{
    if (RaceConnection::ClientLibraryAvailable() && QSqlDatabase::isDriverAvailable("QIBASE"))
        return true;
    failureReported = true;
    ShowMsg("GDS32.dll is not avaialble");
    return false;
}

void setTarget(QSqlDatabase &connection, const QString &databaseName, const QString &userName,
               const QString &password)
{
    // The client parses "host:path" and "host:alias" itself (TCP/IP); a bare
    // path opens the file through the embedded engine.
    connection.setHostName(QString());
    connection.setDatabaseName(databaseName);
    connection.setUserName(userName);
    connection.setPassword(password);
}

// Opens; a failure is kept for the main window to tell, not thrown.
void openOrNote(QSqlDatabase &connection, const QString &settingsFileName, bool alias = false)
{
    if (connection.open())
        return;
    lastFailure =
        StartupCheck::OpenFailure(settingsFileName, connection.databaseName(), connection.lastError(), alias);
    connection.close();
}

void noteSetting(const QString &settingsFileName, const QString &what, const QString &todo)
{
    lastFailure = StartupCheck::SettingProblem(settingsFileName, what, todo);
}
}

void OpenRaceDatabase(QSqlDatabase &connection, const QString &settingsFileName)
{
    if (connection.isOpen())
        ShowMsg("Database Open");
    connection.close();
    connection.setHostName(QString());
    connection.setDatabaseName(QString());
    failureReported = false;
    lastFailure.clear();

    // Nothing is read from a file that holds no settings (and nothing is
    // ever written to it).
    lastFailure = StartupCheck::SettingsFileProblem(settingsFileName);
    if (!lastFailure.isEmpty())
        return;
    const TIniFile ini(settingsFileName);
    const QString stored = ini.ReadString("Database", "Password", QString());
    const TCredential credential = SplitCredential(DecryptCredential(stored, Env::CredentialPassphrase));
    ConnectByMode(connection, credential.userName, credential.password, settingsFileName);
}

void ConnectByMode(QSqlDatabase &connection, const QString &userName, const QString &password,
                   const QString &settingsFileName)
{
    if (!checkClientLibrary())
        return;
    const TIniFile ini(settingsFileName);
    const QString mode = ini.ReadString("Database", "Mode", QString()).toUpper();
    if (mode == "ALIAS") {
        const QString server = ini.ReadString("Database", "Server", Missing);
        if (server == Missing) {
            noteSetting(
                settingsFileName, QStringLiteral("DBName.ini has Mode=ALIAS but no Server."),
                QStringLiteral("Add Server= with the database server's name or address (left empty, the "
                               "alias is looked up on this computer)."));
            return;
        }
        const QString prefix = server.isEmpty() ? QString() : server + ':';
        const QString alias = ini.ReadString("Database", "Alias", Missing);
        if (alias == Missing) {
            noteSetting(settingsFileName, QStringLiteral("DBName.ini has Mode=ALIAS but no Alias."),
                        QStringLiteral("Add Alias= with the name the server knows the race database by."));
            return;
        }
        setTarget(connection, prefix + alias, userName, password);
        openOrNote(connection, settingsFileName, true);
    } else if (mode == "LOCAL") {
        const QString name = ini.ReadString("Database", "Name", Missing);
        // An absolute Name is a file chosen elsewhere (the first-run setup
        // writes one); a relative one lies in the data folder.
        const QString file = name.startsWith('/') ? name : Env::DataDir + name;
        setTarget(connection, file, userName, password);
        if (!connection.open()) {
            const QSqlError error = connection.lastError();
            connection.close();
            failureReported = true;
            lastFailure = RaceConnection::InUseByAnotherProcess(error)
                              ? RaceConnection::InUseMessage(file)
                              : StartupCheck::OpenFailure(settingsFileName, file, error);
            throw TDatabaseError(lastFailure);
        }
    } else {
        ConnectByPath(connection, userName, password, settingsFileName);
    }
}

void ConnectByPath(QSqlDatabase &connection, const QString &userName, const QString &password,
                   const QString &settingsFileName)
{
    if (!checkClientLibrary())
        return;
    const TIniFile ini(settingsFileName);
    QString path = ini.ReadString("Database", "Path", Missing);
    if (!path.isEmpty() && path.startsWith('.')) {
        // The program's folder (the data folder when installed); a
        // Windows-style remainder (.\db) is read as a subfolder of it, since
        // the folder itself is a POSIX path.
        QString dir = Env::DataDir;
        if (dir.endsWith('/'))
            dir.chop(1);
        path = dir + path.mid(1).replace('\\', '/');
    }
    // Only a path that is absolute on its server is accepted: a drive colon
    // (Windows server) or a leading "/" (POSIX server).
    const bool driveColon = path.indexOf(':', 1) >= 1;
    if (path == Missing || (!driveColon && !path.startsWith('/'))) {
        const QString mode = ini.ReadString("Database", "Mode", QString());
        const QString upper = mode.toUpper();
        if (!mode.trimmed().isEmpty() && upper != "ALIAS" && upper != "LOCAL")
            lastFailure = StartupCheck::UnknownModeProblem(settingsFileName, mode);
        else if (path == Missing)
            noteSetting(
                settingsFileName,
                QStringLiteral("DBName.ini names no database: no Mode=LOCAL with a Name, no Mode=ALIAS, "
                               "and no Path for a database on a server."),
                QStringLiteral("Set Mode=LOCAL and Name= (a database file on this computer), Mode=ALIAS "
                               "with Server= and Alias=, or Server=, Path= and Name= for a file on a "
                               "server."));
        else
            noteSetting(
                settingsFileName,
                QStringLiteral("DBName.ini's Path (%1) is not a full folder path on the server.").arg(path),
                QStringLiteral("Write Path as the server's full folder path (/var/lib/... or C:\\...), or "
                               "a path starting with \".\" for the program's folder."));
        return;
    }

    QString name = ini.ReadString("Database", "Name", Missing);
    if (name == Missing)
        name = "RORUDA.GDB";
    const QString server = ini.ReadString("Database", "Server", Missing);
    const QChar separator = path.startsWith('/') ? QChar('/') : QChar('\\');
    if (!path.endsWith(separator))
        path += separator;
    setTarget(connection, server + ':' + path + name, userName, password);
    openOrNote(connection, settingsFileName);
}
