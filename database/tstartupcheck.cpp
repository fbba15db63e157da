/*
 * Builds the operator's messages for a race database that could not be connected at start-up.
 * SettingsFileProblem checks the settings file before it is used and returns an empty string when
 * the file looks usable. SettingProblem and UnknownModeProblem word errors in the file's values.
 * OpenFailure matches the client's error text against known phrases to pick a cause and a remedy.
 * Every message passes through compose, which joins the cause, an optional reason from the
 * database, the remedy and a shared closing paragraph.
 */
#include "tstartupcheck.h"

#include "dberror.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Ends every message, whatever its cause.
const QString Disabled = QStringLiteral(
    "Until then the commands that need the race database are disabled. Once this is put right, "
    "\"Database\" > \"Reconnect now\" (or starting Velloran again) brings them back.");

// A relative name is resolved against the current directory, so the message shows where the file
// was actually looked for.
QString fullPath(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

// Paragraphs are separated by a blank line; an empty reason leaves its paragraph out rather than
// showing it empty.
QString compose(const QString &what, const QString &reason, const QString &todo)
{
    QString text = QStringLiteral("The race database is not connected: %1").arg(what);
    if (!reason.isEmpty())
        text += QStringLiteral("\n\nThe database's own reason: %1").arg(reason);
    return text + "\n\n" + todo + "\n\n" + Disabled;
}

// "host:..." selects a server; a bare path (or an alias alone) the engine on
// this computer. A drive letter ("C:\...") is no host.
QString hostOf(const QString &databaseName)
{
    const int colon = databaseName.indexOf(':');
    // Only a colon after the second character marks a host: "srv:alias" gives "srv", while
    // "C:\race.fdb" (colon at 1) and ":x" (colon at 0) give none.
    return colon > 1 ? databaseName.left(colon) : QString();
}

QString targetOf(const QString &databaseName)
{
    const QString host = hostOf(databaseName);
    // Drops the host and its colon, so "srv:/data/race.fdb" gives "/data/race.fdb"; a name without
    // a host comes back whole.
    return host.isEmpty() ? databaseName : databaseName.mid(host.size() + 1);
}

bool has(const QString &text, const char *part)
{
    // Case-insensitive, so a phrase matches however the client capitalizes it.
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}
} // namespace

