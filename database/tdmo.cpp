/*
 * Implements the data module: two Firebird connections per instance (main and system), the named
 * statements and live tables over them, the schema upgrade, and the race operations built on them,
 * such as numbering and importing drivers, writing heat lanes and reading round status. The
 * constructor sets up every statement and table, then tries to connect; OpenDatabase opens the
 * main connection, copies its settings to the system connection and upgrades the schema.
 * Multi-statement writes run under TAllOrNothing on ImmediateTR, and a rollback there reloads the
 * open tables.
 */
#include "tdmo.h"

#include "applog.h"
#include "environment.h"
#include "messages.h"
#include "raceconnection.h"
#include "tallornothing.h"
#include "tstringgrid.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>
#include <limits>
#include <stdexcept>

// Points at the first data module made and is cleared when that one is destroyed; later instances
// leave it alone.
TDMO *DMO = nullptr;

namespace {
// Numbers the instances so each gets connection names of its own, since QSqlDatabase keeps
// connections in one process-wide registry by name.
std::atomic<int> instanceCounter{0};

// Each entry is the ORDER BY list TcsTable uses when that index name is chosen.
const QMap<QString, QString> DriverIndexes = {
    // DID breaks ties so equal keys keep the order they were entered in.
    {"DRIVERS_DRIVER_ID", "DRIVER_ID, DID"},
    {"DRIVERS_CAR_ID", "CAR_ID, DID"},
    {"DRIVERS_LAST_NAME", "NAME_LAST, DID"},
    {"DRIVERS_IS_ACTIVE", "IS_ACTIVE ASC, DID"},
    {"DRIVERS_IS_ACTIVE_DESC", "IS_ACTIVE DESC, DID"},
    {"DRIVERS_DUMMY_CAR", "DUMMY_CAR, DID"},
    {"DRIVERS_SCORE", "SCORE ASC, DID"},
};
const QMap<QString, QString> DummyIndexes = {
    {"CS_DUMMY_CAR_ID", "CAR_ID, DID"},
};

}

