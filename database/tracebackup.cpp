/*
 * Writes and restores Firebird backups of the race database, choosing for each target between the
 * client library's services interface inside this process and the external gbak program.
 * Services() resolves the client library's entry points once, and every embedded run goes through
 * it. RunEmbeddedService attaches to the service manager, starts an action buffer that Backup or
 * RestoreToFile built with Add2, and polls the service's output lines until the service ends.
 * Backup writes into a ".part" file and renames it only when it is complete and non-empty.
 * RotatingName, List and BackupRotating name, find and prune timestamped backups, and RestoreOver
 * swaps a freshly restored file in for an embedded database.
 */
#include "tracebackup.h"

#include "dberror.h"
#include "environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <cstdint>
#include <mutex>

namespace {
// The Firebird client's services interface (a stable C interface), looked up
// in the client library the SQL driver loads anyway.
using ISC_STATUS = std::intptr_t;
using FB_API_HANDLE = unsigned int;
using AttachFn = ISC_STATUS (*)(ISC_STATUS *, unsigned short, const char *, FB_API_HANDLE *, unsigned short,
                                const char *);
using StartFn = ISC_STATUS (*)(ISC_STATUS *, FB_API_HANDLE *, FB_API_HANDLE *, unsigned short, const char *);
using QueryFn = ISC_STATUS (*)(ISC_STATUS *, FB_API_HANDLE *, FB_API_HANDLE *, unsigned short, const char *,
                               unsigned short, const char *, unsigned short, char *);
using DetachFn = ISC_STATUS (*)(ISC_STATUS *, FB_API_HANDLE *);
using InterpretFn = int (*)(char *, unsigned int, const ISC_STATUS **);

// Tags of the services parameter and information buffers.
constexpr char SpbVersion = 2;
constexpr char SpbCurrentVersion = 2;
constexpr char SpbUserName = 28;
constexpr char SpbPassword = 29;
constexpr char ActionBackup = 1;
constexpr char ActionRestore = 2;
constexpr char SpbDbName = 106;
constexpr char SpbBackupFile = 5;
constexpr char SpbOptions = 108;
constexpr quint32 RestoreCreate = 0x2000;
constexpr char InfoSvcLine = 62;
constexpr char InfoEnd = 1;
constexpr char InfoTruncated = 2;
constexpr char InfoDataNotReady = 4;

// The resolved entry points. All stay null when the library cannot be loaded, and any single one
// stays null when its symbol is missing.
struct TServices
{
    AttachFn Attach = nullptr;
    StartFn Start = nullptr;
    QueryFn Query = nullptr;
    DetachFn Detach = nullptr;
    InterpretFn Interpret = nullptr;
};

// Loads the library and resolves the functions once per process, even when several threads call
// this at once; a failed load is not tried again. Every call, not only the first, throws when any
// pointer is null, so callers need no check of their own.
const TServices &Services()
{
    static TServices s;
    static std::once_flag once;
    std::call_once(once, [] {
        // On Unix QLibrary appends major version 2 to the library's file name; on Windows the
        // version is ignored.
        QLibrary lib("fbclient", 2);
        if (!lib.load())
            return;
        s.Attach = reinterpret_cast<AttachFn>(lib.resolve("isc_service_attach"));
        s.Start = reinterpret_cast<StartFn>(lib.resolve("isc_service_start"));
        s.Query = reinterpret_cast<QueryFn>(lib.resolve("isc_service_query"));
        s.Detach = reinterpret_cast<DetachFn>(lib.resolve("isc_service_detach"));
        s.Interpret = reinterpret_cast<InterpretFn>(lib.resolve("fb_interpret"));
    });
    if (!s.Attach || !s.Start || !s.Query || !s.Detach || !s.Interpret)
        throw TDatabaseError(QStringLiteral("The Firebird client library offers no backup services"));
    return s;
}

// The interpret function writes one message into buffer per call and moves p past it, returning a
// positive length until the vector is used up; the messages are joined with spaces.
QString StatusText(const ISC_STATUS *status)
{
    QStringList parts;
    char buffer[512];
    const ISC_STATUS *p = status;
    while (Services().Interpret(buffer, sizeof buffer, &p) > 0)
        parts << QString::fromUtf8(buffer);
    return parts.join(' ');
}

// Appends tag, one length byte, then value; because the length takes a single byte, value must be
// at most 255 bytes long.
void Add1(QByteArray &spb, char tag, const QByteArray &value)
{
    spb.append(tag).append(char(value.size())).append(value);
}

// Appends tag, a two-byte length with the low byte first, then value; a 300-byte path gives the
// length bytes 0x2C, 0x01.
void Add2(QByteArray &spb, char tag, const QByteArray &value)
{
    spb.append(tag).append(char(value.size() & 0xFF)).append(char((value.size() >> 8) & 0xFF)).append(value);
}

// Runs one service action on the embedded engine and waits for its end;
// its output lines are kept for the error message.
void RunEmbeddedService(const QByteArray &action, const QString &what)
{
    // Throws before anything is attached when the client library is unusable.
    const TServices &svc = Services();
    ISC_STATUS status[20] = {};
    FB_API_HANDLE handle = 0;
    QByteArray attach;
    // The attach buffer holds the parameter-buffer version and then the user name; no password is
    // added.
    attach.append(SpbVersion).append(SpbCurrentVersion);
    Add1(attach, SpbUserName, "SYSDBA");
    const QByteArray name = "service_mgr";
    // The service name carries no host prefix, so the service manager on this computer is
    // addressed.
    if (svc.Attach(status, name.size(), name.constData(), &handle, attach.size(), attach.constData()))
        throw TDatabaseError(QStringLiteral("%1: %2").arg(what, StatusText(status)));
    // Detaches with a status vector of its own, so a failing detach cannot overwrite status; each
    // error path reads its text before calling this.
    const auto detach = [&] {
        ISC_STATUS ignored[20] = {};
        svc.Detach(ignored, &handle);
    };
    if (svc.Start(status, &handle, nullptr, action.size(), action.constData())) {
        const QString text = StatusText(status);
        detach();
        throw TDatabaseError(QStringLiteral("%1: %2").arg(what, text));
    }
    QStringList output;
    // Asks for one output line per query.
    const char request[] = {InfoSvcLine};
    char buffer[4096];
    for (;;) {
        // No send items and a null reserved handle are passed; the reply is written into buffer.
        if (svc.Query(status, &handle, nullptr, 0, nullptr, sizeof request, request, sizeof buffer, buffer)) {
            const QString text = StatusText(status);
            detach();
            throw TDatabaseError(QStringLiteral("%1: %2").arg(what, text));
        }
        // A reply that does not start with the line item ends the polling.
        if (buffer[0] != InfoSvcLine)
            break;
        // The line's length, low byte first: the bytes 0x10, 0x00 give 16 characters starting at
        // buffer[3].
        const int length = quint8(buffer[1]) | (quint8(buffer[2]) << 8);
        // An empty line is followed by a status tag in buffer[3]. Data not yet ready or a
        // truncated reply means query again; any other tag means the service has finished.
        if (length == 0) {
            if (buffer[3] == InfoDataNotReady || buffer[3] == InfoTruncated)
                continue;
            break;  // InfoEnd: the service has finished
        }
        // The length is clipped to what fits past the three header bytes, so a stated length above
        // 4093 cannot read beyond buffer.
        output << QString::fromUtf8(buffer + 3, std::min<int>(length, int(sizeof buffer) - 3));
    }
    // The handle is released on success too, before any output is judged.
    detach();
    // The service reports its failure in its output only.
    for (const QString &line : output)
        if (line.contains(QLatin1String("ERROR"), Qt::CaseSensitive))
            throw TDatabaseError(QStringLiteral("%1: %2").arg(what, output.join(' ').simplified()));
    // Marks the end tag as used; the loop above ends on it only through its else branch.
    Q_UNUSED(InfoEnd);
}

// Runs gbak and waits with no time limit. A failed start, a crash or a non-zero exit throws, with
// the program's output as the reason.
void RunGbak(const QStringList &arguments, const TBackupTarget &target, const QString &what)
{
    QProcess gbak;
    // The credentials go through the environment, never the command line
    // (which every user can read).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", target.UserName);
    env.insert("ISC_PASSWORD", target.Password);
    gbak.setProcessEnvironment(env);
    // With merged channels, gbak's error output lands in the same readAll text that goes into the
    // exception.
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    // Searched on PATH; an empty result means the program was not found.
    const QString program = QStandardPaths::findExecutable("gbak");
    if (program.isEmpty())
        throw TDatabaseError(QStringLiteral("%1: the gbak program (firebird3.0-utils) is not installed").arg(what));
    gbak.start(program, arguments);
    if (!gbak.waitForFinished(-1) || gbak.exitStatus() != QProcess::NormalExit || gbak.exitCode() != 0)
        throw TDatabaseError(
            QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(gbak.readAll()).simplified()));
}
}