namespace StartupCheck {
// The checks run in a fixed order (missing, a folder, unreadable, empty, then not a settings
// file), and only the first problem found is reported.
QString SettingsFileProblem(const QString &settingsFileName)
{
    const QString ini = fullPath(settingsFileName);
    const QFileInfo info(settingsFileName);
    const QString keep =
        QStringLiteral("Velloran reads from it which race database to use; it does not change "
                       "or replace the file itself.");
    // Checked first, because every later check needs the file to be there.
    if (!info.exists())
        return compose(QStringLiteral("DBName.ini was not found.\n\nIt should be %1.").arg(ini), QString(),
                       QStringLiteral("Put this computer's DBName.ini there (copy it back from a backup, or "
                                      "write one as the README's \"The race database\" shows). ") +
                           keep);
    // A folder also passes the existence check, so it is told apart here.
    if (info.isDir())
        return compose(QStringLiteral("DBName.ini is a folder, not a settings file: %1.").arg(ini), QString(),
                       QStringLiteral("Move that folder away and put the DBName.ini file in its place."));
    QFile file(settingsFileName);
    if (!file.open(QIODevice::ReadOnly))
        return compose(QStringLiteral("DBName.ini cannot be read: %1.").arg(ini), file.errorString(),
                       QStringLiteral("Give the user Velloran runs as the right to read it (and the folders "
                                      "above it), or put a readable copy there."));
    // At most 1 MiB is read, since the checks below only need the start of a text file.
    const QByteArray data = file.read(1 << 20);
    // A file holding only whitespace also counts as empty.
    if (data.trimmed().isEmpty())
        return compose(
            QStringLiteral("DBName.ini is empty: %1.").arg(ini), QString(),
            QStringLiteral("Write the race database's settings into it ([Database] with Mode, Name "
                           "and Password), or copy it back from a backup. ") +
                keep);
    // A text settings file has no NUL byte; a damaged or wrong file (a
    // database, a picture) has.
    static const QRegularExpression section(QStringLiteral("^\\s*\\[\\s*database\\s*\\]"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    // Latin-1 decoding accepts every byte, so the regular expression sees all the data. The
    // multiline option lets the header stand on any line, and the pattern allows spaces around it
    // and inside the brackets, in any letter case.
    if (data.contains('\0') || !section.match(QString::fromLatin1(data)).hasMatch())
        return compose(
            QStringLiteral("DBName.ini has no [Database] section: %1.\n\nIt is damaged or is not "
                           "Velloran's settings file.")
                .arg(ini),
            QString(),
            QStringLiteral("Copy this computer's DBName.ini back from a backup, or write one with a "
                           "[Database] section (Mode, Name and Password). ") +
                keep);
    // Passing means only that the file looks like a settings file with that section; the keys
    // inside it are not checked here.
    return QString();
}

QString SettingProblem(const QString &settingsFileName, const QString &what, const QString &todo)
{
    // The settings file's full path follows the cause, so every value error names the file to
    // edit.
    return compose(QStringLiteral("%1\n\nSettings: %2.").arg(what, fullPath(settingsFileName)), QString(),
                   todo);
}

QString UnknownModeProblem(const QString &settingsFileName, const QString &mode)
{
    // The mode is shown as written, so a misspelled value is visible to the operator.
    return SettingProblem(
        settingsFileName, QStringLiteral("DBName.ini has Mode=%1, which Velloran does not know.").arg(mode),
        QStringLiteral(
            "Set Mode to LOCAL (a database file on this computer, Name), ALIAS (a database a server "
            "knows by name, Server and Alias), or leave it empty for a database file on a server "
            "(Server, Path and Name)."));
}

QString OpenFailure(const QString &settingsFileName, const QString &databaseName, const QSqlError &error,
                    bool alias)
{
    // The client's words; the driver's own ("Error opening database") add nothing.
    QString reason = error.databaseText().trimmed();
    // The driver's text is used only when the client gave none.
    if (reason.isEmpty())
        reason = error.driverText().trimmed();
    // Newlines are flattened so the reason stays one paragraph.
    reason.replace('\n', ' ');
    const QString ini = fullPath(settingsFileName);
    const QString host = hostOf(databaseName);
    const QString target = targetOf(databaseName);
    // Empty for a database on this computer, so the sentences below read correctly with or without
    // a server.
    const QString onServer = host.isEmpty() ? QString() : QStringLiteral(" on the server %1").arg(host);
    // The cases are chosen from the client's raw text only, so a reason that came from the
    // driver's text always falls through to the general case.
    const QString text = error.databaseText();
    QString what;
    QString todo;
    // The first matching phrase decides, and the phrases are checked in this order.
    if (has(text, "Failed to establish a connection") || has(text, "Connection refused")) {
        what = QStringLiteral("the database server %1 does not answer (settings: %2).").arg(host, ini);
        todo = QStringLiteral("Start the Firebird server on %1 (or check the network to it, and Server in "
                              "DBName.ini).")
                   .arg(host);
    } else if (has(text, "Failed to locate host")) {
        what = QStringLiteral("the database server %1 is not known on this network (settings: %2).")
                   .arg(host, ini);
        todo = QStringLiteral("Correct Server in DBName.ini (the server computer's name or address).");
    } else if (has(text, "user name and password are not defined")) {
        what = QStringLiteral("the database server refused the login to %1%2 (settings: %3).")
                   .arg(target, onServer, ini);
        todo = QStringLiteral("Write the right database user and password into DBName.ini's Password (the "
                              "value velloran-credential prints), or have the server's administrator set up "
                              "that login.");
    } else if (has(text, "already opened with engine instance")) {
        what = QStringLiteral("%1 is in use by another Velloran or the database server (settings: %2).")
                   .arg(databaseName, ini);
        todo = QStringLiteral("Close the other Velloran, or reach the database through the server (Server in "
                              "DBName.ini).");
    } else if (has(text, "No such file or directory")) {
        // The same phrase covers both forms; alias only chooses which cause and remedy are named.
        if (alias) {
            what =
                QStringLiteral("the alias %1 is not known%2, or its database file is missing (settings: %3).")
                    .arg(target, onServer, ini);
            todo = QStringLiteral(
                "Correct Alias in DBName.ini, or add the alias to the server's databases.conf; "
                "if the database file is lost, restore it from a backup "
                "(gbak -c backup.fbk file).");
        } else {
            what = QStringLiteral("the database file %1 was not found%2 (settings: %3).")
                       .arg(target, onServer, ini);
            todo = QStringLiteral(
                "Correct Name (and Path) in DBName.ini or choose another file; if the database "
                "file is lost, restore it from a backup (\"Database\" > \"Restore from "
                "backup...\" puts it in its place).");
        }
    } else if (has(text, "Permission denied")) {
        what = QStringLiteral("the database file %1%2 may not be opened (settings: %3).")
                   .arg(target, onServer, ini);
        // The remedy names the local user when there is no host, and the server's user when there
        // is one.
        todo = host.isEmpty()
                   ? QStringLiteral("Give the user Velloran runs as the right to read and write the "
                                    "file and its folder.")
                   : QStringLiteral("Give the server's user (firebird) the right to read and write the "
                                    "file and its folder.");
    } else if (has(text, "not a valid database") || has(text, "size is less than expected") ||
               has(text, "Is a directory") || has(text, "unsupported on-disk structure") ||
               has(text, "wrong page type") || has(text, "database file appears corrupt")) {
        // Any of these phrases means the file was reached but is not a database the engine can
        // open.
        what = QStringLiteral("%1%2 is not a race database the engine can open (settings: %3).")
                   .arg(target, onServer, ini);
        todo = QStringLiteral(
            "Choose the right database file in DBName.ini, or restore the race database from a "
            "backup (\"Database\" > \"Restore from backup...\" keeps this file and puts the "
            "backup in its place; Velloran's own backups are in its data folder).");
    } else {
        // An unrecognized error names the whole database name and gives a general remedy; the
        // client's own reason still follows in its own paragraph.
        what = QStringLiteral("%1 could not be opened (settings: %2).").arg(databaseName, ini);
        todo = QStringLiteral("Check the settings in DBName.ini, the database server and the database file; "
                              "restore the race database from a backup if the file is damaged.");
    }
    return compose(what, reason, todo);
}
} // namespace StartupCheck
