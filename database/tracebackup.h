#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Consistent backups of the race database while it is in use, and restoring
// one. Both are Firebird's own (the gbak format): a database opened through
// the embedded engine is backed up by the engine's services inside this
// process (a second process cannot open the file); one on a server by the
// gbak program, which reads through the server and writes the file here.
//
// The target is taken from an open connection's settings (database name,
// user, password). Failures throw TDatabaseError with Firebird's own words.
// Nothing here touches the connection itself: a backup may run on another
// thread while the program goes on using it.
struct TBackupTarget
{
    QString DatabaseName;  // a file path (embedded) or "host:path-or-alias"
    QString UserName;
    QString Password;
    bool Embedded() const;
    static TBackupTarget Of(const QSqlDatabase &db);
};

namespace RaceBackup {
// The rotating folder: the user's data folder + "/Quendar/<program>/backups".
QString Folder();
// How many backups the rotating folder keeps.
constexpr int Kept = 20;
// "<folder>/Velloran-yyyyMMdd-HHmmss-zzz.fbk"
QString RotatingName(const QString &folder, const QDateTime &when);

// Writes a backup of target into fileName (written beside it and renamed
// when complete, so a failed run leaves no half file).
void Backup(const TBackupTarget &target, const QString &fileName);
// A backup into folder, then all but the newest Kept removed. Returns the file.
QString BackupRotating(const TBackupTarget &target, const QString &folder);
// The rotating folder's backups, newest first.
QStringList List(const QString &folder);

// Restores backupFile into a new database file newFile (embedded engine;
// newFile must not exist).
void RestoreToFile(const QString &backupFile, const QString &newFile);
// Restores backupFile over target's database (a server's database through
// gbak; an embedded file by restoring beside it and swapping the files).
// Every connection to it must be closed first.
void RestoreOver(const QString &backupFile, const TBackupTarget &target);
}