// For example, "C:\race.fdb" has its colon at 1 and is longer than two characters, so it is a
// file; "srv:/data/race.fdb" has its colon at 3 and names a server; "race.fdb" has no colon and is
// a file. A lone "C:" counts as a server target.
bool TBackupTarget::Embedded() const
{
    // "host:path" reaches a server; a bare path (":" only as a drive letter) is a file.
    const int colon = DatabaseName.indexOf(':');
    return colon < 0 || (colon == 1 && DatabaseName.size() > 2);
}

TBackupTarget TBackupTarget::Of(const QSqlDatabase &db)
{
    TBackupTarget t;
    // A host name becomes a "host:" prefix, which Embedded() then reads as a server target.
    t.DatabaseName = db.hostName().isEmpty() ? db.databaseName() : db.hostName() + ':' + db.databaseName();
    t.UserName = db.userName();
    t.Password = db.password();
    return t;
}

QString RaceBackup::Folder()
{
    // An empty application name falls back to a fixed one, so the path never has an empty folder
    // between its separators.
    const QString name = Env::AppName.isEmpty() ? QStringLiteral("Velloran") : Env::AppName;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quendar/" + name +
           "/backups";
}

QString RaceBackup::RotatingName(const QString &folder, const QDateTime &when)
{
    // The zero-padded timestamp makes name order match time order, which List relies on; the
    // milliseconds keep two backups made in the same second apart.
    return folder + "/Velloran-" + when.toString("yyyyMMdd-HHmmss-zzz") + ".fbk";
}

