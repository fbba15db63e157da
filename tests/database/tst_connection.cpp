#include "environment.h"
#include "messages.h"
#include "raceconnection.h"
#include "tcsencrypt.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tstartupcheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

// The three ways DBName.ini names the race database. LOCAL runs on the
// embedded engine; server path and ALIAS need the Firebird server that the
// test command starts on 127.0.0.1 (scripts/firebird-server.sh); without it
// those rows are skipped.
class TstConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each data function feeds rows to the test of the same name; rows marked as needing the
    // server are skipped with m_serverSkip when m_server is false.
    void modes_data();
    void modes();
    void badCredentialsDoNotConnect_data();
    void badCredentialsDoNotConnect();
    void localFileMissingShowsTheClientError();
    void missingClientLibrary();
    void reopeningSaysDatabaseOpen();
    void preparedDefaultDatabaseOpens();
    void startupSaysWhy_data();
    void startupSaysWhy();

private:
    // qEnvironmentVariable returns the fallback "masterkey" when FIREBIRD_SYSDBA_PASSWORD is
    // unset, so createOnServer and the server rows always share one password.
    QString serverPassword() const { return qEnvironmentVariable("FIREBIRD_SYSDBA_PASSWORD", "masterkey"); }
    bool createOnServer(const QString &file);
    QString expand(QString text) const;

    std::unique_ptr<TTestRaceDb> m_local;  // the program's folder, holding the embedded race.fdb
    // True only when all three server databases were created in initTestCase; otherwise
    // m_serverSkip holds the reason passed to QSKIP.
    bool m_server = false;
    QString m_serverSkip;
    // Replaced in init before m_scope takes its address, so messages and errors seen by one test
    // never carry into the next.
    TScriptedPrompter m_prompter;
    std::unique_ptr<TPrompterScope> m_scope;
};

namespace {
// A global because the message handler is a plain function with no object to write into; init
// clears it before each test.
QStringList capturedOutput;

// Type and context are ignored: every message, of any level, is kept as text, and it replaces Qt's
// default output while installed.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedOutput << text;
}

// Every file under dir with a digest of its bytes (folders as "dir").
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    // Keyed by full path in a sorted map, so comparing two snapshots catches added, removed and
    // changed files alike, in any order of iteration.
    QMap<QString, QByteArray> files;
    // Hidden and System entries are included and subfolders are walked, so no file the open might
    // touch escapes the comparison.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Folders get the marker "dir" instead of a digest; a file that cannot be opened gets
        // "unreadable", so it still counts as present.
        if (it.fileInfo().isDir())
            files.insert(path, "dir");
        else if (f.open(QIODevice::ReadOnly))
            files.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        else
            files.insert(path, "unreadable");
    }
    return files;
}

// A loopback port where nothing listens: a server that is down.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; the server is destroyed on return, so the port it
    // reports has no listener afterwards.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

bool serverListening()
{
    // 3050 is the Firebird server's default port; a connection within 2000 ms counts as a running
    // server.
    QTcpSocket s;
    s.connectToHost("127.0.0.1", 3050);
    return s.waitForConnected(2000);
}
}

// Creates a database file through the server, which owns and writes it, and adds a PROBE table
// that modes queries to prove it reached that file.
bool TstConnection::createOnServer(const QString &file)
{
    QProcess isql;
    // Errors are merged into the one stream so that the warning below shows what isql-fb said.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // -bail makes isql stop at the first failing statement, so a failed CREATE DATABASE gives a
    // non-zero exit code instead of running on.
    isql.start("isql-fb", {"-q", "-bail"});
    if (!isql.waitForStarted())
        return false;
    isql.write(QString("CREATE DATABASE '127.0.0.1:%1' USER 'SYSDBA' PASSWORD '%2' DEFAULT CHARACTER SET UTF8;\n"
                       "CREATE TABLE PROBE (A INTEGER); COMMIT;\n")
                   .arg(file, serverPassword())
                   .toUtf8());
    // Ending input lets isql finish the script and exit; without it waitForFinished would run the
    // full 60 seconds.
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    const QByteArray out = isql.readAll();
    if (isql.exitCode() != 0)
        qWarning("isql-fb: %s", out.constData());
    return isql.exitCode() == 0;
}