TDMO::TDMO(QObject *parent) : QObject(parent)
{
    setObjectName("DMO");
    if (!DMO)
        DMO = this;
    const int n = ++instanceCounter;
    m_mainName = QString("VelloranMainDB#%1").arg(n);
    m_systemName = QString("VelloranSystemDB#%1").arg(n);
    // Both connections use Qt's InterBase/Firebird driver; they are only registered here, not
    // opened.
    MainDB = QSqlDatabase::addDatabase("QIBASE", m_mainName);
    SystemDB = QSqlDatabase::addDatabase("QIBASE", m_systemName);
    ImmediateTR.SetConnectionName(m_mainName);
    SystemTR.SetConnectionName(m_systemName);
    // Only the main connection's transaction reloads the tables; SystemTR gets no AfterEnd.
    ImmediateTR.AfterEnd = [this](bool rolledBack) { reloadTablesAfter(rolledBack); };

    const QString &m = m_mainName;
    HeatsQ.Setup(m,
                 "SELECT HEATS.HID, HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER, HEATS.FINISH, HEATS.RACERS, "
                 "HEATS.DRIVER_ID FROM HEATS Where HEATS.RACERS = :racers and HEATS.DRIVER_ID = :driver_id and "
                 "HEATS.ROUND = :round and HEATS.HEAT_NUMBER = :heat_number",
                 "HEATS", "HID");
    HeatLaneQ.Setup(m, "SELECT ROUND, HEAT_NUMBER, LANE_NUMBER, FINISH FROM HEATS WHERE RACERS = :racers AND "
                       "ROUND = :round AND DRIVER_ID = :driver_id");
    OponentsQ.Setup(m, "SELECT DRIVER_ID, LANE_NUMBER, FINISH, HEAT_NUMBER, ROUND FROM HEATS WHERE RACERS = "
                       ":racers AND ROUND = :round AND HEAT_NUMBER = :heat_number");
    // The name statements read a missing name part (NULL, as older imports
    // stored it) as empty text: NULL would blank the whole joined name.
    HeatLineupQ.Setup(
        m, "SELECT HEATS.HID, HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER, HEATS.DRIVER_ID, "
           "(COALESCE(DRIVERS.NAME_FIRST, '') || ' ' || COALESCE(DRIVERS.NAME_LAST, '')) as "
           "DRIVERNAME, DRIVERS.CAR_ID, HEATS.FINISH FROM HEATS JOIN DRIVERS on DRIVERS.DRIVER_ID = "
           "HEATS.DRIVER_ID WHERE RACERS = :racers AND ROUND = :round Order by "
           "HEAT_NUMBER,LANE_NUMBER");
    DeleteRoundQ.Setup(m, "DELETE FROM HEATS WHERE HEATS.RACERS = :racers and Round >= :round");
    SystemQ.Setup(m_systemName, "SELECT SID, ROUND_NUMBER, HEAT_NUMBER, CS_STATUS, RACERS FROM SYSTEM");
    HeatStatusQ.Setup(m_systemName,
                      "SELECT SID, ROUND_NUMBER, HEAT_NUMBER, CS_STATUS, RACERS FROM SYSTEM Where SID = 1", "SYSTEM",
                      "SID");
    // DRIVER_ID qualified: Firebird rejects the ambiguous name (equal by the join).
    ChampQ.Setup(m,
                 "SELECT DRIVERS.DRIVER_ID, CAR_ID, (COALESCE(Name_First, '') || ' ' || "
                 "COALESCE(Name_Last, '')) as Driver_Name, NAME_FIRST, NAME_LAST FROM SYSTEM JOIN HEATS on "
                 "HEATS.ROUND = 6 JOIN DRIVERS ON "
                 "DRIVERS.DRIVER_ID = HEATS.DRIVER_ID WHERE HEATS.FINISH = 1 AND HEATS.RACERS = :racers");
    Sweet16Q.Setup(m,
                   "SELECT CAR_ID, DRIVER_ID, (COALESCE(NAME_FIRST, '') || ' ' || COALESCE(NAME_LAST, '')) "
                   "AS DRIVER_NAME, NAME_LAST FROM DRIVERS Where SWEET16 = 'T' Order by Name_Last");
    Elite8Q.Setup(m, "SELECT CAR_ID, DRIVER_ID, (COALESCE(NAME_FIRST, '') || ' ' || COALESCE(NAME_LAST, '')) "
                     "AS DRIVER_NAME, NAME_LAST FROM DRIVERS Where Elite8 = 'T' Order by Name_Last");
    Final4Q.Setup(m, "SELECT CAR_ID, DRIVER_ID, (COALESCE(NAME_FIRST, '') || ' ' || COALESCE(NAME_LAST, '')) "
                     "AS DRIVER_NAME, NAME_LAST FROM DRIVERS Where Final4 = 'T' Order by Name_Last");
    ActiveDriversQ.Setup(m, "SELECT Count(DID) as csValue FROM DRIVERS Where IS_ACTIVE = 'T'");
    DriverIDClearQ.Setup(m, "UPDATE DRIVERS Set DRIVER_ID = -1");
    ClearFinishQ.Setup(m, "UPDATE HEATS Set Finish = null");
    // DriverTBL shows active drivers only, through the fixed IS_ACTIVE filter switched on here.
    DriverTBL = new TcsTable("DRIVERS", DriverIndexes, MainDB, this);
    DriverTBL->Transaction = &ImmediateTR;
    DriverTBL->SetFilterText("IS_ACTIVE='T'");
    DriverTBL->SetFiltered(true);
    DriverTBL->BeforePost = [this](QSqlRecord &rec) {
        const int i = rec.indexOf("DID");
        // A DID that is NULL, zero or negative gets a fresh key; setGenerated makes the driver
        // include the column in the INSERT.
        if (i >= 0 && (rec.isNull(i) || rec.value(i).toLongLong() <= 0)) {
            rec.setValue(i, NewRecordKey());
            rec.setGenerated(i, true);
        }
    };
    ClearDummyCarQ.Setup(m, "delete From DRIVERS where DUMMY_CAR = 'T'");
    DummyCarsTBL = new TcsTable("CS_DUMMY", DummyIndexes, MainDB, this);
    DummyCarsTBL->Transaction = &ImmediateTR;
    DriverQ.Setup(m, "SELECT DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, SCORE, SWEET16, ELITE8, "
                     "FINAL4, DUMMY_CAR FROM DRIVERS Where DRIVER_ID = :DriverID");
    DNAQ.Setup(m,
               "SELECT HID, ROUND, HEAT_NUMBER, LANE_NUMBER, FINISH, RACERS, DRIVER_ID FROM HEATS Where RACERS = "
               ":racers Order By ROUND,HEAT_NUMBER,LANE_NUMBER",
               "HEATS", "HID");
    TopDogQ.Setup(m, "SELECT HEATS.HID, HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER, HEATS.FINISH, "
                     "HEATS.RACERS, HEATS.DRIVER_ID FROM HEATS Where HEATS.RACERS = :racers Order by "
                     "ROUND,HEAT_NUMBER,LANE_NUMBER");
    RoundStatusQ.Setup(m, "SELECT distinct ROUND FROM HEATS Where RACERS = :racers and Finish > 0");
    AllDriversQ.Setup(m, "SELECT DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, SCORE, SWEET16, ELITE8, "
                         "FINAL4, DUMMY_CAR FROM DRIVERS Order By Name_Last, Name_First");
    DeleteDriversQ.Setup(m, "Delete from Drivers");
    HeatQ.Setup(
        m,
        "SELECT HEATS.HID, HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER, HEATS.FINISH, HEATS.RACERS, "
        "HEATS.DRIVER_ID, DRIVERS.CAR_ID, (COALESCE(DRIVERS.NAME_FIRST, '') || ' ' || "
        "COALESCE(DRIVERS.NAME_LAST, '')) AS NAME FROM HEATS JOIN DRIVERS on HEATS.DRIVER_ID = "
        "DRIVERS.DRIVER_ID Where HEATS.RACERS = :racers and "
        "HEATS.ROUND = :round and HEATS.HEAT_NUMBER = :heat_number Order By HEATS.LANE_NUMBER",
        "HEATS", "HID");

    // The creation handler: a failure here is shown the way the application
    // shows any unhandled error, and start-up goes on unconnected.
    try {
        OpenDatabase();
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

TDMO::~TDMO()
{
    // Tables hold statements on the connection: they go first.
    delete DriverTBL;
    DriverTBL = nullptr;
    delete DummyCarsTBL;
    DummyCarsTBL = nullptr;
    // The tables are already gone, so the AfterEnd reload after this rollback skips them; a failed
    // rollback is ignored because the connections close next.
    try {
        ImmediateTR.Rollback();
        SystemTR.Rollback();
    } catch (const std::exception &) {
        // closing anyway
    }
    MainDB.close();
    SystemDB.close();
    // The handles are released before removeDatabase, which Qt requires of a connection that is no
    // longer in use.
    MainDB = QSqlDatabase();
    SystemDB = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_mainName);
    QSqlDatabase::removeDatabase(m_systemName);
    if (DMO == this)
        DMO = nullptr;
}

void TDMO::OpenDatabase()
{
    checkThread();
    // Reopening abandons any open transaction by rollback, so nothing pending carries over to the
    // new connection.
    if (ImmediateTR.InTransaction())
        ImmediateTR.Rollback();
    if (SystemTR.InTransaction())
        SystemTR.Rollback();
    SystemDB.close();
    // Stays zero if the main connection fails to open, because UpgradeSchema then never runs.
    DatabaseVersion = 0;
    OpenRaceDatabase(MainDB, Env::DBIniFileName);
    openSystemConnection();
    if (MainDB.isOpen())
        UpgradeSchema();
}

namespace {
bool hasRelation(QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    // A failed query counts as absent; the names passed are the upper-case forms Firebird keeps in
    // its catalogue.
    q.prepare("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :name");
    q.bindValue(":name", name);
    return q.exec() && q.next();
}

bool hasField(QSqlDatabase &db, const QString &relation, const QString &field)
{
    QSqlQuery q(db);
    q.prepare("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :relation AND "
              "RDB$FIELD_NAME = :field");
    q.bindValue(":relation", relation);
    q.bindValue(":field", field);
    return q.exec() && q.next();
}

void execOrThrow(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw TDatabaseError(q.lastError());
}
}

bool TDMO::UpgradeSchema()
{
    checkThread();
    DatabaseVersion = 0;
    // The steps rely on each statement committing on its own, which an open explicit transaction
    // would prevent.
    if (!MainDB.isOpen() || ImmediateTR.InTransaction())
        return false;
    try {
        if (!hasRelation(MainDB, "SCHEMA_VERSION")) {
            // DDL commits before the table can be filled.
            execOrThrow(MainDB, "CREATE TABLE SCHEMA_VERSION (VERSION INTEGER NOT NULL)");
            execOrThrow(MainDB, "INSERT INTO SCHEMA_VERSION (VERSION) VALUES (1)");
        }
        QSqlQuery version(MainDB);
        if (!version.exec("SELECT MAX(VERSION) FROM SCHEMA_VERSION"))
            throw TDatabaseError(version.lastError());
        // An empty table or a NULL maximum counts as version 1.
        DatabaseVersion = version.next() && !version.value(0).isNull() ? version.value(0).toInt() : 1;
        version.finish();
        // Each step checks the catalogue before altering, then records its version, so a run after
        // a half-finished step completes it without repeating the ALTER.
        if (DatabaseVersion < 2) {
            // A database closed halfway through this step may already hold the column.
            if (!hasField(MainDB, "HEATS", "FINISH_TIME"))
                execOrThrow(MainDB, "ALTER TABLE HEATS ADD FINISH_TIME DOUBLE PRECISION");
            execOrThrow(MainDB, "UPDATE SCHEMA_VERSION SET VERSION = 2");
            DatabaseVersion = 2;
        }
        if (DatabaseVersion < 3) {
            if (!hasField(MainDB, "DRIVERS", "ABSENT"))
                execOrThrow(MainDB, "ALTER TABLE DRIVERS ADD ABSENT VARCHAR(1) CHARACTER SET UTF8");
            execOrThrow(MainDB, "UPDATE SCHEMA_VERSION SET VERSION = 3");
            DatabaseVersion = 3;
        }
        return true;
    } catch (const std::exception &e) {
        AddLogLine(QString("The race database could not be brought up to version %1: %2")
                       .arg(SchemaVersion)
                       .arg(QString::fromStdString(e.what())),
                   512000);
        // When the failure came before the version was read, it is inferred from the columns
        // present: ABSENT means 3, FINISH_TIME alone means 2, neither means 1. A failure after
        // that keeps the last version reached.
        if (DatabaseVersion == 0 && hasField(MainDB, "DRIVERS", "ABSENT"))
            DatabaseVersion = 3;
        else if (DatabaseVersion == 0 && hasField(MainDB, "HEATS", "FINISH_TIME"))
            DatabaseVersion = 2;
        else if (DatabaseVersion == 0)
            DatabaseVersion = 1;
        return false;
    }
}

void TDMO::openSystemConnection()
{
    SystemDB.close();
    if (!MainDB.isOpen())
        return;
    // The system connection takes every setting of the main one, so it reaches the same database
    // with the same credentials.
    SystemDB.setHostName(MainDB.hostName());
    SystemDB.setPort(MainDB.port());
    SystemDB.setDatabaseName(MainDB.databaseName());
    SystemDB.setUserName(MainDB.userName());
    SystemDB.setPassword(MainDB.password());
    SystemDB.setConnectOptions(MainDB.connectOptions());
    // A failed system open leaves MainDB open and throws, so OpenDatabase skips UpgradeSchema.
    if (!SystemDB.open()) {
        const QSqlError error = SystemDB.lastError();
        SystemDB.close();
        throw TDatabaseError(error);
    }
}

void TDMO::reloadTablesAfter(bool rolledBack)
{
    // After a rollback the tables would still show undone rows.
    if (!rolledBack)
        return;
    // Tables that are closed or not created are skipped.
    for (TcsTable *t : {DriverTBL, DummyCarsTBL}) {
        if (t && t->Active())
            t->Refresh();
    }
}

void TDMO::checkThread() const
{
    // Qt connections may only be used from the thread that created them, so the entry points that
    // touch a connection call this first.
    if (QThread::currentThread() != thread())
        throw std::logic_error("The data module is used only by the thread that created it");
}

int TDMO::NewRecordKey()
{
    checkThread();
    if (!MainDB.isOpen())
        throw TDatabaseError(QString("The race database is not connected"));
    QSqlQuery q(MainDB);
    q.setForwardOnly(true);
    // Each call advances the NEW_RID generator by one on the server, so keys stay unique across
    // connections and are not handed out again after a rollback.
    if (!q.exec("SELECT GEN_ID(NEW_RID, 1) FROM RDB$DATABASE") || !q.next())
        throw TDatabaseError(q.lastError());
    const qint64 value = q.value(0).toLongLong();
    // The generator is 64-bit but callers use int, so a value outside the 32-bit range throws
    // instead of wrapping.
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        throw std::range_error("Range check error");
    return int(value);
}

int TDMO::CountActiveRacers()
{
    checkThread();
    ActiveDriversQ.Open();
    // A COUNT query returns exactly one row, so no Eof check is needed.
    const int count = ActiveDriversQ.FieldInt("csValue");
    ActiveDriversQ.Close();
    return count;
}

void TDMO::RefreshRacerCount()
{
    RacerCount = CountActiveRacers();
}

void TDMO::PrepareTables()
{
    checkThread();
    if (MainDB.isOpen()) {
        DriverTBL->Open();
        DummyCarsTBL->SetIndexName("CS_DUMMY_CAR_ID");
        DummyCarsTBL->Open();
        const int count = DummyCarsTBL->RecordCount();
        // Tops the dummy-car templates up to three. Example: with one template stored, n runs 2
        // and 3, adding CAR_ID 992 and 993 with first names "2" and "3"; each row is posted on its
        // own.
        for (int n = count + 1; n <= 3; ++n) {
            const int row = DummyCarsTBL->Append();
            // The key is set here because CS_DUMMY has no BeforePost rule.
            DummyCarsTBL->SetFieldValue(row, "DID", NewRecordKey());
            DummyCarsTBL->SetFieldValue(row, "DRIVER_ID", 0);
            DummyCarsTBL->SetFieldValue(row, "CAR_ID", QString::number(990 + n));
            DummyCarsTBL->SetFieldValue(row, "NAME_LAST", QStringLiteral("Dummy"));
            DummyCarsTBL->SetFieldValue(row, "NAME_FIRST", QString::number(n));
            DummyCarsTBL->Post();
        }
    }
    // Runs even without a connection: the round cache is cleared, and the racer count query then
    // throws when not connected.
    ResetRoundStatus();
    RefreshRacerCount();
}

void TDMO::AssignDriverIds()
{
    checkThread();
    TAllOrNothing step(ImmediateTR, MainDB);
    // Pending grid edits are stored first, inside the same step, so the numbering sees them.
    if (DriverTBL->Active() && DriverTBL->isDirty())
        DriverTBL->Post();

    // Each row is written once, and only when its number changes: a second
    // update of a row in the same transaction costs ten times the first, and
    // a statement per racer costs a round trip each. The result is that of
    // DriverIDClearQ followed by numbering the active rows in index order.
    // (Run unprepared: Qt would take the block's variables for parameters.)
    QSqlQuery number(MainDB);
    // Inactive drivers are set to -1 unless they already hold it, so rows that are already right
    // are not written.
    if (!number.exec(
            "UPDATE DRIVERS SET DRIVER_ID = -1 WHERE IS_ACTIVE IS DISTINCT FROM 'T' AND DRIVER_ID IS "
            "DISTINCT FROM -1"))
        throw TDatabaseError(number.lastError());
    number.finish();
    // K starts at 0, so the active racers get DRIVER_ID 0, 1, 2 and on in DRIVERS_IS_ACTIVE order.
    if (!number.exec("EXECUTE BLOCK AS DECLARE K INTEGER = 0; BEGIN FOR SELECT DRIVER_ID FROM DRIVERS WHERE "
                     "IS_ACTIVE = 'T' ORDER BY " +
                     DriverIndexes.value("DRIVERS_IS_ACTIVE") +
                     " AS CURSOR C DO BEGIN IF (C.DRIVER_ID IS DISTINCT FROM K) THEN UPDATE DRIVERS SET "
                     "DRIVER_ID = :K WHERE CURRENT OF C; K = K + 1; END END"))
        throw TDatabaseError(number.lastError());
    number.finish();
    // k is the active count, which is also the next free DRIVER_ID after the numbering.
    if (!number.exec("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T'") || !number.next())
        throw TDatabaseError(number.lastError());
    int k = number.value(0).toInt();
    number.finish();

    // Fills the field up to a multiple of four with dummy cars. Example: 13 active racers give r =
    // 1, so three cars are added with DRIVER_ID 13, 14 and 15.
    const int r = k % 4;
    if (r > 0) {
        if (!DummyCarsTBL->Active()) {
            DummyCarsTBL->SetIndexName("CS_DUMMY_CAR_ID");
            DummyCarsTBL->Open();
        }
        const int templates = DummyCarsTBL->RecordCount();
        QSqlQuery insert(MainDB);
        if (!insert.prepare(
                "INSERT INTO DRIVERS (DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, "
                "DUMMY_CAR, SCORE, SWEET16, ELITE8, FINAL4) VALUES (?, ?, ?, ?, ?, 'T', 'T', 0, 'F', "
                "'F', 'F')"))
            throw TDatabaseError(insert.lastError());
        int t = 0;
        for (int i = 0; i < 4 - r; ++i) {
            // With no template at all the car gets empty texts, as reading an
            // empty table gives.
            const auto from = [&](const char *field) {
                return templates > 0 ? DummyCarsTBL->FieldValue(t, field) : QVariant();
            };
            insert.bindValue(0, NewRecordKey());
            insert.bindValue(1, k++);
            insert.bindValue(2, from("CAR_ID"));
            insert.bindValue(3, from("NAME_LAST"));
            insert.bindValue(4, from("NAME_FIRST"));
            if (!insert.exec())
                throw TDatabaseError(insert.lastError());
            // Templates are used in order and the last one repeats: with two templates the third
            // car copies the second.
            if (t + 1 < templates)
                ++t;
        }
    }
    step.Done();
    // The table is closed after the step so its next open reads the new numbering; SetIndexName on
    // a closed table only records the index.
    DriverTBL->Close();
    DriverTBL->SetIndexName("DRIVERS_IS_ACTIVE");
}

bool TDMO::ImportDrivers(const QList<TDriverImportRow> &rows, bool replace,
                         const std::function<bool(int)> &progress)
{
    checkThread();
    // Firebird counts characters (code points), not UTF-16 units.
    const auto tooLong = [](const QString &text, int size) {
        return QStringView(text).toUcs4().size() > size;
    };
    // Every row is checked before any write, so one row that is too long rejects the whole import
    // with nothing deleted or inserted.
    for (const TDriverImportRow &row : rows) {
        const char *what = tooLong(row.CarId, CarIdLength)      ? "car id"
                           : tooLong(row.NameLast, NameLength)  ? "last name"
                           : tooLong(row.NameFirst, NameLength) ? "first name"
                                                                : nullptr;
        if (what)
            throw std::invalid_argument(QString("Line %1: the %2 is longer than %3 characters")
                                            .arg(row.Line)
                                            .arg(QLatin1String(what))
                                            .arg(what[0] == 'c' ? CarIdLength : NameLength)
                                            .toStdString());
    }
    // An empty list that replaces nothing needs no transaction; an empty replace still deletes
    // every driver.
    if (rows.isEmpty() && !replace)
        return true;

    TAllOrNothing step(ImmediateTR, MainDB);
    if (replace)
        DeleteDriversQ.ExecSQL();
    // The key comes from NEW_RID inside the statement (one round trip a row);
    // past the 32-bit range the column refuses it with the row's line.
    QSqlQuery insert(MainDB);
    // DRIVER_ID starts at -1, so imported drivers stay unnumbered until AssignDriverIds runs.
    if (!insert.prepare("INSERT INTO DRIVERS (DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, DUMMY_CAR, "
                        "SCORE, SWEET16, ELITE8, FINAL4) VALUES (GEN_ID(NEW_RID, 1), -1, ?, ?, ?, 'T', 'F', NULL, "
                        "'F', 'F', 'F')"))
        throw TDatabaseError(insert.lastError());
    // A missing part of a name is stored as empty text, as the editor does:
    // NULL would blank the whole joined name.
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Progress is reported at rows 0, 250, 500 and so on, then once more with the full count;
        // false from it returns false without reaching step.Done().
        if (progress && i % 250 == 0 && !progress(int(i)))
            return false;
        const TDriverImportRow &row = rows[i];
        insert.bindValue(0, text(row.CarId));
        insert.bindValue(1, text(row.NameLast));
        insert.bindValue(2, text(row.NameFirst));
        if (!insert.exec())
            throw TDatabaseError(
                QString("Line %1: %2").arg(row.Line).arg(TDatabaseError::Describe(insert.lastError())));
    }
    if (progress && !progress(int(rows.size())))
        return false;
    step.Done();
    return true;
}