void RaceBackup::Backup(const TBackupTarget &target, const QString &fileName)
{
    const QString what = QStringLiteral("The backup of the race database could not be written to %1").arg(fileName);
    // A leftover work file from an earlier failed run is removed first, so the check below cannot
    // be fooled by stale data.
    const QString partial = fileName + ".part";
    QFile::remove(partial);
    try {
        if (target.Embedded()) {
            QByteArray action;
            action.append(ActionBackup);
            Add2(action, SpbDbName, QFile::encodeName(target.DatabaseName));
            Add2(action, SpbBackupFile, QFile::encodeName(partial));
            RunEmbeddedService(action, what);
        } else {
            RunGbak({"-b", "-g", target.DatabaseName, partial}, target, what);
        }
        // Both ways can end without throwing and still leave no file, or an empty one; such a
        // result must not replace an existing backup.
        if (!QFileInfo(partial).isFile() || QFileInfo(partial).size() == 0)
            throw TDatabaseError(what + QStringLiteral(": no backup was written"));
        // The old file is removed first because QFile::rename does not overwrite an existing
        // target.
        QFile::remove(fileName);
        if (!QFile::rename(partial, fileName))
            throw TDatabaseError(what + QStringLiteral(": the finished file could not be renamed"));
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

QString RaceBackup::BackupRotating(const TBackupTarget &target, const QString &folder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw TDatabaseError(QStringLiteral("The backup folder %1 could not be made").arg(folder));
    const QString file = RotatingName(folder, QDateTime::currentDateTime());
    Backup(target, file);
    // List is newest first and includes the new file, so with 22 files and Kept at 20, indices 20
    // and 21 (the two oldest) are removed; failed removals are ignored.
    const QStringList all = List(folder);
    for (int i = Kept; i < all.size(); ++i)
        QFile::remove(all[i]);
    return file;
}

QStringList RaceBackup::List(const QString &folder)
{
    QStringList files;
    // The names sort by their date and time.
    const QStringList names = QDir(folder).entryList({"Velloran-*.fbk"}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &n : names)
        files << folder + '/' + n;
    return files;
}

void RaceBackup::RestoreToFile(const QString &backupFile, const QString &newFile)
{
    const QString what = QStringLiteral("The backup %1 could not be restored").arg(backupFile);
    // This is checked first so the catch below, which deletes newFile, never removes a file that
    // existed before the call.
    if (QFileInfo::exists(newFile))
        throw TDatabaseError(what + QStringLiteral(": %1 exists already").arg(newFile));
    QByteArray action;
    action.append(ActionRestore);
    Add2(action, SpbBackupFile, QFile::encodeName(backupFile));
    Add2(action, SpbDbName, QFile::encodeName(newFile));
    // The options tag is followed by a four-byte value, low byte first.
    action.append(SpbOptions);
    for (int i = 0; i < 4; ++i)
        action.append(char((RestoreCreate >> (8 * i)) & 0xFF));
    try {
        RunEmbeddedService(action, what);
    } catch (...) {
        // Removes whatever the failed restore left at newFile.
        QFile::remove(newFile);
        throw;
    }
}

void RaceBackup::RestoreOver(const QString &backupFile, const TBackupTarget &target)
{
    const QString what = QStringLiteral("The backup %1 could not be restored").arg(backupFile);
    if (!QFileInfo(backupFile).isFile())
        throw TDatabaseError(what + QStringLiteral(": there is no such file"));
    // For a server target, gbak replaces the database itself; no files are swapped here.
    if (!target.Embedded()) {
        RunGbak({"-rep", backupFile, target.DatabaseName}, target, what);
        return;
    }
    // Restored beside the database first: the database is replaced only by a
    // complete restore.
    const QString fresh = target.DatabaseName + ".restoring";
    QFile::remove(fresh);
    // Throws on failure, which leaves the live database file untouched.
    RestoreToFile(backupFile, fresh);
    const QString old = target.DatabaseName + ".replaced";
    QFile::remove(old);
    // A lost database file is simply put back.
    const bool present = QFileInfo::exists(target.DatabaseName);
    // The live file is moved aside before the fresh one takes its name, because rename does not
    // overwrite. When the database file is absent, only the second rename runs.
    if ((present && !QFile::rename(target.DatabaseName, old)) || !QFile::rename(fresh, target.DatabaseName)) {
        // Moves the old file back when it had been set aside. When the first rename failed, old
        // does not exist and this does nothing.
        QFile::rename(old, target.DatabaseName);
        QFile::remove(fresh);
        throw TDatabaseError(what + QStringLiteral(": the database file could not be replaced"));
    }
    // The replaced file is deleted only after the swap has succeeded.
    QFile::remove(old);
}
