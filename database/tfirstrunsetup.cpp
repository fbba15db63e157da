/*
 * Performs the first-run setup. It locates the installed schema, picks a free database file name
 * and builds the database by piping CREATE DATABASE and the schema into isql-fb under a hidden
 * temporary name. It then writes DBName.ini from a TDatabaseChoice. Both files are written aside
 * and hard-linked into place by moveIntoPlace, so an existing file is never overwritten.
 * settingsLines validates a choice and produces its INI lines; Apply uses it as a pre-check and
 * then CheckOpens before writing anything for an existing database or server.
 */
#include "tfirstrunsetup.h"

#include "environment.h"
#include "tcsencrypt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Puts from in place as to unless to exists (link() never replaces), then
// drops the name from.
bool moveIntoPlace(const QString &from, const QString &to, QString *error)
{
    // link fails with EEXIST instead of overwriting. from and to lie in the same folder in every
    // caller here, which link needs. The temporary name is removed whether the link succeeds or
    // fails.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int err = errno;
        QFile::remove(from);
        if (err == EEXIST)
            return fail(error, to + " already exists; it was left as it is.");
        return fail(error, "Cannot write " + to + ": " + QString::fromLocal8Bit(std::strerror(err)));
    }
    QFile::remove(from);
    return true;
}

// A value that would end its INI line early, or cannot be stored in the
// single-byte credential, is refused rather than written.
QString badText(const QString &what, const QString &value, bool latin1)
{
    for (const QChar c : value) {
        // This catches newline, tab and every other code below space, as well as DEL.
        if (c.unicode() < 32 || c.unicode() == 127)
            return what + " must not contain control characters.";
        // Only the user name is checked with latin1 set.
        if (latin1 && c.unicode() > 0xFF)
            return what + " may hold only single-byte (Latin-1) characters.";
    }
    // Any leading or trailing whitespace is refused, not only spaces.
    if (value != value.trimmed())
        return what + " must not begin or end with spaces.";
    return QString();
}

bool absoluteOnServer(const QString &path)
{
    // "/srv/r.fdb" counts as absolute through its slash, and "C:\r.fdb" through the colon found at
    // index 1. "races" has neither, so it is treated as an alias.
    return path.startsWith('/') || path.indexOf(':', 1) >= 1;
}

QString randomPassword()
{
    // The embedded engine does not check it; a server never sees it.
    static const char digits[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 16; ++i)
        s += QChar(digits[QRandomGenerator::system()->bounded(int(sizeof digits - 1))]);
    return s;
}
} // namespace

QString TFirstRunSetup::InstalledSchemaFile()
{
    // The path beside the program is tried first, and the compile-time install path second.
    // canonicalFilePath resolves ".." and symlinks.
    QStringList candidates{QCoreApplication::applicationDirPath() + "/../share/velloran/schema.sql"};
#ifdef VELLORAN_INSTALL_SCHEMA
    candidates << QStringLiteral(VELLORAN_INSTALL_SCHEMA);
#endif
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return QFileInfo(c).canonicalFilePath();
    return QString();
}

QString TFirstRunSetup::NewDatabaseFile(const QString &folder)
{
    const QDir dir(folder);
    QString file = dir.filePath("Velloran.fdb");
    // QFileInfo::exists reports false for a dangling symlink, so isSymLink is checked as well. For
    // example, with Velloran.fdb and Velloran-2.fdb taken, the result is Velloran-3.fdb.
    for (int n = 2; QFileInfo::exists(file) || QFileInfo(file).isSymLink(); ++n)
        file = dir.filePath(QString("Velloran-%1.fdb").arg(n));
    return file;
}

