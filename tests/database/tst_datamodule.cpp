/*
 * Runs the data module, reached through the DMO global, against a fresh embedded test database in
 * each case. TTestRaceDb supplies racers and heats and a second side connection, through which
 * db.Scalar and db.Side() read what other clients would see. The cases cover the named statements
 * and the lookup of parameter and field names. They also cover numbering with dummy cars up to a
 * multiple of four, the lane writers' position mapping, the round status cache and the stage
 * flags. The rest cover names with missing parts, transactions and rollback, the roster table,
 * thread confinement and schema upgrades on open. The transaction cases rely on the side
 * connection to tell committed changes from pending ones.
 */
#include "messages.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tstringgrid.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <stdexcept>
#include <vector>

// The data module's operations against a fresh embedded database per case.
class TstDataModule : public QObject
{
    Q_OBJECT
private slots:
    void everyNamedStatementRuns_data();
    void everyNamedStatementRuns();
    void parameterNamesIgnoreCase();

    void assignDriverIdsTopsUpWithDummyCars_data();
    void assignDriverIdsTopsUpWithDummyCars();
    void prepareTablesTopsUpTemplates_data();
    void prepareTablesTopsUpTemplates();

    void laneWritersMapPositions_data();
    void laneWritersMapPositions();
    void rewritingARacerReplacesItsRow();
    void raceSizesDoNotDisturbEachOther();
    void roundStatusIsCachedUntilReset();
    void flagLookups_data();
    void flagLookups();
    void champIsTheFinal4Winner();
    void namesWithAMissingPartStillShow();
    void numberingFailureInsideATransactionUndoesOnlyItself();

    void setRaceStatusCreatesThenUpdatesTheRow();
    void newRecordKeyPastInt32IsARangeError();
    void rolledBackTransactionLeavesDriversAndStatusStillCommits();

    void nothingHoldsATransactionOpen();
    void rosterTableFilterAndIndexOrders_data();
    void rosterTableFilterAndIndexOrders();
    void rosterTableAssignsMissingKeys();
    void fillDriverGridAndDeletes();
    void otherThreadsAreRefused();
    void olderDatabaseIsUpgradedOnOpen();
    void absentMarksAfterAnUpgradeFromVersion2();
};

namespace {
// Collects one field's text from every row, moving the cursor from first to end; the query is left
// open.
QList<QString> column(TcsQuery &q, const char *field)
{
    QList<QString> out;
    for (q.First(); !q.Eof(); q.Next())
        out << q.FieldText(field);
    return out;
}
}

void TstDataModule::everyNamedStatementRuns_data()
{
    QTest::addColumn<QString>("name");
    // Each named statement gets its own row, so a broken statement shows up by name in the test
    // output.
    for (const char *n : {"HeatsQ", "HeatLaneQ", "OponentsQ", "HeatLineupQ", "SystemQ", "HeatStatusQ", "ChampQ",
                          "Sweet16Q", "Elite8Q", "Final4Q", "ActiveDriversQ", "DriverQ", "DNAQ", "TopDogQ",
                          "RoundStatusQ", "AllDriversQ", "HeatQ", "DeleteRoundQ", "DriverIDClearQ", "ClearFinishQ",
                          "ClearDummyCarQ", "DeleteDriversQ"})
        QTest::newRow(n) << QString(n);
}

// Every statement is valid SQL for the schema (an ambiguous column name or a
// misspelt table fails here, not at the track).
void TstDataModule::everyNamedStatementRuns()
{
    QFETCH(QString, name);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(4);
    const QHash<QString, TcsQuery *> all = {
        {"HeatsQ", &DMO->HeatsQ}, {"HeatLaneQ", &DMO->HeatLaneQ}, {"OponentsQ", &DMO->OponentsQ},
        {"HeatLineupQ", &DMO->HeatLineupQ}, {"SystemQ", &DMO->SystemQ}, {"HeatStatusQ", &DMO->HeatStatusQ},
        {"ChampQ", &DMO->ChampQ}, {"Sweet16Q", &DMO->Sweet16Q}, {"Elite8Q", &DMO->Elite8Q},
        {"Final4Q", &DMO->Final4Q}, {"ActiveDriversQ", &DMO->ActiveDriversQ}, {"DriverQ", &DMO->DriverQ},
        {"DNAQ", &DMO->DNAQ}, {"TopDogQ", &DMO->TopDogQ}, {"RoundStatusQ", &DMO->RoundStatusQ},
        {"AllDriversQ", &DMO->AllDriversQ}, {"HeatQ", &DMO->HeatQ}, {"DeleteRoundQ", &DMO->DeleteRoundQ},
        {"DriverIDClearQ", &DMO->DriverIDClearQ}, {"ClearFinishQ", &DMO->ClearFinishQ},
        {"ClearDummyCarQ", &DMO->ClearDummyCarQ}, {"DeleteDriversQ", &DMO->DeleteDriversQ}};
    TcsQuery *q = all.value(name);
    QVERIFY(q);
    // Every parameter is bound to 0 so the statement can run; SELECTs are opened and closed, the
    // rest executed, and any database error fails the row with its message.
    for (const QString &p : q->ParamNames())
        q->SetParam(p, 0);
    try {
        if (q->SQL().trimmed().startsWith("SELECT", Qt::CaseInsensitive)) {
            q->Open();
            QVERIFY(q->Active());
            q->Close();
        } else {
            q->ExecSQL();
        }
    } catch (const TDatabaseError &e) {
        QFAIL(e.what());
    }
}