void TDMO::DeleteDummyRacers()
{
    checkThread();
    // Removes the dummy rows added to DRIVERS; the templates in CS_DUMMY stay.
    ClearDummyCarQ.ExecSQL();
    DriverTBL->Refresh();
}

void TDMO::DeleteAllDrivers()
{
    checkThread();
    // Deletes every driver, dummy cars included, then reselects the grid table.
    DeleteDriversQ.ExecSQL();
    DriverTBL->Refresh();
}

void TDMO::FillDriverGrid(TStringGrid &grid)
{
    checkThread();
    AllDriversQ.Open();
    if (grid.ColCount() < 3)
        grid.SetColCount(3);
    // Row 0 holds the headings, so the grid has one row more than there are drivers.
    grid.SetRowCount(AllDriversQ.RecordCount() + 1);
    grid.SetCell(0, 0, "Car ID");
    grid.SetCell(1, 0, "Last Name");
    grid.SetCell(2, 0, "First Name");
    for (int row = 1; !AllDriversQ.Eof(); AllDriversQ.Next(), ++row) {
        grid.SetCell(0, row, AllDriversQ.FieldText("CAR_ID"));
        grid.SetCell(1, row, AllDriversQ.FieldText("NAME_LAST"));
        grid.SetCell(2, row, AllDriversQ.FieldText("NAME_FIRST"));
    }
    AllDriversQ.Close();
}