bool TFirstRunSetup::CreateDatabase(const QString &file, const QString &schemaFile, QString *error)
{
    QFile schema(schemaFile);
    if (schemaFile.isEmpty() || !schema.open(QIODevice::ReadOnly))
        return fail(error, "Cannot read the database schema " + schemaFile +
                               ". Is the velloran package installed completely?");
    if (QFileInfo::exists(file))
        return fail(error, file + " already exists; it was left as it is.");
    // The database is built under a hidden name in the target folder, so the later hard link stays
    // within one file system, and the process id keeps two setups apart. For example,
    // /d/Velloran.fdb is built as /d/.Velloran.fdb.new-1234.
    const QString aside = QFileInfo(file).absolutePath() + "/." + QFileInfo(file).fileName() + ".new-" +
                          QString::number(QCoreApplication::applicationPid());
    // Removes a leftover from an earlier run that happened to have the same process id.
    QFile::remove(aside);
    QString quoted = aside;
    quoted.replace('\'', "''");
    const QByteArray script = "CREATE DATABASE '" + quoted.toUtf8() +
                              "' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" + schema.readAll();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start("isql-fb", {"-q", "-bail", "-user", "SYSDBA"});
    if (!isql.waitForStarted(10000))
        return fail(error, "Cannot run isql-fb (package firebird3.0-utils): " + isql.errorString());
    isql.write(script);
    isql.closeWriteChannel();
    const bool finished = isql.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(isql.readAll()).trimmed();
    if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 ||
        !QFileInfo(aside).isFile()) {
        if (!finished) {
            // The process is killed first, so it stops writing to the aside file before that file
            // is removed.
            isql.kill();
            isql.waitForFinished(5000);
        }
        QFile::remove(aside);
        return fail(error, "The race database could not be made:\n" + output);
    }
    // Permissions are restricted to the owner before the file appears under its final name.
    QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner);
    return moveIntoPlace(aside, file, error);
}

namespace {
// The lines of DBName.ini for a choice, or false with the reason.
bool settingsLines(const TDatabaseChoice &choice, QStringList *out, QString *error)
{
    QString user = choice.UserName;
    QString password = choice.Password;
    QStringList lines{"[Database]"};
    switch (choice.kind) {
    case TDatabaseChoice::NewEmbedded:
    case TDatabaseChoice::ExistingFile: {
        const QFileInfo file(choice.File);
        if (choice.File.isEmpty())
            return fail(error, "Choose the database file.");
        if (!file.isAbsolute())
            return fail(error, "The database file must be given with its full path.");
        if (!file.isFile())
            return fail(error, "There is no database file " + choice.File + ".");
        if (const QString bad = badText("The file name", choice.File, false); !bad.isEmpty())
            return fail(error, bad);
        lines << "Mode=LOCAL";
        // A new database lies in the data folder and is named relative to it,
        // so the folder can move with the user's home.
        const bool inDataFolder = choice.kind == TDatabaseChoice::NewEmbedded &&
                                  file.absolutePath() == QDir(Env::DataDir).absolutePath();
        lines << "Name=" + (inDataFolder ? file.fileName() : file.absoluteFilePath());
        // When the user name is empty, SYSDBA with a random password is stored.
        if (user.isEmpty()) {
            user = "SYSDBA";
            password = randomPassword();
        }
        break;
    }
    case TDatabaseChoice::OnServer: {
        if (choice.Server.isEmpty())
            return fail(error, "Enter the name or address of the database server.");
        if (choice.Database.isEmpty())
            return fail(error, "Enter the database: its full path on the server, or its alias.");
        for (const auto &[what, value] : {std::pair{QString("The server"), choice.Server},
                                          std::pair{QString("The database"), choice.Database}})
            if (const QString bad = badText(what, value, false); !bad.isEmpty())
                return fail(error, bad);
        // The server name is later joined to the database with ':' in CheckOpens, so a colon in
        // the name would make that target ambiguous.
        if (choice.Server.contains(':'))
            return fail(error, "The server name must not contain \":\".");
        if (user.isEmpty())
            return fail(error, "Enter the database user name.");
        if (absoluteOnServer(choice.Database)) {
            // For example, "/srv/db/r.fdb" gives Path=/srv/db and Name=r.fdb, and "/r.fdb" gives
            // cut 0, so Path=/. "C:\r.fdb" gives Path=C: and Name=r.fdb, while "C:r.fdb" has no
            // backslash, so it fails.
            const QChar separator = choice.Database.startsWith('/') ? QChar('/') : QChar('\\');
            const int cut = choice.Database.lastIndexOf(separator);
            const QString path = choice.Database.left(qMax(cut, 0));
            const QString name = choice.Database.mid(cut + 1);
            if (cut < 0 || name.isEmpty() || !absoluteOnServer(path.isEmpty() ? QString("/") : path))
                return fail(error, "Give the database file at the end of its path on the server.");
            lines << "Mode=PATH"
                  << "Server=" + choice.Server << "Path=" + (path.isEmpty() ? QString(separator) : path)
                  << "Name=" + name;
        } else {
            // A bare name is an alias; a relative path is refused.
            if (choice.Database.contains('/') || choice.Database.contains('\\'))
                return fail(error, "A path on the server must be absolute (start with \"/\" or a drive).");
            lines << "Mode=ALIAS"
                  << "Server=" + choice.Server << "Alias=" + choice.Database;
        }
        break;
    }
    }
    if (const QString bad = badText("The user name", user, true); !bad.isEmpty())
        return fail(error, bad);
    // ":::" separates the user from the password inside the encrypted credential, so it cannot
    // appear in the user name.
    if (user.contains(":::"))
        return fail(error, "The user name must not contain \":::\".");
    // The password is checked only for Latin-1; spaces and control characters are accepted.
    for (const QChar c : password)
        if (c.unicode() > 0xFF)
            return fail(error, "The password may hold only single-byte (Latin-1) characters.");
    TcsEncrypt cipher(CredentialPassphraseSetting());
    lines << "Password=" + cipher.EncryptString(user + ":::" + password);
    lines << ""
          << "[Debug]"
          << "mode=False"
          << "";

    *out = lines;
    return true;
}
} // namespace

