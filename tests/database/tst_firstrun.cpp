/*
 * Tests the first-run setup, which makes a new local database, points at an existing database
 * file, or records a server connection, and then writes the database settings file in the user's
 * folders. Before each test, init makes a fresh temporary home and points XDG_CONFIG_HOME and
 * XDG_DATA_HOME inside it, so every path the environment works out lands there; it also installs a
 * scripted prompter. Each test calls TFirstRunSetup::Apply or one of its lower steps, then reads
 * the settings back or opens the data module to see that it connects. userFiles lists what is left
 * in the user's folders, so refusals and failures can be checked to leave nothing behind.
 */
#include "environment.h"
#include "inifile.h"
#include "messages.h"
#include "tcsencrypt.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tfirstrunsetup.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The first start of an installed Velloran: the setup that makes or names the
// race database and writes DBName.ini in the user's folders, checked by
// opening the result with the real data module.
class TstFirstRun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newDatabaseOpens_data();
    void newDatabaseOpens();
    void existingFileOpens();
    void existingSettingsAreNeverReplaced_data();
    void existingSettingsAreNeverReplaced();
    void refusedChoicesWriteNothing_data();
    void refusedChoicesWriteNothing();
    void serverChoices_data();
    void serverChoices();
    void failedCreationLeavesNothing();

private:
    // Files in the config and data folders, asides included.
    QStringList userFiles() const;
    // Makes a data module, sets the global DMO to it so code that uses the global reaches this
    // instance, and hands ownership to the caller.
    std::unique_ptr<TDMO> openDataModule();

    // Owns the temporary home for one test; resetting it deletes every file a test wrote.
    std::unique_ptr<QTemporaryDir> m_home;
    // The settings file path, copied from the environment once init has redirected the folders.
    QString m_ini;
    // Collects whatever the code under test reports; newDatabaseOpens requires that it received no
    // errors.
    TScriptedPrompter m_prompter;
    // Installs m_prompter for as long as this object is alive.
    std::unique_ptr<TPrompterScope> m_scope;
};

void TstFirstRun::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath("data")));
    // As installed: the program's folder is not where anything goes.
    InitEnvironmentFor("/usr/bin/Velloran", TFilePlacement::UserFolders);
    // Read only after InitEnvironmentFor; serverChoices uses it to decrypt the stored password.
    Env::CredentialPassphrase = CredentialPassphraseSetting();
    m_ini = Env::DBIniFileName;
    // A fresh prompter, so errors recorded in an earlier test do not carry over.
    m_prompter = TScriptedPrompter();
    m_scope = std::make_unique<TPrompterScope>(&m_prompter);
}

void TstFirstRun::cleanup()
{
    // The prompter scope is released before the home folder is deleted.
    m_scope.reset();
    m_home.reset();
}

QStringList TstFirstRun::userFiles() const
{
    QStringList files;
    // Lists both user folders, hidden files included, as paths relative to the home, such as
    // "config/Quendar/DBName.ini"; a folder that was never made adds no entries.
    for (const QString &folder : {QString("config/Quendar"), QString("data/Quendar")})
        for (const QString &f : QDir(m_home->filePath(folder)).entryList(QDir::Files | QDir::Hidden))
            files << folder + '/' + f;
    return files;
}

std::unique_ptr<TDMO> TstFirstRun::openDataModule()
{
    auto dmo = std::make_unique<TDMO>();
    DMO = dmo.get();
    return dmo;
}

void TstFirstRun::newDatabaseOpens_data()
{
    QTest::addColumn<bool>("leftOver");
    QTest::newRow("empty data folder") << false;
    // A database of an earlier setup is kept, not replaced.
    QTest::newRow("Velloran.fdb already there") << true;
}