void TDMO::writeLane(int raceSize, int round, int heat, int lane, int finish, int driverIndex)
{
    checkThread();
    // HeatsQ is shared by all the lane writers; closing it first drops any result left by an
    // earlier call.
    HeatsQ.Close();
    HeatsQ.SetParam("racers", raceSize);
    HeatsQ.SetParam("driver_id", driverIndex);
    HeatsQ.SetParam("round", round);
    HeatsQ.SetParam("heat_number", heat);
    HeatsQ.Open();
    // One HEATS row per race size, driver, round and heat: a found row is updated, otherwise one
    // is inserted with a new HID.
    if (HeatsQ.IsEmpty()) {
        HeatsQ.Insert();
        HeatsQ.SetField("HID", NewRecordKey());
    } else {
        HeatsQ.Edit();
    }
    HeatsQ.SetField("RACERS", raceSize);
    HeatsQ.SetField("DRIVER_ID", driverIndex);
    HeatsQ.SetField("ROUND", round);
    HeatsQ.SetField("HEAT_NUMBER", heat);
    HeatsQ.SetField("LANE_NUMBER", lane);
    // A negative finish is stored as NULL.
    HeatsQ.SetField("FINISH", finish < 0 ? QVariant() : QVariant(finish));
    HeatsQ.Post();
    HeatsQ.Close();
}