void TstDataModule::parameterNamesIgnoreCase()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacer("7", "Seven", "Sam", true, 3);
    // The same parameter set in three spellings must find the one racer each time, since names are
    // kept in lower case, as the ParamNames check shows.
    for (const QString &spelling : {"DriverID", "driverid", "DRIVERID"}) {
        DMO->DriverQ.SetParam(spelling, 3);
        DMO->DriverQ.Open();
        QCOMPARE(DMO->DriverQ.RecordCount(), 1);
        QCOMPARE(DMO->DriverQ.FieldText("car_id"), QString("7"));
        DMO->DriverQ.Close();
    }
    QCOMPARE(DMO->DriverQ.ParamNames(), QStringList{"driverid"});
    // Unknown parameter and field names raise errors instead of being ignored.
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, DMO->DriverQ.SetParam("Driver", 1));
    DMO->ActiveDriversQ.Open();
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, DMO->ActiveDriversQ.FieldByName("NoSuchColumn"));
    QCOMPARE(DMO->ActiveDriversQ.FieldInt("CSVALUE"), 1);
}

void TstDataModule::assignDriverIdsTopsUpWithDummyCars_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<QStringList>("dummyCars");
    // The active count is topped up with dummy cars to the next multiple of four: 13 needs three
    // (991 to 993), 15 needs one, and 16 or 0 need none.
    QTest::newRow("13 racers") << 13 << QStringList{"991", "992", "993"};
    QTest::newRow("14 racers") << 14 << QStringList{"991", "992"};
    QTest::newRow("15 racers") << 15 << QStringList{"991"};
    QTest::newRow("16 racers") << 16 << QStringList{};
    QTest::newRow("no racers") << 0 << QStringList{};
}

void TstDataModule::assignDriverIdsTopsUpWithDummyCars()
{
    QFETCH(int, active);
    QFETCH(QStringList, dummyCars);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(active);
    // Three inactive racers, which must keep driver id -1 and never count toward the size.
    db.AddRacers(3, false, 100);
    DMO->PrepareTables();
    DMO->AssignDriverIds();
    DMO->RefreshRacerCount();

    // For 13 racers the size is 13 + 3 = 16.
    const int size = active + int(dummyCars.size());
    QCOMPARE(DMO->RacerCount, size);
    QCOMPARE(DMO->RacerCount % 4, 0);
    // Every active row has its own index 0..size-1; inactive rows have -1.
    QCOMPARE(db.Scalar("SELECT COUNT(DISTINCT DRIVER_ID) FROM DRIVERS WHERE IS_ACTIVE = 'T' AND DRIVER_ID "
                       "BETWEEN 0 AND " + QString::number(size - 1)).toInt(), size);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'F' AND DRIVER_ID = -1").toInt(), 3);
    // Dummy cars come last, copied from the first templates in car order.
    QSqlQuery q(db.Side());
    // Dummy row i gets driver id active + i, the car id of template i, last name Dummy and first
    // name i + 1. It is active with score 0 and carries no stage flags.
    QVERIFY(q.exec("SELECT DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, SCORE, SWEET16, ELITE8, FINAL4 "
                   "FROM DRIVERS WHERE DUMMY_CAR = 'T' ORDER BY DRIVER_ID"));
    for (int i = 0; i < dummyCars.size(); ++i) {
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), active + i);
        QCOMPARE(q.value(1).toString(), dummyCars.at(i));
        QCOMPARE(q.value(2).toString(), QString("Dummy"));
        QCOMPARE(q.value(3).toString(), QString::number(i + 1));
        QCOMPARE(q.value(4).toString(), QString("T"));
        QCOMPARE(q.value(5).toInt(), 0);
        QCOMPARE(q.value(6).toString() + q.value(7).toString() + q.value(8).toString(), QString("FFF"));
    }
    QVERIFY(!q.next());
    // The roster table is left closed after numbering, though PrepareTables had opened it.
    QVERIFY(!DMO->DriverTBL->Active());
}

void TstDataModule::prepareTablesTopsUpTemplates_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("expected");  // car ids in CS_DUMMY_CAR_ID order
    // Templates are topped up to three after the existing ones, while three custom templates are
    // left as they are.
    QTest::newRow("empty") << QStringList{} << QStringList{"991", "992", "993"};
    QTest::newRow("one template") << QStringList{"991"} << QStringList{"991", "992", "993"};
    QTest::newRow("three templates") << QStringList{"A1", "A2", "A3"} << QStringList{"A1", "A2", "A3"};
}

void TstDataModule::prepareTablesTopsUpTemplates()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, expected);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    for (const QString &car : existing) {
        QSqlQuery q(db.Side());
        QVERIFY(q.exec("INSERT INTO CS_DUMMY (DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST) VALUES "
                       "(GEN_ID(NEW_RID, 1), 0, '" + car + "', 'Dummy', '1')"));
    }
    db.AddRacers(5);
    // The cache is filled first to show that PrepareTables resets it, besides counting racers and
    // opening the filtered roster table.
    DMO->RoundStatusCache.fill(2);
    DMO->PrepareTables();
    QCOMPARE(DMO->RacerCount, 5);
    QCOMPARE(DMO->RoundStatusCache[0], quint8(0));
    QVERIFY(DMO->DriverTBL->Active());
    QCOMPARE(DMO->DriverTBL->RecordCount(), 5);
    TcsTable *t = DMO->DummyCarsTBL;
    QCOMPARE(t->IndexName(), QString("CS_DUMMY_CAR_ID"));
    QCOMPARE(t->RecordCount(), int(expected.size()));
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(t->FieldValue(row, "CAR_ID").toString(), expected.at(row));
    // With one template, the added ones get first names 2 and 3, last name Dummy, driver id 0 and
    // a fresh positive key.
    if (existing.size() == 1) {
        QCOMPARE(t->FieldValue(1, "NAME_FIRST").toString() + ' ' + t->FieldValue(1, "NAME_LAST").toString(),
                 QString("2 Dummy"));
        QCOMPARE(t->FieldValue(2, "NAME_FIRST").toString() + ' ' + t->FieldValue(2, "NAME_LAST").toString(),
                 QString("3 Dummy"));
        QCOMPARE(t->FieldValue(2, "DRIVER_ID").toInt(), 0);
        QVERIFY(t->FieldValue(2, "DID").toInt() > 0);
    }
}