// Fills in the placeholders used in data rows; for example "{dir}srv.fdb" becomes Dir() followed
// by "srv.fdb", since Dir() is joined directly to file names throughout.
QString TstConnection::expand(QString text) const
{
    return text.replace("{dir}", m_local->Dir()).replace("{serverpw}", serverPassword());
}

void TstConnection::initTestCase()
{
    // Built once for the whole case; its folder holds DBName.ini and the databases for every test
    // function.
    m_local = std::make_unique<TTestRaceDb>(false);
    QVERIFY2(m_local->IsValid(), qPrintable(m_local->Error()));
    // Without a server the case goes on: only rows that need it are skipped, with this reason.
    if (!serverListening()) {
        m_serverSkip = "no Firebird server on 127.0.0.1:3050 (the test command starts one)";
        return;
    }
    // The server runs as its own user: it needs to reach and write the folder.
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                     | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The folder and its db subfolder are opened to every user so the server process can create
    // files in them.
    QVERIFY(QFile::setPermissions(m_local->Dir(), all));
    QVERIFY(QDir(m_local->Dir()).mkdir("db"));
    QVERIFY(QFile::setPermissions(m_local->Dir() + "db", all));
    // One database for each server row: srv.fdb, RORUDA.GDB for the row that leaves out Name, and
    // db/srv.fdb for the rows whose Path leads to db; && stops at the first one that fails.
    m_server = createOnServer(m_local->Dir() + "srv.fdb") && createOnServer(m_local->Dir() + "RORUDA.GDB")
               && createOnServer(m_local->Dir() + "db/srv.fdb");
    if (!m_server)
        m_serverSkip = "cannot create databases on the Firebird server";
}

void TstConnection::cleanupTestCase()
{
    // Releases the shared test database at the end of the case instead of when the test object
    // goes away.
    m_local.reset();
}

void TstConnection::init()
{
    m_prompter = TScriptedPrompter();
    m_scope = std::make_unique<TPrompterScope>(&m_prompter);
    capturedOutput.clear();
    qInstallMessageHandler(captureMessages);
}

void TstConnection::cleanup()
{
    // Runs after every test function; the handler is removed before the prompter scope ends, and
    // the client library name is put back for the tests that follow missingClientLibrary.
    qInstallMessageHandler(nullptr);
    m_scope.reset();
    RaceConnection::ClientLibraryName = "libfbclient.so.2";
}