void TDMO::WriteQualifyingLane(int raceSize, int position, int finish, int driverIndex)
{
    if (raceSize < 4)
        throw std::out_of_range("A qualifying schedule needs a race size of at least 4");
    // Example: race size 16 and position 21 give round 21 / 16 = 1, heat (21 / 4) % 4 = 1 and lane
    // 21 % 4 = 1. A size below 4 would make raceSize / 4 zero, hence the check above.
    writeLane(raceSize, position / raceSize, (position / 4) % (raceSize / 4), position % 4, finish, driverIndex);
}

void TDMO::WriteSweet16Lane(int raceSize, int position, int finish, int driverIndex)
{
    if (HeatsQ.State() == TcsQuery::dsEdit || HeatsQ.State() == TcsQuery::dsInsert)
        HeatsQ.Cancel();
    // These writers use rounds 4, 5 and 6 with four lanes a heat: position 6 gives heat 1, lane 2,
    // while the round-6 writer always uses heat 0.
    writeLane(raceSize, 4, position / 4, position % 4, finish, driverIndex);
}

void TDMO::WriteElite8Lane(int raceSize, int position, int finish, int driverIndex)
{
    writeLane(raceSize, 5, position / 4, position % 4, finish, driverIndex);
}

void TDMO::WriteFinal4Lane(int raceSize, int position, int finish, int driverIndex)
{
    writeLane(raceSize, 6, 0, position % 4, finish, driverIndex);
}