void TstDataModule::laneWritersMapPositions_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("raceSize");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("round");
    QTest::addColumn<int>("heat");
    QTest::addColumn<int>("lane");
    // Qualifying splits a position into round = position / size, heat = (position mod size) / 4
    // and lane = mod 4: 37 in size 16 gives round 2, remainder 5, heat 1, lane 1. The stage
    // writers use rounds 4, 5 and 6 with heat = position / 4 and lane = position mod 4: sweet 16
    // position 13 is heat 3, lane 1.
    QTest::newRow("qualifying 16, position 37") << "Q" << 16 << 37 << 2 << 1 << 1;
    QTest::newRow("qualifying 16, first") << "Q" << 16 << 0 << 0 << 0 << 0;
    QTest::newRow("qualifying 16, last") << "Q" << 16 << 63 << 3 << 3 << 3;
    QTest::newRow("qualifying 12, position 13") << "Q" << 12 << 13 << 1 << 0 << 1;
    QTest::newRow("sweet 16, position 13") << "S" << 16 << 13 << 4 << 3 << 1;
    QTest::newRow("elite 8, position 7") << "E" << 16 << 7 << 5 << 1 << 3;
    QTest::newRow("final 4, position 2") << "F" << 16 << 2 << 6 << 0 << 2;
}

void TstDataModule::laneWritersMapPositions()
{
    QFETCH(QString, writer);
    QFETCH(int, raceSize);
    QFETCH(int, position);
    QFETCH(int, round);
    QFETCH(int, heat);
    QFETCH(int, lane);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    // Each writer gets finish -1 and driver 9; the single row must hold a NULL finish, the race
    // size in RACERS and a positive key.
    if (writer == "Q")
        DMO->WriteQualifyingLane(raceSize, position, -1, 9);
    else if (writer == "S")
        DMO->WriteSweet16Lane(raceSize, position, -1, 9);
    else if (writer == "E")
        DMO->WriteElite8Lane(raceSize, position, -1, 9);
    else
        DMO->WriteFinal4Lane(raceSize, position, -1, 9);
    QSqlQuery q(db.Side());
    QVERIFY(q.exec("SELECT ROUND, HEAT_NUMBER, LANE_NUMBER, FINISH, RACERS, DRIVER_ID, HID FROM HEATS"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), round);
    QCOMPARE(q.value(1).toInt(), heat);
    QCOMPARE(q.value(2).toInt(), lane);
    QVERIFY(q.value(3).isNull());
    QCOMPARE(q.value(4).toInt(), raceSize);
    QCOMPARE(q.value(5).toInt(), 9);
    QVERIFY(q.value(6).toInt() > 0);
    QVERIFY(!q.next());
}

void TstDataModule::rewritingARacerReplacesItsRow()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    DMO->WriteQualifyingLane(16, 0, -1, 5);   // round 0, heat 0, lane 0
    DMO->WriteQualifyingLane(16, 2, 3, 5);    // same heat, lane 2, finish 3
    DMO->WriteQualifyingLane(16, 1, -1, 6);   // another racer in that heat
    // Writing driver 5 again in the same heat replaces its row instead of adding one, so two rows
    // remain and driver 5 sits in lane 2.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 2);
    QCOMPARE(db.Scalar("SELECT LANE_NUMBER FROM HEATS WHERE DRIVER_ID = 5").toInt(), 2);
    QCOMPARE(db.Scalar("SELECT FINISH FROM HEATS WHERE DRIVER_ID = 5").toInt(), 3);
    DMO->WriteQualifyingLane(16, 2, -1, 5);   // a negative finish clears it again
    QVERIFY(db.Scalar("SELECT FINISH FROM HEATS WHERE DRIVER_ID = 5").isNull());
    // A race size of 0 is refused with out_of_range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, DMO->WriteQualifyingLane(0, 1, -1, 5));
}

void TstDataModule::raceSizesDoNotDisturbEachOther()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(12);
    DMO->PrepareTables();
    QCOMPARE(DMO->RacerCount, 12);
    // Two full schedules: size 8 and size 12, genes i -> racer (i * 5) mod size.
    for (int size : {8, 12})
        for (int p = 0; p < 4 * size; ++p)
            DMO->WriteQualifyingLane(size, p, -1, (p * 5 + size) % size);
    // Both sizes' schedules coexist: 32 rows for size 8 and 48 for size 12.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 4 * 8 + 4 * 12);

    // 48 schedule genes for the 12 racers plus 28 stage genes, all preset to -7; loading fills
    // only the schedule for the current racer count.
    std::vector<int> genes(4 * 12 + 28, -7);
    DMO->LoadScheduleGenes(genes);
    for (int p = 0; p < 4 * 12; ++p)
        QCOMPARE(genes[std::size_t(p)], (p * 5) % 12);
    QCOMPARE(genes[4 * 12], -7);  // stage genes untouched

    // Deleting from round 2 of size 8 removes rounds 2 and 3 of that size only: 16 rows stay, the
    // highest round is 1, and the size 12 schedule is untouched.
    DMO->DeleteHeatsFromRound(2, 8);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS WHERE RACERS = 8").toInt(), 2 * 8);
    QCOMPARE(db.Scalar("SELECT MAX(ROUND) FROM HEATS WHERE RACERS = 8").toInt(), 1);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS WHERE RACERS = 12").toInt(), 4 * 12);

    // A finish in round 3 of size 8 says nothing about size 12.
    db.AddHeat(8, 3, 0, 0, 1, 1);
    // Status 2 because no size 12 heat of round 3 has a finish; the size 8 finish is not counted.
    QCOMPARE(DMO->RoundStatus(3), 2);

    // A stored schedule longer than the genome is an error, not a wild write.
    std::vector<int> shortGenome(10);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, DMO->LoadScheduleGenes(shortGenome));
}