// Each row gives the [Database] keys without Password, the user and password to store, whether a
// running server is needed, whether the open should succeed, and the name the connection must end
// up with.
void TstConnection::modes_data()
{
    QTest::addColumn<QVariantMap>("keys");      // section Database, without Password
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("needsServer");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("databaseName");  // what the connection was pointed at ("" = never)

    const QString srv = "127.0.0.1";
    QTest::newRow("LOCAL") << QVariantMap{{"Mode", "LOCAL"}, {"Name", "race.fdb"}} << "SYSDBA" << "x" << false
                           << true << "{dir}race.fdb";
    QTest::newRow("Local, mixed case") << QVariantMap{{"Mode", "Local"}, {"Name", "race.fdb"}} << "" << "" << false
                                       << true << "{dir}race.fdb";
    QTest::newRow("server path") << QVariantMap{{"Mode", "PATH"}, {"Server", srv}, {"Path", "{dir}"},
                                                {"Name", "srv.fdb"}}
                                 << "SYSDBA" << "{serverpw}" << true << true << "127.0.0.1:{dir}srv.fdb";
    QTest::newRow("no Mode is server path")
        << QVariantMap{{"Server", srv}, {"Path", "{dir}db/"}, {"Name", "srv.fdb"}} << "SYSDBA" << "{serverpw}"
        << true << true << "127.0.0.1:{dir}db/srv.fdb";
    QTest::newRow("Name missing is RORUDA.GDB")
        << QVariantMap{{"Server", srv}, {"Path", "{dir}"}} << "SYSDBA" << "{serverpw}" << true << true
        << "127.0.0.1:{dir}RORUDA.GDB";
    QTest::newRow("Path ./db is the program's folder")
        << QVariantMap{{"Server", srv}, {"Path", "./db"}, {"Name", "srv.fdb"}} << "SYSDBA" << "{serverpw}" << true
        << true << "127.0.0.1:{dir}db/srv.fdb";
    QTest::newRow("Path .\\db is the program's folder")
        << QVariantMap{{"Server", srv}, {"Path", ".\\db"}, {"Name", "srv.fdb"}} << "SYSDBA" << "{serverpw}" << true
        << true << "127.0.0.1:{dir}db/srv.fdb";
    QTest::newRow("Path with a drive colon") << QVariantMap{{"Server", srv}, {"Path", "C:\\data"}, {"Name", "R.FDB"}}
                                             << "SYSDBA" << "{serverpw}" << true << false
                                             << "127.0.0.1:C:\\data\\R.FDB";
    QTest::newRow("wrong password") << QVariantMap{{"Server", srv}, {"Path", "{dir}"}, {"Name", "srv.fdb"}}
                                    << "SYSDBA" << "Wr0ng-Secret" << true << false << "127.0.0.1:{dir}srv.fdb";
    QTest::newRow("file missing on the server")
        << QVariantMap{{"Server", srv}, {"Path", "{dir}"}, {"Name", "none.fdb"}} << "SYSDBA" << "{serverpw}" << true
        << false << "127.0.0.1:{dir}none.fdb";
    // Host/port form with a port that nothing is expected to use: the open fails without a server,
    // so the row runs even when none is present.
    QTest::newRow("server unreachable") << QVariantMap{{"Server", "127.0.0.1/3999"}, {"Path", "{dir}"},
                                                       {"Name", "srv.fdb"}}
                                        << "SYSDBA" << "{serverpw}" << false << false
                                        << "127.0.0.1/3999:{dir}srv.fdb";
    // These rows expect an empty database name: the connection is never pointed anywhere and
    // nothing is shown.
    QTest::newRow("UNC path stops silently") << QVariantMap{{"Server", srv}, {"Path", "\\\\host\\share\\db"}}
                                             << "SYSDBA" << "{serverpw}" << false << false << "";
    QTest::newRow("relative path stops silently") << QVariantMap{{"Server", srv}, {"Path", "db"}} << "SYSDBA"
                                                  << "{serverpw}" << false << false << "";
    QTest::newRow("colon first stops silently") << QVariantMap{{"Server", srv}, {"Path", ":db"}} << "SYSDBA"
                                                << "{serverpw}" << false << false << "";
    QTest::newRow("Path missing stops silently") << QVariantMap{{"Server", srv}, {"Name", "srv.fdb"}} << "SYSDBA"
                                                 << "{serverpw}" << false << false << "";
    QTest::newRow("ALIAS") << QVariantMap{{"Mode", "ALIAS"}, {"Server", srv}, {"Alias", "velloran_test"}} << "SYSDBA"
                           << "{serverpw}" << true << true << "127.0.0.1:velloran_test";
    QTest::newRow("alias, lower case") << QVariantMap{{"Mode", "alias"}, {"Server", srv}, {"Alias", "velloran_test"}}
                                       << "SYSDBA" << "{serverpw}" << true << true << "127.0.0.1:velloran_test";
    QTest::newRow("ALIAS unknown") << QVariantMap{{"Mode", "ALIAS"}, {"Server", srv}, {"Alias", "velloran_none"}}
                                   << "SYSDBA" << "{serverpw}" << true << false << "127.0.0.1:velloran_none";
    QTest::newRow("ALIAS login refused") << QVariantMap{{"Mode", "ALIAS"}, {"Server", srv},
                                                        {"Alias", "velloran_test"}}
                                         << "NOBODY" << "Wr0ng-Secret" << true << false << "127.0.0.1:velloran_test";
    QTest::newRow("ALIAS without Server stops silently")
        << QVariantMap{{"Mode", "ALIAS"}, {"Alias", "velloran_test"}} << "SYSDBA" << "{serverpw}" << false << false
        << "";
    // An empty Server leaves the alias on its own as the database name, so no server is asked; the
    // open still fails.
    QTest::newRow("ALIAS with empty Server is the alias alone")
        << QVariantMap{{"Mode", "ALIAS"}, {"Server", ""}, {"Alias", "velloran_nowhere"}} << "SYSDBA" << "{serverpw}"
        << false << false << "velloran_nowhere";
}