void TDMO::LoadScheduleGenes(std::span<int> genome)
{
    checkThread();
    TopDogQ.SetParam("racers", RacerCount);
    TopDogQ.Open();
    std::size_t i = 0;
    // Genes are filled in round, heat and lane order; fewer rows than genes leave the rest of the
    // genome unchanged.
    for (; !TopDogQ.Eof(); TopDogQ.Next(), ++i) {
        if (i >= genome.size()) {
            TopDogQ.Close();
            throw std::out_of_range("The stored schedule has more heat rows than the genome has genes");
        }
        // The genome receives driver indexes, not DID keys.
        genome[i] = TopDogQ.FieldInt("DRIVER_ID");
    }
    TopDogQ.Close();
}

void TDMO::DeleteHeatsFromRound(int round, int raceSize)
{
    checkThread();
    DeleteRoundQ.SetParam("round", round);
    DeleteRoundQ.SetParam("racers", raceSize);
    // Removes the given round and every later one for that race size.
    DeleteRoundQ.ExecSQL();
}

int TDMO::RoundStatus(int round)
{
    if (round < 0)
        throw std::out_of_range("Round number below 0");
    // Rounds 4 and above report 1 without a query.
    if (round >= 4)
        return 1;
    // 0 means not yet looked up; 1 means the round has a finished lane and 2 means none. Values
    // stay cached until ResetRoundStatus, even if RacerCount changes in between.
    quint8 &status = RoundStatusCache.at(std::size_t(round));
    if (status != 0)
        return status;
    checkThread();
    RoundStatusQ.SetParam("racers", RacerCount);
    // The query yields each round that has a positive finish for the current race size.
    RoundStatusQ.Open();
    status = 2;
    for (; !RoundStatusQ.Eof(); RoundStatusQ.Next()) {
        if (RoundStatusQ.FieldInt("ROUND") == round)
            status = 1;
    }
    RoundStatusQ.Close();
    return status;
}

