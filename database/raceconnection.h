#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// Opening the race database from DBName.ini. The file names the database in
// one of three modes (Database/Mode "ALIAS", "LOCAL", anything else = server
// path) and holds the encrypted credentials in Database/Password.
//
// Outcome is the connection's open state. Failures are kept in
// RaceConnection::LastFailure() for the main window to show, except:
// no client library ("GDS32.dll is not avaialble" through ShowMsg), and a
// LOCAL database that does not open, which throws TDatabaseError with that
// message for the caller to show in the standard error box (InUseMessage
// when another process holds the file).

// Closes the connection (with "Database Open" when it was open), decrypts
// the credentials with Env::CredentialPassphrase and runs ConnectByMode.
void OpenRaceDatabase(QSqlDatabase &connection, const QString &settingsFileName);
void ConnectByMode(QSqlDatabase &connection, const QString &userName, const QString &password,
                   const QString &settingsFileName);
void ConnectByPath(QSqlDatabase &connection, const QString &userName, const QString &password,
                   const QString &settingsFileName);

// The Firebird client library must be beside the program or on the system's
// library path. The name is replaceable so the missing case can be tested.
namespace RaceConnection {
extern QString ClientLibraryName;  // "libfbclient.so.2"
bool ClientLibraryAvailable();
// The embedded engine refused a file that another process has open.
bool InUseByAnotherProcess(const QSqlError &error);
QString InUseMessage(const QString &fileName);
// True when the last OpenRaceDatabase told the operator (or threw for the
// caller to tell) why the database is not connected; the silent modes leave
// it false.
bool FailureReported();
// Why the last OpenRaceDatabase left the connection closed, in one message
// for the operator (what is wrong, naming DBName.ini or the database, the
// client's own reason and what to do); empty when it opened.
QString LastFailure();
}