void TstFirstRun::newDatabaseOpens()
{
    QFETCH(bool, leftOver);
    // The settings, data, log and user settings paths must all resolve under the temporary home;
    // DataDir keeps a trailing slash, so file names are appended straight to it.
    QCOMPARE(Env::DBIniFileName, m_home->filePath("config/Quendar/DBName.ini"));
    QCOMPARE(Env::DataDir, m_home->filePath("data/Quendar") + '/');
    QCOMPARE(LogFileName(), m_home->filePath("data/Quendar/Velloran.log"));
    QCOMPARE(Env::UserIniFileName, m_home->filePath("config/Quendar/Velloran.ini"));
    const QString old = Env::DataDir + "Velloran.fdb";
    if (leftOver) {
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier race");
    }

    TDatabaseChoice choice;
    QString error;
    // A default choice makes Apply create a new database in DataDir.
    QVERIFY2(TFirstRunSetup::Apply(m_ini, Env::DataDir, VELLORAN_SCHEMA, choice, &error), qPrintable(error));
    // When Velloran.fdb is already there, the new database is named Velloran-2.fdb and the old
    // file stays byte for byte as it was.
    QCOMPARE(choice.File, Env::DataDir + (leftOver ? "Velloran-2.fdb" : "Velloran.fdb"));
    if (leftOver) {
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("an earlier race"));
    }
    // The settings file must give no read access to group or others.
    QCOMPARE(QFile::permissions(m_ini) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const TIniFile ini(m_ini);
    QCOMPARE(ini.ReadString("Database", "Mode", ""), QString("LOCAL"));
    // For a new database only the file name is stored, not the full path.
    QCOMPARE(ini.ReadString("Database", "Name", ""), QFileInfo(choice.File).fileName());
    QCOMPARE(ini.ReadString("Debug", "mode", ""), QString("False"));

    auto dmo = openDataModule();
    QVERIFY(dmo->Connected());
    QCOMPARE(dmo->DatabaseVersion, TDMO::SchemaVersion);
    QVERIFY(m_prompter.errors.isEmpty());
    // The count is DBName.ini plus the new database, and the kept earlier file when there is one.
    QCOMPARE(userFiles().size(), leftOver ? 3 : 2);
}

void TstFirstRun::existingFileOpens()
{
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath("club race.fdb");
    QString error;
    // The database is made outside the data folder, under a name with a space, to show that any
    // full path is accepted.
    QVERIFY2(TFirstRunSetup::CreateDatabase(file, VELLORAN_SCHEMA, &error), qPrintable(error));
    TDatabaseChoice choice;
    choice.kind = TDatabaseChoice::ExistingFile;
    choice.File = file;
    QVERIFY2(TFirstRunSetup::Apply(m_ini, Env::DataDir, VELLORAN_SCHEMA, choice, &error), qPrintable(error));
    // An existing file is stored by its full path, unlike the bare name used for a new database.
    QCOMPARE(TIniFile(m_ini).ReadString("Database", "Name", ""), file);
    auto dmo = openDataModule();
    QVERIFY(dmo->Connected());
    QCOMPARE(dmo->MainDB.databaseName(), file);
    // Nothing was made in the data folder for it.
    QCOMPARE(userFiles(), QStringList{"config/Quendar/DBName.ini"});
}

void TstFirstRun::existingSettingsAreNeverReplaced_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("new database") << int(TDatabaseChoice::NewEmbedded);
    QTest::newRow("existing file") << int(TDatabaseChoice::ExistingFile);
    QTest::newRow("server") << int(TDatabaseChoice::OnServer);
}

void TstFirstRun::existingSettingsAreNeverReplaced()
{
    QFETCH(int, kind);
    // Settings the user already has; every kind of choice must leave them untouched.
    const QByteArray mine = "[Database]\nMode=ALIAS\nServer=racepc\nAlias=club\n";
    QFile f(m_ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(mine);
    f.close();
    QTemporaryDir elsewhere;
    TDatabaseChoice choice;
    choice.kind = TDatabaseChoice::Kind(kind);
    choice.File = elsewhere.filePath("x.fdb");
    // The file is made so the existing-file choice does not fail for a missing file first; the
    // refusal must come from the settings file that is already there.
    QFile(choice.File).open(QIODevice::WriteOnly);
    choice.Server = "127.0.0.1";
    choice.Database = "velloran_test";
    choice.UserName = "SYSDBA";
    QString error;
    // Each kind must be refused with an error that mentions "already exists".
    QVERIFY(!TFirstRunSetup::Apply(m_ini, Env::DataDir, VELLORAN_SCHEMA, choice, &error));
    QVERIFY2(error.contains("already exists"), qPrintable(error));
    // The lower step refuses as well, should a caller skip the check.
    QVERIFY(!TFirstRunSetup::WriteSettings(m_ini, choice, &error));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), mine);
    QCOMPARE(userFiles(), QStringList{"config/Quendar/DBName.ini"});
}