void TDMO::ResetRoundStatus()
{
    RoundStatusCache.fill(0);
}

bool TDMO::driverFlag(int driverIndex, const char *column, bool whenMissing)
{
    checkThread();
    DriverQ.SetParam("DriverID", driverIndex);
    DriverQ.Open();
    // A driver index with no row gives whenMissing; any flag value other than "T", NULL included,
    // gives false.
    const bool result = DriverQ.IsEmpty() ? whenMissing : DriverQ.FieldText(column) == "T";
    DriverQ.Close();
    return result;
}

bool TDMO::IsSweet16Racer(int driverIndex)
{
    return driverFlag(driverIndex, "SWEET16", false);
}

bool TDMO::IsElite8Racer(int driverIndex)
{
    return driverFlag(driverIndex, "ELITE8", false);
}

bool TDMO::IsFinal4Racer(int driverIndex)
{
    return driverFlag(driverIndex, "FINAL4", false);
}

bool TDMO::IsDummyCar(int driverIndex)
{
    // An index that belongs to nobody fills a lane like a dummy car.
    return driverFlag(driverIndex, "DUMMY_CAR", true);
}

QVariant TDMO::FinishTime(int hid)
{
    checkThread();
    // When HasLaneTimes() is false no query runs and the result is an invalid QVariant.
    if (!HasLaneTimes())
        return QVariant();
    QSqlQuery q(MainDB);
    q.prepare("SELECT FINISH_TIME FROM HEATS WHERE HID = :hid");
    q.bindValue(":hid", hid);
    if (!q.exec())
        throw TDatabaseError(q.lastError());
    // A missing row and a NULL time both give an invalid QVariant.
    return q.next() && !q.value(0).isNull() ? q.value(0) : QVariant();
}