void TstDataModule::roundStatusIsCachedUntilReset()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(8);
    DMO->PrepareTables();
    // Round 0 gets a finish of 2 and round 1 only a scheduled lane; status 1 marks a round with a
    // finish, 2 a round without one.
    db.AddHeat(8, 0, 0, 0, 1, 2);
    db.AddHeat(8, 1, 0, 0, 1);  // scheduled, not run
    QCOMPARE(DMO->RoundStatus(5), 1);  // stages count as started without looking
    QCOMPARE(DMO->RoundStatus(4), 1);
    QCOMPARE(DMO->RoundStatus(0), 1);
    QCOMPARE(DMO->RoundStatus(1), 2);
    db.AddHeat(8, 1, 0, 1, 2, 1);
    QCOMPARE(DMO->RoundStatus(1), 2);  // cached
    // After a reset the new finish is found and round 1 turns to status 1.
    DMO->ResetRoundStatus();
    QCOMPARE(DMO->RoundStatus(1), 1);
    // A negative round is refused rather than used as a cache index.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, DMO->RoundStatus(-1));
}

void TstDataModule::flagLookups_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("sweet16");
    QTest::addColumn<bool>("elite8");
    QTest::addColumn<bool>("final4");
    QTest::addColumn<bool>("dummy");
    // An index outside the roster, below zero or past the last driver id, reads as a dummy car
    // with no stage flags.
    QTest::newRow("nobody at -1") << -1 << false << false << false << true;
    QTest::newRow("nobody at 99") << 99 << false << false << false << true;
    QTest::newRow("plain racer") << 0 << false << false << false << false;
    QTest::newRow("finalist") << 1 << true << true << true << false;
    // Flags count only as upper-case T; the row with lower-case t in every flag, the dummy flag
    // included, is a plain racer.
    QTest::newRow("lower-case t is no") << 2 << false << false << false << false;
    QTest::newRow("dummy car") << 3 << false << false << false << true;
}

void TstDataModule::flagLookups()
{
    QFETCH(int, index);
    QFETCH(bool, sweet16);
    QFETCH(bool, elite8);
    QFETCH(bool, final4);
    QFETCH(bool, dummy);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    QSqlQuery q(db.Side());
    // Each row gives DID, DRIVER_ID and the four flags; the lookups go by driver id, 0 to 3.
    const char *rows[] = {"1, 0, 'F', 'F', 'F', 'F'", "2, 1, 'T', 'T', 'T', 'F'", "3, 2, 't', 't', 't', 't'",
                          "4, 3, 'F', 'F', 'F', 'T'"};
    for (const char *r : rows)
        QVERIFY2(q.exec(QString("INSERT INTO DRIVERS (DID, DRIVER_ID, SWEET16, ELITE8, FINAL4, DUMMY_CAR) VALUES (%1)")
                            .arg(r)),
                 qPrintable(q.lastError().text()));
    QCOMPARE(DMO->IsSweet16Racer(index), sweet16);
    QCOMPARE(DMO->IsElite8Racer(index), elite8);
    QCOMPARE(DMO->IsFinal4Racer(index), final4);
    QCOMPARE(DMO->IsDummyCar(index), dummy);
}

void TstDataModule::champIsTheFinal4Winner()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    for (int i = 0; i < 4; ++i)
        db.AddRacer(QString::number(10 + i), QString("Last%1").arg(i), QString("First%1").arg(i), true, i);
    DMO->PrepareTables();
    // The status is set to the final round before the champion is looked up.
    DMO->SetRaceStatus(6, 0, "Final4");
    for (int lane = 0; lane < 4; ++lane)
        DMO->WriteFinal4Lane(4, lane, -1, lane);
    DMO->ChampQ.SetParam("racers", 4);
    DMO->ChampQ.Open();
    QVERIFY(DMO->ChampQ.IsEmpty());  // not run yet
    DMO->ChampQ.Close();

    // Lane 2's racer gets finish 1 in the size 4 final; a finish 1 in the size 8 final must not
    // also match.
    DMO->WriteFinal4Lane(4, 2, 1, 2);
    DMO->WriteFinal4Lane(8, 2, 1, 3);  // another race size's final is not ours
    DMO->ChampQ.Open();
    QCOMPARE(DMO->ChampQ.RecordCount(), 1);
    QCOMPARE(DMO->ChampQ.FieldInt("DRIVER_ID"), 2);
    // The champion's name is the first name, a space, then the last name.
    QCOMPARE(DMO->ChampQ.FieldText("Driver_Name"), QString("First2 Last2"));
    QCOMPARE(DMO->ChampQ.FieldText("CAR_ID"), QString("12"));
    DMO->ChampQ.Close();

    // HeatQ edits the heat row through its key.
    DMO->HeatQ.SetParam("RACERS", 4);
    DMO->HeatQ.SetParam("Round", 6);
    DMO->HeatQ.SetParam("heat_number", 0);
    DMO->HeatQ.Open();
    QCOMPARE(column(DMO->HeatQ, "NAME"), (QList<QString>{"First0 Last0", "First1 Last1", "First2 Last2",
                                                          "First3 Last3"}));
    DMO->HeatQ.First();
    // Editing the first row and posting writes FINISH back to the HEATS row of lane 0, as the side
    // read confirms.
    DMO->HeatQ.Edit();
    DMO->HeatQ.SetField("FINISH", 4);
    DMO->HeatQ.Post();
    DMO->HeatQ.Close();
    QCOMPARE(db.Scalar("SELECT FINISH FROM HEATS WHERE RACERS = 4 AND LANE_NUMBER = 0").toInt(), 4);
}