void TstConnection::modes()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, needsServer);
    QFETCH(bool, opens);
    QFETCH(QString, databaseName);
    if (needsServer && !m_server)
        QSKIP(qPrintable(m_serverSkip));
    // Every key value gets its placeholders expanded, not only Path.
    for (auto it = keys.begin(); it != keys.end(); ++it)
        it.value() = expand(it.value().toString());
    password = expand(password);
    // The password is written only as a stored credential made from the expanded user and
    // password.
    keys.insert("Password", TTestRaceDb::StoredCredential(user, password));
    m_local->WriteIni(keys);

    // A separate connection name, so the test does not touch any connection the data module uses.
    QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "probe");
    try {
        // In these rows failure must show only through isOpen; any TDatabaseError fails the row.
        OpenRaceDatabase(db, Env::DBIniFileName);
    } catch (const TDatabaseError &e) {
        QFAIL(e.what());
    }
    const bool isOpen = db.isOpen();
    const QString name = db.databaseName();
    // A query proves the connection reached the intended file: the PROBE table made by
    // createOnServer, or the SYSTEM table in the velloran_test alias.
    if (isOpen && name.startsWith("127.0.0.1")) {
        // It really is that database on the server.
        QSqlQuery q(db);
        QVERIFY(q.exec(name.contains("velloran_test") ? "SELECT COUNT(*) FROM SYSTEM" : "SELECT COUNT(*) FROM PROBE"));
    }
    // The handle is dropped before removeDatabase, which warns while a QSqlDatabase still refers
    // to the connection.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("probe");

    // Compared only after the connection is removed, since a failing QCOMPARE returns at once and
    // would leave "probe" registered.
    QCOMPARE(isOpen, opens);
    QCOMPARE(name, expand(databaseName));
    // Every failure here is silent, and no secret reaches any output.
    QCOMPARE(m_prompter.messages, QStringList());
    QCOMPARE(m_prompter.errors, QStringList());
    const QString everything = capturedOutput.join('\n');
    // Skipped for an empty password, because every string contains the empty string.
    if (!password.isEmpty())
        QVERIFY2(!everything.contains(password), qPrintable(everything));
}

// Stored Password values that must not lead to a login; the "wrong passphrase" row encrypts the
// right user and password, so only the encryption differs from a valid value.
void TstConnection::badCredentialsDoNotConnect_data()
{
    QTest::addColumn<QString>("stored");  // "-" leaves the key out
    const QString plain = "SYSDBA:::" + serverPassword();
    QTest::newRow("wrong passphrase")
        << TcsEncrypt("{00000000-0000-0000-0000-000000000000}").EncryptString(plain);
    QTest::newRow("not base64") << "%%%not*base64%%%";
    QTest::newRow("base64 of garbage") << QString::fromLatin1(QByteArray("0123456789abcdef").toBase64());
    QTest::newRow("empty") << "";
    QTest::newRow("missing") << "-";
}

void TstConnection::badCredentialsDoNotConnect()
{
    QFETCH(QString, stored);
    if (!m_server)
        QSKIP(qPrintable(m_serverSkip));
    // Points at srv.fdb on the server, which exists, so only the credential can prevent the
    // connection.
    QVariantMap keys{{"Server", "127.0.0.1"}, {"Path", m_local->Dir()}, {"Name", "srv.fdb"}};
    if (stored != "-")
        keys.insert("Password", stored);
    m_local->WriteIni(keys);
    {
        // The data module lives only in this block; its destructor runs before the prompter and
        // log are checked.
        TDMO dmo;
        QVERIFY(!dmo.Connected());
    }
    QCOMPARE(m_prompter.messages, QStringList());
    QCOMPARE(m_prompter.errors, QStringList());
    QVERIFY(!capturedOutput.join('\n').contains(serverPassword()));
}

// Unlike the silent failures in modes, a missing LOCAL file is reported once, in the client's own
// words.
void TstConnection::localFileMissingShowsTheClientError()
{
    m_local->WriteIni({{"Mode", "LOCAL"},
                       {"Name", "missing.fdb"},
                       {"Password", TTestRaceDb::StoredCredential("SYSDBA", "Secret-Pw-42")}});
    TDMO dmo;
    QVERIFY(!dmo.Connected());
    QCOMPARE(m_prompter.errors.size(), 1);
    // The client's own words, naming the file.
    QVERIFY2(m_prompter.errors.first().contains("missing.fdb"), qPrintable(m_prompter.errors.first()));
    QVERIFY(!m_prompter.errors.first().contains("Secret-Pw-42"));
    QVERIFY(!capturedOutput.join('\n').contains("Secret-Pw-42"));
    // Later use fails with the database layer's error instead of crashing.
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, dmo.PrepareTables());
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, dmo.SetRaceStatus(0, 0, "Ready"));
}