void TDMO::SetFinishTime(int hid, const QVariant &seconds)
{
    checkThread();
    if (!HasLaneTimes())
        return;
    QSqlQuery q(MainDB);
    q.prepare("UPDATE HEATS SET FINISH_TIME = :time WHERE HID = :hid");
    // A null seconds value is bound as a NULL of type double, so the parameter still carries a
    // type.
    q.bindValue(":time", seconds.isNull() ? QVariant(QMetaType(QMetaType::Double)) : seconds);
    q.bindValue(":hid", hid);
    if (!q.exec())
        throw TDatabaseError(q.lastError());
}

QMap<int, double> TDMO::HeatLaneTimes(int racers, int round, int heat)
{
    checkThread();
    QMap<int, double> times;
    if (!HasLaneTimes())
        return times;
    QSqlQuery q(MainDB);
    q.prepare("SELECT LANE_NUMBER, FINISH_TIME FROM HEATS WHERE RACERS = :racers AND ROUND = :round AND "
              "HEAT_NUMBER = :heat_number AND FINISH_TIME IS NOT NULL");
    q.bindValue(":racers", racers);
    q.bindValue(":round", round);
    q.bindValue(":heat_number", heat);
    if (!q.exec())
        throw TDatabaseError(q.lastError());
    // Lanes with a NULL time are already left out by the query.
    while (q.next())
        times.insert(q.value(0).toInt(), q.value(1).toDouble());
    return times;
}

void TDMO::SetRaceStatus(int round, int heat, const QString &status)
{
    checkThread();
    // Any system transaction left open is committed first, since StartTransaction throws while one
    // is open.
    if (SystemTR.InTransaction())
        SystemTR.Commit();
    SystemTR.StartTransaction();
    try {
        // The statement is prepared inside the new transaction, because TcsQuery prepares afresh
        // on each Open.
        HeatStatusQ.Open();
        if (HeatStatusQ.IsEmpty()) {
            HeatStatusQ.Insert();
            // The status lives in the single row SID 1, which is created on first use.
            HeatStatusQ.SetField("SID", 1);
        } else {
            HeatStatusQ.Edit();
        }
        HeatStatusQ.SetField("ROUND_NUMBER", round);
        HeatStatusQ.SetField("HEAT_NUMBER", heat);
        HeatStatusQ.SetField("CS_STATUS", status);
        HeatStatusQ.SetField("RACERS", RacerCount);
        HeatStatusQ.Post();
        HeatStatusQ.Close();
        SystemTR.Commit();
    } catch (...) {
        // A failed status write takes nothing with it into the next one.
        HeatStatusQ.Close();
        try {
            // A failed rollback is ignored so that the original error is the one rethrown.
            SystemTR.Rollback();
        } catch (const std::exception &) {
        }
        throw;
    }
}