// A name part stored as NULL (older imports did that) must not blank the
// joined name on the staging sheet, the board and the stations.
void TstDataModule::namesWithAMissingPartStillShow()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    QSqlQuery q(db.Side());
    // Each pair is first name then last name, with NULL for a missing part.
    const QStringList names = {"NULL, 'Smith'", "'Ann', NULL", "'Bo', 'Lee'", "NULL, NULL"};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(
            q.exec(QString("INSERT INTO DRIVERS (DID, DRIVER_ID, CAR_ID, NAME_FIRST, NAME_LAST, IS_ACTIVE, "
                           "SCORE, SWEET16, ELITE8, FINAL4, DUMMY_CAR) VALUES (%1, %2, '%3', %4, 'T', 0, "
                           "'T', 'T', 'T', 'F')")
                       .arg(100 + i)
                       .arg(i)
                       .arg(10 + i)
                       .arg(names[i])),
            qPrintable(q.lastError().text()));
    DMO->PrepareTables();
    // Lane 0's racer wins the size 4 final; the others have no finish.
    for (int lane = 0; lane < 4; ++lane)
        DMO->WriteFinal4Lane(4, lane, lane == 0 ? 1 : -1, lane);
    // A missing part becomes empty text next to the space: NULL and Smith show as space Smith, and
    // two NULLs as a single space.
    const QList<QString> shown = {" Smith", "Ann ", "Bo Lee", " "};
    // The stage queries may return rows in another order, so their names are compared after
    // sorting.
    const auto sorted = [](QList<QString> l) {
        std::sort(l.begin(), l.end());
        return l;
    };

    DMO->HeatQ.SetParam("racers", 4);
    DMO->HeatQ.SetParam("round", 6);
    DMO->HeatQ.SetParam("heat_number", 0);
    DMO->HeatQ.Open();
    QCOMPARE(column(DMO->HeatQ, "NAME"), shown);
    DMO->HeatQ.Close();
    DMO->HeatLineupQ.SetParam("racers", 4);
    DMO->HeatLineupQ.SetParam("round", 6);
    DMO->HeatLineupQ.Open();
    QCOMPARE(column(DMO->HeatLineupQ, "DRIVERNAME"), shown);
    DMO->HeatLineupQ.Close();
    for (TcsQuery *stage : {&DMO->Sweet16Q, &DMO->Elite8Q, &DMO->Final4Q}) {
        stage->Open();
        QCOMPARE(sorted(column(*stage, "DRIVER_NAME")), sorted(shown));
        stage->Close();
    }
    DMO->SetRaceStatus(6, 0, "Final4"); // ChampQ reads through the status row
    DMO->ChampQ.SetParam("racers", 4);
    DMO->ChampQ.Open();
    // Only the winner, lane 0, comes back, with the missing first name shown as empty.
    QCOMPARE(column(DMO->ChampQ, "Driver_Name"), QList<QString>{" Smith"});
    DMO->ChampQ.Close();
}

// Inside the caller's transaction a failed numbering undoes only itself:
// what the transaction did before stays, and it can still commit.
void TstDataModule::numberingFailureInsideATransactionUndoesOnlyItself()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(6);
    DMO->PrepareTables();
    DMO->AssignDriverIds();
    QSqlQuery ddl(db.Side());
    // The trigger fails the insert of the dummy with driver id 6. Once car 2 is made inactive
    // below, five active racers need dummies 5, 6 and 7, so numbering fails after writing one
    // dummy.
    QVERIFY(ddl.exec("CREATE EXCEPTION DISK_FULL 'disk full'"));
    QVERIFY(ddl.exec("CREATE TRIGGER DRIVERS_FULL FOR DRIVERS BEFORE INSERT AS BEGIN "
                     "IF (NEW.DUMMY_CAR = 'T' AND NEW.DRIVER_ID = 6) THEN EXCEPTION DISK_FULL; END"));
    // Lists DID:DRIVER_ID of the real racers through the side connection, which sees only
    // committed rows.
    const auto numbers = [&db] {
        QStringList out;
        QSqlQuery q(db.Side());
        q.exec("SELECT DID, DRIVER_ID FROM DRIVERS WHERE DUMMY_CAR = 'F' ORDER BY DID");
        while (q.next())
            out << q.value(0).toString() + ':' + q.value(1).toString();
        return out;
    };
    const QStringList before = numbers();
    QCOMPARE(before.size(), 6);

    DMO->ImmediateTR.StartTransaction();
    DMO->DeleteDummyRacers();
    QSqlQuery change(DMO->MainDB);
    QVERIFY(change.exec("UPDATE DRIVERS SET NAME_LAST = 'Changed' WHERE CAR_ID = '1'"));
    QVERIFY(change.exec("UPDATE DRIVERS SET IS_ACTIVE = 'F' WHERE CAR_ID = '2'"));
    // The failure throws but leaves the caller's transaction open.
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, DMO->AssignDriverIds());
    QVERIFY(DMO->ImmediateTR.InTransaction());
    DMO->ImmediateTR.Commit();
    // After the commit the earlier changes stand, the dummy written before the failure is gone,
    // and every racer keeps its old driver id, car 2 included.
    QCOMPARE(db.Scalar("SELECT NAME_LAST FROM DRIVERS WHERE CAR_ID = '1'").toString(), QString("Changed"));
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'T'").toInt(), 0);
    QCOMPARE(numbers(), before);
}