void TstConnection::missingClientLibrary()
{
    // A library name that cannot be loaded; cleanup sets the usual name back.
    RaceConnection::ClientLibraryName = "libvelloran-no-such-client.so.9";
    // The three Mode values cover LOCAL, ALIAS and the empty Mode used for a server path; Server
    // and Path are given so each mode has the keys it reads.
    for (const QString &mode : {"LOCAL", "ALIAS", ""}) {
        m_prompter.messages.clear();
        m_local->WriteIni({{"Mode", mode}, {"Name", "race.fdb"}, {"Server", "127.0.0.1"}, {"Path", "/x"}});
        QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "probe");
        OpenRaceDatabase(db, Env::DBIniFileName);
        QVERIFY(!db.isOpen());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("probe");
        // Messages are cleared at the start of each pass, so each mode must show exactly this one
        // text.
        QCOMPARE(m_prompter.messages, QStringList{"GDS32.dll is not avaialble"});
    }
}

// Opening an already connected data module only reports "Database Open" and keeps the connection
// usable.
void TstConnection::reopeningSaysDatabaseOpen()
{
    m_local->WriteIni({{"Mode", "LOCAL"}, {"Name", "race.fdb"}});
    TDMO dmo;
    QVERIFY(dmo.Connected());
    QCOMPARE(m_prompter.messages, QStringList());
    dmo.SetRaceStatus(1, 2, "Ready");
    dmo.OpenDatabase();
    QCOMPARE(m_prompter.messages, QStringList{"Database Open"});
    QVERIFY(dmo.Connected());
    // The second argument is read back below as HEAT_NUMBER 3, which shows the status write works
    // after the reopen.
    dmo.SetRaceStatus(1, 3, "Done");  // the status connection came back too
    dmo.SystemQ.Open();
    QCOMPARE(dmo.SystemQ.FieldInt("HEAT_NUMBER"), 3);
    dmo.SystemQ.Close();
}

