#pragma once
#include <QString>

// What the operator chose on the first start of an installed Velloran.
struct TDatabaseChoice
{
    enum Kind
    {
        NewEmbedded,  // a new database file in the data folder (File is set by Apply)
        ExistingFile, // File: an existing database file, opened through the embedded engine
        OnServer      // Server plus Database: an absolute path on the server or an alias
    };
    Kind kind = NewEmbedded;
    QString File;
    QString Server;
    QString Database;
    QString UserName;
    QString Password;
};

// The first-run setup of an installed Velloran: makes a new race database
// from the installed schema, or names an existing one or a server, and
// writes DBName.ini for it. Headless; the first-run window only calls it.
// Nothing is ever replaced: an existing DBName.ini or database file stays
// as it is, and a failed step leaves no half-made file behind.
class TFirstRunSetup
{
public:
    // schema.sql as installed (share/velloran beside the program's bin
    // folder, else the folder the build installs to), or empty.
    static QString InstalledSchemaFile();

    // Velloran.fdb in folder, or Velloran-2.fdb, -3... when that is taken.
    static QString NewDatabaseFile(const QString &folder);

    // A new embedded database (UTF8, dialect 3) made by isql-fb from the
    // schema. Built aside and moved into place without replacing anything.
    static bool CreateDatabase(const QString &file, const QString &schemaFile, QString *error);

    // Checks the choice and writes its DBName.ini (owner-only: it holds the
    // encrypted credentials). Refuses when the file exists.
    static bool WriteSettings(const QString &iniFile, const TDatabaseChoice &choice, QString *error);

    // Opens the chosen existing database once (embedded file or server) and
    // checks that it holds a race roster.
    static bool CheckOpens(const TDatabaseChoice &choice, QString *error);

    // Both steps: for NewEmbedded the database is made in dataDir first (and
    // choice.File set to it); a database made for settings that could not be
    // written is removed again. Another choice is checked with CheckOpens
    // before anything is written.
    static bool Apply(const QString &iniFile, const QString &dataDir, const QString &schemaFile,
                      TDatabaseChoice &choice, QString *error);
};