void TstDataModule::setRaceStatusCreatesThenUpdatesTheRow()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(8);
    DMO->PrepareTables();
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM SYSTEM").toInt(), 0);
    // The first call inserts the status row with key 1; the second updates that same row.
    DMO->SetRaceStatus(-1, -1, "Not Ready");
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM SYSTEM").toInt(), 1);
    QCOMPARE(db.Scalar("SELECT SID FROM SYSTEM").toInt(), 1);
    DMO->SetRaceStatus(2, 3, "Ready");
    QSqlQuery q(db.Side());
    QVERIFY(q.exec("SELECT SID, ROUND_NUMBER, HEAT_NUMBER, CS_STATUS, RACERS FROM SYSTEM"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 2);
    QCOMPARE(q.value(2).toInt(), 3);
    QCOMPARE(q.value(3).toString(), QString("Ready"));
    // RACERS takes the racer count PrepareTables found.
    QCOMPARE(q.value(4).toInt(), 8);
    QVERIFY(!q.next());
    // The status write commits on its own and leaves its transaction closed.
    QVERIFY(!DMO->SystemTR.InTransaction());

    DMO->SystemQ.Open();
    QCOMPARE(DMO->SystemQ.FieldText("CS_STATUS"), QString("Ready"));
    DMO->SystemQ.Close();
}

void TstDataModule::newRecordKeyPastInt32IsARangeError()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    // Keys come one apart from a sequence. Restarting it just below the int maximum makes the next
    // key 2147483647, and the one after cannot fit an int and throws range_error.
    const int first = DMO->NewRecordKey();
    QCOMPARE(DMO->NewRecordKey(), first + 1);
    QSqlQuery q(db.Side());
    QVERIFY(q.exec("ALTER SEQUENCE NEW_RID RESTART WITH 2147483646"));
    QCOMPARE(DMO->NewRecordKey(), 2147483647);
    QVERIFY_THROWS_EXCEPTION(std::range_error, DMO->NewRecordKey());
    // The heat writer stops there too, leaving nothing half written.
    QVERIFY_THROWS_EXCEPTION(std::range_error, DMO->WriteQualifyingLane(4, 0, -1, 0));
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 0);
}

void TstDataModule::rolledBackTransactionLeavesDriversAndStatusStillCommits()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(6);
    DMO->PrepareTables();
    // The filter is turned off so all six racers are in the table edited below.
    DMO->DriverTBL->SetFiltered(false);

    DMO->ImmediateTR.StartTransaction();
    QVERIFY(DMO->ImmediateTR.InTransaction());
    // Starting a second transaction while one is open is an error.
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, DMO->ImmediateTR.StartTransaction());
    DMO->DriverTBL->SetFieldValue(0, "NAME_LAST", "Changed");
    DMO->DriverTBL->Post();
    DMO->AssignDriverIds();
    DMO->DeleteDummyRacers();
    for (int p = 0; p < 4 * 8; ++p)  // a whole schedule, as the optimiser writes it
        DMO->WriteQualifyingLane(8, p, -1, p % 8);
    DMO->WriteQualifyingLane(8, 0, 2, 0);  // rows of this transaction are seen by it
    // The status is written outside the open transaction and committed at once.
    DMO->SetRaceStatus(0, 1, "Ready");
    // Another client sees the status at once, but none of the roster changes.
    QCOMPARE(db.Scalar("SELECT CS_STATUS FROM SYSTEM WHERE SID = 1").toString(), QString("Ready"));
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE NAME_LAST = 'Changed'").toInt(), 0);
    // Numbering inside the transaction is invisible to the side connection: every committed racer
    // still has driver id -1.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DRIVER_ID >= 0").toInt(), 0);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 0);
    QVERIFY(DMO->ImmediateTR.InTransaction());
    DMO->DNAQ.SetParam("racers", 8);
    DMO->DNAQ.Open();
    // The transaction sees its own 32 lanes of the size 8 schedule, and the first row returned
    // carries finish 2 from the rewrite of position 0.
    QCOMPARE(DMO->DNAQ.RecordCount(), 32);
    QCOMPARE(DMO->DNAQ.FieldInt("FINISH"), 2);
    DMO->DNAQ.Close();

    // The roster table is opened before the rollback, so the checks below show that it re-reads
    // afterwards.
    DMO->DriverTBL->Open();
    DMO->ImmediateTR.Rollback();
    QVERIFY(!DMO->ImmediateTR.InTransaction());
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS").toInt(), 6);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DRIVER_ID = -1").toInt(), 6);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE NAME_LAST = 'Changed'").toInt(), 0);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 0);
    // The open roster table shows the rows as they are again.
    QCOMPARE(DMO->DriverTBL->RecordCount(), 6);
    for (int row = 0; row < 6; ++row)
        QVERIFY(DMO->DriverTBL->FieldValue(row, "NAME_LAST").toString() != "Changed");
    QCOMPARE(db.Scalar("SELECT CS_STATUS FROM SYSTEM WHERE SID = 1").toString(), QString("Ready"));

    // Outside a transaction every change is committed at once.
    DMO->DeleteAllDrivers();
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS").toInt(), 0);
}

