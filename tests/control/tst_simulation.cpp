// The "Simulation Run" commands and "Clear Results" through the main
// window's menu, on a real database.
#include "inifile.h"
#include "messages.h"
#include "rostertesting.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tmain.h"

#include <QMenu>
#include <QMessageBox>
#include <memory>

namespace {
const int kRaceSize = 16;
// Heats per round of a race of 16: four qualifying rounds of 4, then the
// stages with 4, 2 and 1.
const int kHeats[] = {4, 4, 4, 4, 4, 2, 1};
// Any value outside 1 to 4 would do; the tests compare heats against four copies of this number as
// text to tell untouched rows from written ones.
const int kUnrun = 9;  // a finish no simulation writes

// Both optimiser hooks are emptied so that triggering a simulation or stage command opens no
// optimiser window during the test.
class TMainUnderTest : public TMain
{
protected:
    void ShowQualifyingOptimiser() override {}
    void ShowStageOptimiser(int) override {}
};

// Finishes of one heat of the race, lanes in order; "<null>" for NULL.
QStringList heatFinishes(int racers, int round, int heat)
{
    QStringList f;
    for (const QStringList &r :
         Rows(QString("SELECT FINISH FROM HEATS WHERE RACERS = %1 AND ROUND = %2 AND HEAT_NUMBER = %3 "
                      "ORDER BY LANE_NUMBER")
                  .arg(racers)
                  .arg(round)
                  .arg(heat)))
        f << r.value(0);
    return f;
}
}

// Each test gets a fresh database and prompter from init; cleanup detaches the prompter before the
// database is dropped.
class TstSimulation : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestRaceDb> db;
    std::unique_ptr<TScriptedPrompter> prompter;

    // Racers and the heat rows of rounds 0..lastRound, every finish kUnrun;
    // a schedule of another race size beside it.
    void addRace(int lastRound)
    {
        // One commit for the fixture: a commit per row waits for the disk.
        db->Side().transaction();
        db->AddRacers(kRaceSize);
        for (int round = 0; round <= lastRound; ++round)
            for (int heat = 0; heat < kHeats[round]; ++heat)
                for (int lane = 0; lane < 4; ++lane) {
                    // Racers are rotated per round, e.g. round 1, heat 3, lane 2 gets racer (12 +
                    // 2 + 1) % 16 = 15. The second row copies the schedule for a race of 20, so
                    // every test can check that a simulation of the race of 16 leaves the other
                    // size alone.
                    db->AddHeat(kRaceSize, round, heat, lane, (heat * 4 + lane + round) % kRaceSize, kUnrun);
                    db->AddHeat(kRaceSize + 4, round, heat, lane, heat * 4 + lane, kUnrun);
                }
        db->Side().commit();
    }
    // The ini is written and flushed inside its own scope, so the file holds debug mode before the
    // main window is built.
    std::unique_ptr<TMainUnderTest> showMain()
    {
        {
            TIniFile ini(db->IniFile());
            ini.WriteString("Debug", "mode", "True");
            ini.UpdateFile();
        }
        auto m = std::make_unique<TMainUnderTest>();
        m->show();
        return m;
    }