void TstFirstRun::refusedChoicesWriteNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("told");
    const int file = TDatabaseChoice::ExistingFile;
    const int server = TDatabaseChoice::OnServer;
    // Each row gives one choice and a phrase the error message must contain.
    QTest::newRow("no file") << file << "" << "" << "" << "" << "Choose the database file";
    QTest::newRow("missing file") << file << "/nonexistent/race.fdb" << "" << "" << "" << "There is no database file";
    QTest::newRow("relative file") << file << "race.fdb" << "" << "" << "" << "full path";
    QTest::newRow("folder, not a file") << file << "/tmp" << "" << "" << "" << "There is no database file";
    QTest::newRow("no server") << server << "" << "" << "/data/race.fdb" << "SYSDBA" << "name or address";
    QTest::newRow("no database") << server << "" << "racepc" << "" << "SYSDBA" << "full path on the server";
    QTest::newRow("relative path") << server << "" << "racepc" << "data/race.fdb" << "SYSDBA" << "absolute";
    QTest::newRow("path without a file") << server << "" << "racepc" << "/data/" << "SYSDBA" << "at the end";
    QTest::newRow("no user") << server << "" << "racepc" << "club" << "" << "user name";
    // ":::" separates the user from the password in the stored credential, as serverChoices shows
    // with "SYSDBA:::" plus the password.
    QTest::newRow("user with :::") << server << "" << "racepc" << "club" << "a:::b" << ":::";
    // A line break would add keys of its own to DBName.ini.
    QTest::newRow("line break in server") << server << "" << "racepc\n[Debug]\nmode=True" << "club" << "SYSDBA"
                                          << "control characters";
    // A port written after the server name is refused.
    QTest::newRow("port in server") << server << "" << "racepc:3051" << "club" << "SYSDBA" << "must not contain \":\"";
    // "JUNK" is a marker; the test replaces it with a CSV file that exists but is not a database.
    QTest::newRow("not a database") << file << "JUNK" << "" << "" << "" << "Cannot open";
    // The checks pass here, so the failure must come from trying to open the database on the local
    // server.
    QTest::newRow("no such database on the server")
        << server << "" << "127.0.0.1" << "/nonexistent/race.fdb" << "SYSDBA" << "Cannot open";
    // The user name must fit a single-byte encoding.
    QTest::newRow("non-Latin-1 user") << server << "" << "racepc" << "club" << QString::fromUtf8("Пётр")
                                      << "single-byte";
}

void TstFirstRun::refusedChoicesWriteNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QString, server);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QFETCH(QString, told);
    TDatabaseChoice choice;
    choice.kind = TDatabaseChoice::Kind(kind);
    choice.File = file;
    QTemporaryDir elsewhere;
    if (file == "JUNK") {
        choice.File = elsewhere.filePath("roster.csv");
        QFile junk(choice.File);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("17,Ann,Lee\n");
    }
    choice.Server = server;
    choice.Database = database;
    choice.UserName = user;
    choice.Password = "pw";
    QString error;
    QVERIFY(!TFirstRunSetup::Apply(m_ini, Env::DataDir, VELLORAN_SCHEMA, choice, &error));
    QVERIFY2(error.contains(told), qPrintable(error));
    // A refused choice leaves nothing at all, not even the settings file.
    QCOMPARE(userFiles(), QStringList());
}