// Between operations the data module leaves no transaction open (the tables
// and the status row stay readable all day without pinning old versions).
void TstDataModule::nothingHoldsATransactionOpen()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(5);
    // Counts transactions held by other non-system attachments, which here means the data module's
    // connection, since the side connection is the current one.
    const QString others = "SELECT COUNT(*) FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON "
                           "a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID WHERE a.MON$SYSTEM_FLAG = 0 AND "
                           "t.MON$ATTACHMENT_ID <> CURRENT_CONNECTION";
    DMO->PrepareTables();
    DMO->AssignDriverIds();
    DMO->DriverTBL->Open();
    DMO->SetRaceStatus(0, 0, "Ready");
    DMO->SystemQ.Open();
    DMO->HeatQ.SetParam("racers", 8);
    DMO->HeatQ.Open();  // left open, as the board does
    // With no heats at all, round 0 has no finish and reports 2.
    QCOMPARE(DMO->RoundStatus(0), 2);
    QCOMPARE(db.Scalar(others).toInt(), 0);
    DMO->ImmediateTR.StartTransaction();
    DMO->DriverTBL->Refresh();
    // The immediate transaction and the refresh hold exactly one transaction, and committing
    // releases it.
    QCOMPARE(db.Scalar(others).toInt(), 1);
    DMO->ImmediateTR.Commit();
    QCOMPARE(db.Scalar(others).toInt(), 0);
    // Five racers were numbered up to eight, and the filtered table shows the three dummies with
    // them.
    QCOMPARE(DMO->DriverTBL->RecordCount(), 8);
}

void TstDataModule::rosterTableFilterAndIndexOrders_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("cars");
    // Racers: car, last name, active, score, dummy (entered in this order).
    //   30 Baker T 9 F | 10 Adams F 5 F | 20 Carter T 7 T
    QTest::newRow("filter on, by car") << true << "DRIVERS_CAR_ID" << QStringList{"20", "30"};
    QTest::newRow("all, by car") << false << "DRIVERS_CAR_ID" << QStringList{"10", "20", "30"};
    // Index names match regardless of case. The filter, on by default, keeps only active racers,
    // dummy cars included.
    QTest::newRow("all, by last name") << false << "drivers_last_name" << QStringList{"10", "30", "20"};
    QTest::newRow("all, by score") << false << "DRIVERS_SCORE" << QStringList{"10", "20", "30"};
    QTest::newRow("all, active first") << false << "DRIVERS_IS_ACTIVE_DESC" << QStringList{"30", "20", "10"};
    QTest::newRow("all, inactive first") << false << "DRIVERS_IS_ACTIVE" << QStringList{"10", "30", "20"};
    QTest::newRow("all, by dummy car") << false << "DRIVERS_DUMMY_CAR" << QStringList{"30", "10", "20"};
    QTest::newRow("all, by driver id") << false << "DRIVERS_DRIVER_ID" << QStringList{"10", "20", "30"};
}

void TstDataModule::rosterTableFilterAndIndexOrders()
{
    QFETCH(bool, filtered);
    QFETCH(QString, index);
    QFETCH(QStringList, cars);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    QSqlQuery q(db.Side());
    for (const char *r : {"1, 2, '30', 'Baker', 'T', 9, 'F'", "2, 0, '10', 'Adams', 'F', 5, 'F'",
                          "3, 1, '20', 'Carter', 'T', 7, 'T'"})
        QVERIFY(q.exec(QString("INSERT INTO DRIVERS (DID, DRIVER_ID, CAR_ID, NAME_LAST, IS_ACTIVE, SCORE, "
                               "DUMMY_CAR) VALUES (%1)").arg(r)));
    TcsTable *t = DMO->DriverTBL;
    // The roster table starts filtered in each fresh database.
    QVERIFY(t->Filtered());
    t->SetFiltered(filtered);
    t->SetIndexName(index);
    t->Open();
    QStringList got;
    for (int row = 0; row < t->RecordCount(); ++row)
        got << t->FieldValue(row, "CAR_ID").toString();
    QCOMPARE(got, cars);
    // An unknown index is refused with an error.
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, t->SetIndexName("NO_SUCH_INDEX"));
    t->Close();
    // Closing empties the model.
    QCOMPARE(t->rowCount(), 0);
}

void TstDataModule::rosterTableAssignsMissingKeys()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    TcsTable *t = DMO->DriverTBL;
    t->SetFiltered(false);
    t->Open();
    // Rows without a DID or with DID 0 get fresh keys when posted; an explicit 500 is kept.
    int row = t->Append();
    t->SetFieldValue(row, "CAR_ID", "1");
    row = t->Append();
    t->SetFieldValue(row, "CAR_ID", "2");
    t->SetFieldValue(row, "DID", 0);
    row = t->Append();
    t->SetFieldValue(row, "CAR_ID", "3");
    t->SetFieldValue(row, "DID", 500);
    t->Post();
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DID > 0").toInt(), 3);
    QCOMPARE(db.Scalar("SELECT COUNT(DISTINCT DID) FROM DRIVERS").toInt(), 3);
    QCOMPARE(db.Scalar("SELECT DID FROM DRIVERS WHERE CAR_ID = '3'").toInt(), 500);
    // A failed post keeps the edit pending and says why.
    row = t->Append();
    t->SetFieldValue(row, "CAR_ID", "12345678901");  // longer than the column
    // The too-long car id fails on post. The row stays pending until Cancel drops it, so only
    // three rows reach the table.
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, t->Post());
    QVERIFY(t->isDirty());
    t->Cancel();
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS").toInt(), 3);
}

