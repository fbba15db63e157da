/*
 * Builds disposable race databases for tests. isql-fb turns the schema into one template database
 * per process. Each TTestRaceDb copies that template into its own temporary folder, writes a
 * LOCAL-mode DBName.ini there and points the environment at the folder. It can then open a TDMO
 * that becomes the global DMO. Test rows are written through a separately named Qt SQL connection
 * (Side), and Contents turns whole tables into text lines for comparison.
 */
#include "testracedb.h"

#include "environment.h"
#include "inifile.h"
#include "tcsencrypt.h"
#include "tdmo.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

namespace {
// Gives each instance its own side connection name; it is atomic so that instances built at the
// same time on different threads cannot get the same number.
std::atomic<int> sideCounter{0};

// One empty database per process, copied for every test case: much faster
// than running the set-up tool each time, and just as fresh.
QString templateDatabase(QString *error)
{
    static QTemporaryDir dir;
    static QString made;
    static QString failure;
    // Only the first call tries to build the template. After a failure, failure is non-empty, so
    // later calls return the same error at once without running isql-fb again.
    if (made.isEmpty() && failure.isEmpty()) {
        const QString file = dir.filePath("template.fdb");
        if (TTestRaceDb::CreateDatabase(file, &failure))
            made = file;
    }
    if (error)
        *error = failure;
    return made;
}
}

bool TTestRaceDb::CreateDatabase(const QString &fileName, QString *error)
{
    QFile schema(QStringLiteral(VELLORAN_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "Cannot read " + schema.fileName();
        return false;
    }
    QString path = fileName;
    // Doubling single quotes keeps a path such as /tmp/o'k/x.fdb a valid SQL string literal.
    path.replace('\'', "''");
    const QByteArray script = "CREATE DATABASE '" + path.toUtf8()
                              + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" + schema.readAll();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // The script is fed on standard input. -bail stops isql at the first failing statement, so a
    // broken schema gives a non-zero exit code.
    isql.start("isql-fb", {"-q", "-bail", "-user", "SYSDBA"});
    if (!isql.waitForStarted(10000)) {
        if (error)
            *error = "Cannot run isql-fb: " + isql.errorString();
        return false;
    }
    isql.write(script);
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(isql.readAll());
    // The result of waitForFinished is not checked separately. The exit status, the exit code and
    // the presence of the file decide success.
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 || !QFile::exists(fileName)) {
        if (error)
            *error = "isql-fb failed: " + output;
        return false;
    }
    return true;
}

TTestRaceDb::TTestRaceDb(bool openDataModule) : m_dir(std::make_unique<QTemporaryDir>())
{
    // The name is set before any early return, so the destructor can always look the connection up
    // by it.
    m_sideName = QString("TTestRaceDbSide#%1").arg(++sideCounter);
    const QString source = templateDatabase(&m_error);
    // On this path m_valid stays false, and m_error keeps whatever templateDatabase reported.
    if (source.isEmpty() || !m_dir->isValid())
        return;
    if (!QFile::copy(source, DatabaseFile())) {
        m_error = "Cannot copy the template database";
        return;
    }
    QFile::setPermissions(DatabaseFile(), QFile::ReadOwner | QFile::WriteOwner);
    InitEnvironmentFor(Dir() + "Velloran");
    Env::CredentialPassphrase = CredentialPassphraseSetting();
    // Password holds the encrypted form made under the passphrase that was just copied into Env.
    WriteIni({{"Mode", "LOCAL"}, {"Name", "race.fdb"}, {"Password", StoredCredential("SYSDBA", "masterkey")}});
    m_valid = true;
    if (openDataModule)
        OpenDataModule();
}

TTestRaceDb::~TTestRaceDb()
{
    CloseDataModule();
    if (QSqlDatabase::contains(m_sideName)) {
        // Passing false fetches the connection without opening it just to close it again.
        QSqlDatabase::database(m_sideName, false).close();
        QSqlDatabase::removeDatabase(m_sideName);
    }
}

QString TTestRaceDb::Dir() const
{
    return m_dir->path() + '/';
}

QString TTestRaceDb::DatabaseFile() const
{
    return Dir() + "race.fdb";
}

QString TTestRaceDb::IniFile() const
{
    return Dir() + "DBName.ini";
}

TDMO *TTestRaceDb::OpenDataModule()
{
    // The previous module is destroyed before the new one is constructed, so two data modules
    // never exist at once for this folder.
    CloseDataModule();
    m_dmo = std::make_unique<TDMO>();
    DMO = m_dmo.get();
    return m_dmo.get();
}

void TTestRaceDb::CloseDataModule()
{
    m_dmo.reset();
}

void TTestRaceDb::WriteIni(const QVariantMap &databaseKeys) const
{
    QFile::remove(IniFile());
    TIniFile ini(IniFile());
    for (auto it = databaseKeys.begin(); it != databaseKeys.end(); ++it)
        ini.WriteString("Database", it.key(), it.value().toString());
    ini.UpdateFile();
}