private slots:
    void init()
    {
        db = std::make_unique<TTestRaceDb>();
        QVERIFY2(db->IsValid(), qPrintable(db->Error()));
        prompter = std::make_unique<TScriptedPrompter>();
        SetPrompter(prompter.get());
    }
    void cleanup()
    {
        SetPrompter(nullptr);
        db.reset();
    }

    void simulationFillsItsRounds_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("filled");
        // The first column names the menu action object to trigger; the second lists the rounds
        // whose heats it must fill, e.g. the Sweet 16 simulation fills only round 4.
        QTest::newRow("Two Rounds") << "TwoRounds1" << QList<int>{0, 1};
        QTest::newRow("Three Rounds") << "ThreeRounds1" << QList<int>{0, 1, 2};
        QTest::newRow("Four Rounds") << "FourRounds1" << QList<int>{0, 1, 2, 3};
        QTest::newRow("S16 Sim") << "S16Sim1" << QList<int>{4};
        QTest::newRow("E8 Sim") << "E8Sim1" << QList<int>{5};
        QTest::newRow("F4 Sim") << "F4Sim1" << QList<int>{6};
    }
    void simulationFillsItsRounds()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, filled);
        addRace(6);
        auto m = showMain();
        QVERIFY(m->SimulationRun1->menuAction()->isVisible());
        auto *action = m->findChild<QAction *>(command);
        QVERIFY(action);
        action->trigger();

        QVERIFY2(prompter->errors.isEmpty(), qPrintable(prompter->errors.join('\n')));
        QCOMPARE(prompter->messages, QStringList{"done"});
        QVERIFY(m->SimulationRun1->menuAction()->isVisible());
        // Four lanes, each still holding kUnrun, which is what a heat left untouched looks like.
        const QStringList unrun(4, QString::number(kUnrun));
        for (int round = 0; round <= 6; ++round) {
            for (int heat = 0; heat < kHeats[round]; ++heat) {
                QStringList places = heatFinishes(kRaceSize, round, heat);
                if (filled.contains(round)) {
                    // Sorting drops the lane order, so the check only demands that each filled
                    // heat holds places 1 to 4 once each.
                    places.sort();
                    QCOMPARE(places, (QStringList{"1", "2", "3", "4"}));
                } else {
                    QCOMPARE(places, unrun);
                }
                // The rows of the race of 20 must stay unrun in every round, whichever command
                // ran.
                QCOMPARE(heatFinishes(kRaceSize + 4, round, heat), unrun);
            }
        }
    }

    void stageSimulationWithoutItsHeatsChangesNothing()
    {
        // Only rounds 0 to 3 exist, so the Sweet 16 simulation finds no round 4 heats; it still
        // reports done, and every finish must be unchanged.
        addRace(3);
        const auto before = Rows("SELECT HID, FINISH FROM HEATS ORDER BY HID");
        auto m = showMain();
        m->S16Sim1->trigger();
        QCOMPARE(prompter->messages, QStringList{"done"});
        QCOMPARE(Rows("SELECT HID, FINISH FROM HEATS ORDER BY HID"), before);
    }

    void failureKeepsWhatWasStored()
    {
        addRace(3);
        // The first row of round 1 cannot be written.
        sideExec("CREATE EXCEPTION SIM_REFUSED 'row refused'");
        // The trigger rejects the update of lane 0 of heat 0 in round 1 of the race of 16, so Two
        // Rounds fails partway through its second round.
        sideExec(QString("CREATE TRIGGER SIM_REFUSE FOR HEATS BEFORE UPDATE AS BEGIN IF (NEW.RACERS = %1 AND "
                         "NEW.ROUND = 1 AND NEW.HEAT_NUMBER = 0 AND NEW.LANE_NUMBER = 0) THEN EXCEPTION "
                         "SIM_REFUSED; END")
                     .arg(kRaceSize));
        auto m = showMain();
        m->TwoRounds1->trigger();
        QCOMPARE(prompter->errors.size(), 1);
        QVERIFY2(prompter->errors[0].contains("row refused"), qPrintable(prompter->errors[0]));
        QVERIFY(prompter->messages.isEmpty());
        QVERIFY(m->SimulationRun1->menuAction()->isVisible());
        // After the failure, no transaction may be left open on the immediate transaction.
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        // Round 0 is stored for every client; round 1 is as it was.
        QCOMPARE(db->Scalar(QString("SELECT COUNT(*) FROM HEATS WHERE RACERS = %1 AND ROUND = 0 AND FINISH "
                                    "BETWEEN 1 AND 4").arg(kRaceSize))
                     .toInt(),
                 16);
        QCOMPARE(heatFinishes(kRaceSize, 1, 0), QStringList(4, QString::number(kUnrun)));
    }

    void clearResultsOnlyAfterYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("finishesLeft");
        QTest::addColumn<int>("absentLeft");
        // With No, both race sizes keep every finish: rounds 0 to 3 have 16 heats of 4 lanes per
        // size, so 2 × 16 × 4 = 128. One racer also stays absent. With Yes, nothing of either is
        // left.
        QTest::newRow("No") << int(QMessageBox::No) << 2 * 16 * 4 << 1;
        QTest::newRow("Yes") << int(QMessageBox::Yes) << 0 << 0;
    }
    void clearResultsOnlyAfterYes()
    {
        QFETCH(int, answer);
        QFETCH(int, finishesLeft);
        QFETCH(int, absentLeft);
        addRace(3);
        // Every racer gets a stage mark and a score of 11 here; the check after the click shows
        // that Clear Results leaves both in place for all 16.
        sideExec("UPDATE DRIVERS SET SWEET16 = 'T', SCORE = 11");
        auto m = showMain();
        // The column comes with the data module's upgrade.
        sideExec("UPDATE DRIVERS SET ABSENT = 'T' WHERE CAR_ID = '3'");
        prompter->answers << answer;
        ClickMenu(m->menuBar(), m->ClearResults1);
        QCOMPARE(prompter->questions, QStringList{"Are you REAL sure?"});
        // Every race size; totals and stage marks stay.
        QCOMPARE(db->Scalar("SELECT COUNT(FINISH) FROM HEATS").toInt(), finishesLeft);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE SWEET16 = 'T' AND SCORE = 11").toInt(),
                 kRaceSize);
        // A run from scratch has nobody absent.
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE ABSENT = 'T'").toInt(), absentLeft);
    }

private:
    // The statement runs on the fixture's side connection, and a failure fails the test with the
    // database's error text.
    void sideExec(const QString &sql)
    {
        QSqlQuery q(db->Side());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
};

QTEST_MAIN(TstSimulation)
#include "tst_simulation.moc"