void TstDataModule::fillDriverGridAndDeletes()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacer("5", "Young", "Ann");
    db.AddRacer("6", "Abel", "Zed", false);
    db.AddRacer("7", "Abel", "Amy");
    // A dummy car, added active with driver id -1.
    db.AddRacer("991", "Dummy", "1", true, -1, "T");
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(10);
    // Row 0 holds the headings and the four racers follow, sorted by last then first name,
    // inactive ones included. The grid shrinks from ten rows to five.
    DMO->FillDriverGrid(grid);
    QCOMPARE(grid.RowCount(), 5);
    QCOMPARE(grid.Row(0), (QStringList{"Car ID", "Last Name", "First Name"}));
    QCOMPARE(grid.Row(1), (QStringList{"7", "Abel", "Amy"}));
    QCOMPARE(grid.Row(2), (QStringList{"6", "Abel", "Zed"}));
    QCOMPARE(grid.Row(4), (QStringList{"5", "Young", "Ann"}));

    // First only the dummy car is deleted, then all the rest.
    DMO->DeleteDummyRacers();
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS").toInt(), 3);
    DMO->DeleteAllDrivers();
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS").toInt(), 0);
}

void TstDataModule::otherThreadsAreRefused()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    bool refused = false;
    // A data module call from a thread other than the owner's must throw logic_error; the lambda
    // catches it on the worker and records the refusal.
    QThread *worker = QThread::create([&] {
        try {
            DMO->IsDummyCar(0);
        } catch (const std::logic_error &) {
            refused = true;
        }
    });
    worker->start();
    worker->wait();
    delete worker;
    QVERIFY(refused);
}

QTEST_MAIN(TstDataModule)
#include "tst_datamodule.moc"

void TstDataModule::olderDatabaseIsUpgradedOnOpen()
{
    // The false argument builds the database without the lane time column, as the FINISH_TIME
    // count below confirms.
    TTestRaceDb db(false);  // the original schema, as an older Velloran left it
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddRacers(4);
    db.AddHeat(4, 0, 0, 0, 1, 2);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'HEATS' AND "
                       "RDB$FIELD_NAME = 'FINISH_TIME'")
                 .toInt(),
             0);

    // Each open must report the current schema version, leave one version row, keep the finish and
    // add the lane time column empty. The second pass shows a repeated open changes nothing.
    for (int open = 0; open < 2; ++open) {  // the second open finds nothing to do
        TDMO *dmo = db.OpenDataModule();
        QVERIFY(dmo->Connected());
        QCOMPARE(dmo->DatabaseVersion, TDMO::SchemaVersion);
        QVERIFY(dmo->HasLaneTimes());
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM SCHEMA_VERSION").toInt(), 1);
        QCOMPARE(db.Scalar("SELECT VERSION FROM SCHEMA_VERSION").toInt(), TDMO::SchemaVersion);
        QCOMPARE(db.Scalar("SELECT FINISH FROM HEATS WHERE DRIVER_ID = 1").toInt(), 2);
        QVERIFY(db.Scalar("SELECT FINISH_TIME FROM HEATS WHERE DRIVER_ID = 1").isNull());
        db.CloseDataModule();
    }
}

// A database a version-2 Velloran left (lane times, no absent marks) gains the
// marks; nothing it held changes, and a mark outlives closing the program.
void TstDataModule::absentMarksAfterAnUpgradeFromVersion2()
{
    TTestRaceDb db(false);
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    {
        QSqlQuery q(db.Side());
        // Builds by hand the version 2 state: a version table holding 2 and the lane time column.
        for (const char *sql : {"CREATE TABLE SCHEMA_VERSION (VERSION INTEGER NOT NULL)",
                                "INSERT INTO SCHEMA_VERSION (VERSION) VALUES (2)",
                                "ALTER TABLE HEATS ADD FINISH_TIME DOUBLE PRECISION"})
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    for (int i = 0; i < 4; ++i)
        db.AddRacer(QString::number(101 + i), QString("Last%1").arg(i), QString("First%1").arg(i), true, i);
    db.AddHeat(4, 0, 0, 0, 1, 2);
    QVERIFY(QSqlQuery(db.Side()).exec("UPDATE HEATS SET FINISH_TIME = 2.5"));

    // Opening upgrades to version 3, adding an absent mark that is NULL for every racer and
    // keeping the stored lane time.
    TDMO *dmo = db.OpenDataModule();
    QCOMPARE(dmo->DatabaseVersion, 3);
    QVERIFY(dmo->HasAbsentMarks());
    QCOMPARE(db.Scalar("SELECT VERSION FROM SCHEMA_VERSION").toInt(), 3);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE ABSENT IS NULL").toInt(), 4);
    QCOMPARE(db.Scalar("SELECT FINISH_TIME FROM HEATS").toDouble(), 2.5);
    QVERIFY(dmo->AbsentRacers().isEmpty());
    // The last call for each racer wins: 2 is set, 3 set then cleared, so only 2 remains.
    dmo->SetAbsent(2, true);
    dmo->SetAbsent(3, true);
    dmo->SetAbsent(3, false);
    QCOMPARE(dmo->AbsentRacers(), QSet<int>{2});

    // Reopening keeps the mark and adds no second version row.
    dmo = db.OpenDataModule();
    QCOMPARE(dmo->DatabaseVersion, 3);
    QCOMPARE(dmo->AbsentRacers(), QSet<int>{2});
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM SCHEMA_VERSION").toInt(), 1);
    // The mark of a racer no longer in the race does not count.
    QVERIFY(QSqlQuery(db.Side()).exec("UPDATE DRIVERS SET IS_ACTIVE = 'F' WHERE DRIVER_ID = 2"));
    QVERIFY(dmo->AbsentRacers().isEmpty());
    db.CloseDataModule();
}