bool TFirstRunSetup::WriteSettings(const QString &iniFile, const TDatabaseChoice &choice, QString *error)
{
    // A dangling symlink is refused too, since QFileInfo::exists does not report it.
    if (QFileInfo::exists(iniFile) || QFileInfo(iniFile).isSymLink())
        return fail(error, iniFile + " already exists; it was left as it is.");
    QStringList lines;
    if (!settingsLines(choice, &lines, error))
        return false;
    const QString folder = QFileInfo(iniFile).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, "Cannot create the folder " + folder + ".");
    // Owner-only from the start (QTemporaryFile creates 0600).
    QTemporaryFile aside(folder + "/.DBName.ini.XXXXXX");
    if (!aside.open())
        return fail(error, "Cannot write in " + folder + ": " + aside.errorString());
    aside.write(lines.join('\n').toUtf8());
    if (!aside.flush() || aside.error() != QFile::NoError)
        return fail(error, "Cannot write " + aside.fileName() + ": " + aside.errorString());
    aside.close();
    // Auto-removal is turned off because moveIntoPlace removes the aside name itself, both on
    // success and on failure.
    aside.setAutoRemove(false);
    return moveIntoPlace(aside.fileName(), iniFile, error);
}

bool TFirstRunSetup::CheckOpens(const TDatabaseChoice &choice, QString *error)
{
    QString target = choice.File;
    if (choice.kind == TDatabaseChoice::OnServer)
        target = choice.Server + ':' + choice.Database;
    QString user = choice.UserName;
    if (user.isEmpty())
        user = "SYSDBA"; // the embedded engine does not check it
    bool opened = false;
    QString why;
    const QString name = "TFirstRunSetupCheck";
    {
        // The name is fixed; Qt replaces any earlier connection registered under the same name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", name);
        db.setDatabaseName(target);
        db.setUserName(user);
        db.setPassword(choice.Password);
        opened = db.open();
        if (!opened)
            why = db.lastError().databaseText().trimmed();
        if (opened) {
            // A Firebird database that is no race database is refused too.
            QSqlQuery q(db);
            // The query looks in the system table for a relation named DRIVERS.
            opened = q.exec("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DRIVERS'") && q.next();
            if (!opened)
                why = "It holds no race roster (table DRIVERS).";
        }
        // The connection is closed, and its handle goes out of scope, before removeDatabase.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!opened)
        return fail(error, "Cannot open " + target + " as a race database:\n" + why);
    return true;
}

bool TFirstRunSetup::Apply(const QString &iniFile, const QString &dataDir, const QString &schemaFile,
                           TDatabaseChoice &choice, QString *error)
{
    if (QFileInfo::exists(iniFile))
        return fail(error, iniFile + " already exists; it was left as it is.");
    if (choice.kind != TDatabaseChoice::NewEmbedded) {
        // Checked first, so that a wrong entry cannot be written and then
        // lock the user out of this window on every later start.
        QStringList lines;
        // The steps short-circuit in order: validation, then the open check, then writing. A
        // refused entry therefore writes nothing.
        return settingsLines(choice, &lines, error) && CheckOpens(choice, error) &&
               WriteSettings(iniFile, choice, error);
    }
    if (!QDir().mkpath(dataDir))
        return fail(error, "Cannot create the folder " + dataDir + ".");
    choice.File = NewDatabaseFile(dataDir);
    // These are cleared so that settingsLines stores SYSDBA with a random password.
    choice.UserName.clear();
    choice.Password.clear();
    if (!CreateDatabase(choice.File, schemaFile, error))
        return false;
    if (!WriteSettings(iniFile, choice, error)) {
        // Removing the new database keeps a failed setup from leaving a half-made database file
        // behind.
        QFile::remove(choice.File);
        return false;
    }
    return true;
}