void TstFirstRun::serverChoices_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("alias");
    // A path is split at its last separator: "/race.fdb" gives Path "/" and Name "race.fdb", and
    // "C:\data\RACE.FDB" splits at the backslash. A name without any separator is stored as an
    // alias.
    QTest::newRow("POSIX path") << "/var/lib/firebird/3.0/data/race.fdb" << "PATH" << "/var/lib/firebird/3.0/data"
                                << "race.fdb" << "";
    QTest::newRow("file in the root") << "/race.fdb" << "PATH" << "/" << "race.fdb" << "";
    QTest::newRow("Windows path") << "C:\\data\\RACE.FDB" << "PATH" << "C:\\data" << "RACE.FDB" << "";
    QTest::newRow("alias") << "velloran_test" << "ALIAS" << "" << "" << "velloran_test";
}

void TstFirstRun::serverChoices()
{
    QFETCH(QString, database);
    QFETCH(QString, mode);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, alias);
    // The password comes from the environment when it is set, with a fallback otherwise.
    const QString password = qEnvironmentVariable("FIREBIRD_SYSDBA_PASSWORD", "masterkey");
    TDatabaseChoice choice;
    choice.kind = TDatabaseChoice::OnServer;
    choice.Server = "127.0.0.1";
    choice.Database = database;
    choice.UserName = "SYSDBA";
    choice.Password = password;
    QString error;
    // Only the settings step runs, so no server has to be reachable for the checks that follow.
    QVERIFY2(TFirstRunSetup::WriteSettings(m_ini, choice, &error), qPrintable(error));
    const TIniFile ini(m_ini);
    // The "**" default tells a missing key apart from one stored as empty.
    QCOMPARE(ini.ReadString("Database", "Mode", "**"), mode);
    QCOMPARE(ini.ReadString("Database", "Server", "**"), QString("127.0.0.1"));
    QCOMPARE(ini.ReadString("Database", "Path", ""), path);
    QCOMPARE(ini.ReadString("Database", "Name", ""), name);
    QCOMPARE(ini.ReadString("Database", "Alias", ""), alias);
    // The stored password is encrypted with the credential passphrase and decrypts to "SYSDBA:::"
    // followed by the password.
    QCOMPARE(DecryptCredential(ini.ReadString("Database", "Password", ""), Env::CredentialPassphrase),
             "SYSDBA:::" + password);
    QCOMPARE(userFiles(), QStringList{"config/Quendar/DBName.ini"});

    // The alias the test command's server knows: the whole setup checks it
    // and the written settings reach it.
    QTcpSocket probe;
    probe.connectToHost("127.0.0.1", 3050);
    // The full setup runs only for the alias row, and only if something accepts a connection on
    // port 3050 within one second; otherwise the test ends after the settings checks.
    if (mode != "ALIAS" || !probe.waitForConnected(1000))
        return;
    // Apply refuses while a settings file exists, so the one WriteSettings made is removed first.
    QVERIFY(QFile::remove(m_ini));
    QVERIFY2(TFirstRunSetup::Apply(m_ini, Env::DataDir, VELLORAN_SCHEMA, choice, &error), qPrintable(error));
    auto dmo = openDataModule();
    QVERIFY(dmo->Connected());
}

void TstFirstRun::failedCreationLeavesNothing()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("schema.sql");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first statement is valid and the second is not, so creation fails partway through; the
    // test checks that no half-made database is left.
    f.write("CREATE TABLE DRIVERS (DID INTEGER NOT NULL);\nCREATE TABLE broken (;\n");
    f.close();
    TDatabaseChoice choice;
    QString error;
    QVERIFY(!TFirstRunSetup::Apply(m_ini, Env::DataDir, bad, choice, &error));
    QVERIFY2(error.contains("could not be made"), qPrintable(error));
    QCOMPARE(userFiles(), QStringList());

    // A schema file that cannot be read fails with its own message and also leaves no files.
    QVERIFY(!TFirstRunSetup::Apply(m_ini, Env::DataDir, dir.filePath("missing.sql"), choice, &error));
    QVERIFY2(error.contains("Cannot read the database schema"), qPrintable(error));
    QCOMPARE(userFiles(), QStringList());
}

QTEST_MAIN(TstFirstRun)
#include "tst_firstrun.moc"