QString TTestRaceDb::StoredCredential(const QString &user, const QString &password)
{
    TcsEncrypt cipher(CredentialPassphraseSetting());
    return cipher.EncryptString(user + ":::" + password);
}

QSqlDatabase TTestRaceDb::Side()
{
    // The connection is registered on first use only; later calls reuse it under the same name.
    if (!QSqlDatabase::contains(m_sideName)) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", m_sideName);
        db.setDatabaseName(DatabaseFile());
        db.setUserName("SYSDBA");
    }
    QSqlDatabase db = QSqlDatabase::database(m_sideName, false);
    // A failed open is only logged. The closed handle is still returned, so the caller's queries
    // then fail and warn.
    if (!db.isOpen() && !db.open())
        qWarning("Side connection: %s", qPrintable(db.lastError().text()));
    return db;
}

QVariant TTestRaceDb::Scalar(const QString &sql)
{
    QSqlQuery q(Side());
    // An empty result set also gives a warning and an invalid QVariant, which makes nextKey yield
    // 0.
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return QVariant();
    }
    return q.value(0);
}

int TTestRaceDb::nextKey()
{
    // GEN_ID with step 1 advances NEW_RID and returns the new value. DID and HID both take their
    // keys from this one sequence.
    return Scalar("SELECT GEN_ID(NEW_RID, 1) FROM RDB$DATABASE").toInt();
}

int TTestRaceDb::AddRacer(const QString &carId, const QString &last, const QString &first, bool active,
                          int driverId, const QString &dummyCar)
{
    // The key is drawn before the insert, so it is returned even when the insert fails, which only
    // warns.
    const int did = nextKey();
    QSqlQuery q(Side());
    q.prepare("INSERT INTO DRIVERS (DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, SCORE, SWEET16, "
              "ELITE8, FINAL4, DUMMY_CAR) VALUES (?, ?, ?, ?, ?, ?, 0, 'F', 'F', 'F', ?)");
    q.addBindValue(did);
    q.addBindValue(driverId);
    q.addBindValue(carId);
    q.addBindValue(last);
    q.addBindValue(first);
    q.addBindValue(active ? "T" : "F");
    q.addBindValue(dummyCar);
    if (!q.exec())
        qWarning("AddRacer: %s", qPrintable(q.lastError().text()));
    return did;
}

void TTestRaceDb::AddRacers(int count, bool active, int first)
{
    // For example, count 3 with first 1 adds cars 1, 2 and 3.
    for (int car = first; car < first + count; ++car)
        AddRacer(QString::number(car), QString("Last%1").arg(car), QString("First%1").arg(car), active);
}

void TTestRaceDb::AddSeededRace(int racers)
{
    // Each AddRacer and AddHeat call goes through Side(), which returns this same named
    // connection, so every insert falls inside the one transaction.
    Side().transaction();
    for (int i = 0; i < racers; ++i)
        AddRacer(QString::number(100 + i), QString("Last%1").arg(i), QString("First%1").arg(i), true, i);
    for (int r = 0; r < 4; ++r)
        for (int h = 0; h < racers / 4; ++h)
            for (int l = 0; l < 4; ++l)
                AddHeat(racers, r, h, l, (4 * h + l + r) % racers);
    Side().commit();
}

void TTestRaceDb::AddHeat(int racers, int round, int heat, int lane, int driverId, const QVariant &finish)
{
    const int hid = nextKey();
    QSqlQuery q(Side());
    q.prepare("INSERT INTO HEATS (HID, ROUND, HEAT_NUMBER, LANE_NUMBER, FINISH, RACERS, DRIVER_ID) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The values are bound in the order of the column list. A null QVariant finish is stored as
    // NULL.
    for (const QVariant &v : {QVariant(hid), QVariant(round), QVariant(heat), QVariant(lane), finish,
                              QVariant(racers), QVariant(driverId)})
        q.addBindValue(v);
    if (!q.exec())
        qWarning("AddHeat: %s", qPrintable(q.lastError().text()));
}

QStringList TTestRaceDb::Contents(QSqlDatabase db)
{
    QStringList out;
    // The last query reads the generator with step 0, so dumping does not advance it.
    for (const char *sql : {"SELECT * FROM DRIVERS ORDER BY DID", "SELECT * FROM HEATS ORDER BY HID",
                            "SELECT * FROM SYSTEM ORDER BY SID", "SELECT * FROM CS_DUMMY ORDER BY DID",
                            "SELECT * FROM SCHEMA_VERSION", "SELECT GEN_ID(NEW_RID, 0) FROM RDB$DATABASE"}) {
        QSqlQuery q(db);
        // A failing query is recorded as a line rather than stopping the dump, so a missing table
        // shows up as a difference between two lists.
        if (!q.exec(QLatin1String(sql))) {
            out << QString("%1 failed: %2").arg(QLatin1String(sql), q.lastError().text());
            continue;
        }
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.isNull(i) ? QString("<null>") : q.value(i).toString());
            out << row.join('|');
        }
    }
    return out;
}