// What the run command does on a fresh machine: the default database and
// DBName.ini beside the program, made once, and the data module opens them.
void TstConnection::preparedDefaultDatabaseOpens()
{
    QTemporaryDir bin;
    // The script is found relative to the test data folder; the temporary folder stands in for the
    // program's folder.
    const QString script = QString(VELLORAN_TEST_DATA) + "/../../scripts/prepare-default-db.sh";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script gets the credential tool and the password from the environment; the password must
    // then appear in neither its output nor DBName.ini.
    env.insert("VELLORAN_CREDENTIAL_TOOL", VELLORAN_BIN_DIR "/velloran-credential");
    env.insert("VELLORAN_DB_PASSWORD", "Prepared-Pw-7");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(script, {bin.path()});
    QVERIFY(p.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(p.readAll());
    QVERIFY2(p.exitCode() == 0, qPrintable(output));
    QVERIFY(!output.contains("Prepared-Pw-7"));
    QVERIFY(QFile::exists(bin.filePath("Velloran.fdb")));
    const QString ini = QString::fromLatin1([&] {
        QFile f(bin.filePath("DBName.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    QVERIFY(ini.contains("Mode=LOCAL"));
    QVERIFY(!ini.contains("Prepared-Pw-7"));

    // The environment is pointed at the temporary folder as if the program ran from there, and the
    // passphrase is read again for it.
    InitEnvironmentFor(bin.filePath("Velloran"));
    Env::CredentialPassphrase = CredentialPassphraseSetting();
    {
        TDMO dmo;
        QVERIFY(dmo.Connected());
        QCOMPARE(dmo.MainDB.userName(), QString("SYSDBA"));
        QCOMPARE(dmo.MainDB.password(), QString("Prepared-Pw-7"));
        dmo.PrepareTables();
        // A fresh database has no racers and three rows in the dummy cars table.
        QCOMPARE(dmo.RacerCount, 0);
        QCOMPARE(dmo.DummyCarsTBL->RecordCount(), 3);
    }
    // A second run leaves both files alone.
    const QDateTime stamp = QFileInfo(bin.filePath("Velloran.fdb")).lastModified();
    p.start(script, {bin.path()});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QFileInfo(bin.filePath("Velloran.fdb")).lastModified(), stamp);
    {
        TDMO dmo;
        dmo.PrepareTables();
        QCOMPARE(dmo.DummyCarsTBL->RecordCount(), 3);
    }
    // Points the environment back at the shared folder for the tests that follow.
    InitEnvironmentFor(m_local->Dir() + "Velloran");
    Env::CredentialPassphrase = CredentialPassphraseSetting();
    QCOMPARE(m_prompter.errors, QStringList());
}

// Every way DBName.ini can fail to give a database: one message that names
// DBName.ini or the database, gives the client's own reason where there is
// one and says what to do; no file is changed or replaced.
void TstConnection::startupSaysWhy_data()
{
    QTest::addColumn<QByteArray>("ini"); // "<none>": no file; "<dir>": a folder of that name
    QTest::addColumn<bool>("needsServer");
    QTest::addColumn<QStringList>("told"); // every text must be in the message

    const QByteArray cred = TTestRaceDb::StoredCredential("SYSDBA", serverPassword()).toLatin1();
    const QByteArray wrong = TTestRaceDb::StoredCredential("SYSDBA", "Wr0ng-Secret").toLatin1();
    // Ends with "Name=" so each row appends its own file name; onServer does the same for the
    // server rows.
    const QByteArray local = "[Database]\nMode=LOCAL\nPassword=" + cred + "\nName=";
    const QByteArray onServer = "[Database]\nServer=127.0.0.1\nPath={dir}\nPassword=" + cred + "\nName=";
    const QString ini = "{dir}DBName.ini";

    QTest::newRow("DBName.ini missing")
        << QByteArray("<none>") << false << QStringList{"DBName.ini was not found", ini, "copy it back"};
    QTest::newRow("DBName.ini empty") << QByteArray() << false << QStringList{"DBName.ini is empty", ini};
    QTest::newRow("DBName.ini blank lines")
        << QByteArray("\n  \r\n\t\n") << false << QStringList{"DBName.ini is empty", ini};
    QTest::newRow("garbage text") << QByteArray("hello\nName=race.fdb\n[Debug]\nmode=True\n") << false
                                  << QStringList{"has no [Database] section", ini, "from a backup"};
    // Fixed bytes from a formula, so every run sees the same binary content after a valid section
    // header.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 131 + 7) % 256);
    QTest::newRow("binary garbage") << QByteArray("[Database]\n") + binary << false
                                    << QStringList{"has no [Database] section", ini};
    QTest::newRow("a folder") << QByteArray("<dir>") << false
                              << QStringList{"DBName.ini is a folder", ini, "Move that folder away"};
    QTest::newRow("unknown Mode") << QByteArray("[Database]\nMode=LOCL\nName=race.fdb\n") << false
                                  << QStringList{"Mode=LOCL, which Velloran does not know", ini,
                                                 "Set Mode to LOCAL"};
    QTest::newRow("no Mode, no Path") << QByteArray("[Database]\nName=race.fdb\n") << false
                                      << QStringList{"DBName.ini names no database", ini};
    QTest::newRow("relative Path") << QByteArray("[Database]\nServer=127.0.0.1\nPath=db\n") << false
                                   << QStringList{"Path (db) is not a full folder path", ini};
    QTest::newRow("ALIAS without Server") << QByteArray("[Database]\nMode=ALIAS\nAlias=race\n") << false
                                          << QStringList{"Mode=ALIAS but no Server", ini, "Add Server="};
    QTest::newRow("LOCAL file missing")
        << local + "missing.fdb\n"
        << false
        << QStringList{"the database file {dir}missing.fdb was not found", ini, "No such file or directory",
                       "restore it from a backup"};
    QTest::newRow("LOCAL file is no database")
        << local + "junk.fdb\n"
        << false
        << QStringList{"{dir}junk.fdb is not a race database", "not a valid database",
                       "restore the race database"};
    // Relies on the db folder that startupSaysWhy creates before each row.
    QTest::newRow("LOCAL file is a folder")
        << local + "db\n"
        << false << QStringList{"{dir}db is not a race database", "Is a directory"};
    QTest::newRow("server: wrong password")
        << "[Database]\nServer=127.0.0.1\nPath={dir}\nName=srv.fdb\nPassword=" + wrong << true
        << QStringList{"the database server refused the login to {dir}srv.fdb on the server 127.0.0.1", ini,
                       "Your user name and password are not defined", "velloran-credential"};
    QTest::newRow("server: unknown alias")
        << "[Database]\nMode=ALIAS\nServer=127.0.0.1\nAlias=velloran_none\nPassword=" + cred << true
        << QStringList{"the alias velloran_none is not known on the server 127.0.0.1", ini,
                       "No such file or directory", "databases.conf"};
    QTest::newRow("server: file missing")
        << onServer + "none.fdb\n"
        << true
        << QStringList{"the database file {dir}none.fdb was not found on the "
                       "server 127.0.0.1",
                       ini, "Correct Name"};
    // Port chosen when the rows are built; it was free and has no listener when the row runs.
    const QByteArray down = "127.0.0.1/" + QByteArray::number(closedPort());
    QTest::newRow("server down")
        << "[Database]\nServer=" + down + "\nPath={dir}\nName=srv.fdb\nPassword=" + cred << false
        << QStringList{"the database server " + QString::fromLatin1(down) + " does not answer", ini,
                       "Unable to complete network request", "Start the Firebird server"};
    QTest::newRow("server down, ALIAS")
        << "[Database]\nMode=ALIAS\nServer=" + down + "\nAlias=velloran_test\nPassword=" + cred << false
        << QStringList{"does not answer", ini, "Failed to establish a connection"};
}

void TstConnection::startupSaysWhy()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, needsServer);
    QFETCH(QStringList, told);
    if (needsServer && !m_server)
        QSKIP(qPrintable(m_serverSkip));
    // Each row begins with no DBName.ini, a db folder and a junk.fdb of 32 KiB of letters, which
    // is not a database.
    const QString dir = m_local->Dir();
    const QString iniFile = m_local->IniFile();
    QFile::remove(iniFile);
    QVERIFY(QDir(dir).mkpath("db"));
    {
        QFile junk(dir + "junk.fdb");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        for (int i = 0; i < 32; ++i)
            junk.write(QByteArray(1024, char('a' + i % 26)));
    }
    if (ini == "<dir>") {
        QVERIFY(QDir(dir).mkdir("DBName.ini"));
    } else if (ini != "<none>") {
        QFile f(iniFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(expand(QString::fromLatin1(ini)).toLatin1());
    }
    // Taken after the setup files exist, so the comparison at the end proves the open alone
    // changed nothing.
    const auto before = snapshot(dir);

    QString message;
    bool opened = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "probe");
        // Without an exception the message comes from LastFailure; when one is thrown its text
        // must match LastFailure exactly.
        try {
            OpenRaceDatabase(db, Env::DBIniFileName);
            message = RaceConnection::LastFailure();
        } catch (const TDatabaseError &e) {
            // LOCAL mode throws it for the standard error box.
            message = e.Text();
            QCOMPARE(message, RaceConnection::LastFailure());
        }
        // Read before close, as in modes, so the result reflects the open itself.
        opened = db.isOpen();
        db.close();
    }
    QSqlDatabase::removeDatabase("probe");
    const auto after = snapshot(dir);
    // The row's files are removed before any check, so a failing row does not leave them for the
    // next one.
    QDir(dir).rmdir("DBName.ini");
    QFile::remove(dir + "junk.fdb");

    QVERIFY(!opened);
    QVERIFY2(message.startsWith("The race database is not connected: "), qPrintable(message));
    for (const QString &part : told)
        QVERIFY2(message.contains(expand(part)),
                 qPrintable(QString("'%1' not in:\n%2").arg(expand(part), message)));
    // Neither the wrong nor the real password may appear in the message.
    QVERIFY2(!message.contains("Wr0ng-Secret") && !message.contains(serverPassword()), qPrintable(message));
    // Opening showed nothing itself: the main window shows the one message.
    QCOMPARE(m_prompter.messages, QStringList());
    QCOMPARE(m_prompter.errors, QStringList());
    QCOMPARE(after, before);
}

QTEST_MAIN(TstConnection)
#include "tst_connection.moc"
