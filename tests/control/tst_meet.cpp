// A whole meet through the real windows: roster import, the qualifying
// schedule, four simulated rounds, the three stages with their optimisers
// and simulated rounds, and the champion on the board and on a display
// station listening on loopback.
#include "heatspage.h"
#include "inifile.h"
#include "loopback.h"
#include "messages.h"
#include "rostertesting.h"
#include "stationprocess.h"
#include "taworkfrm.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "teditdriverform.h"
#include "telite8form.h"
#include "testracedb.h"
#include "tfinal4form.h"
#include "tmain.h"
#include "toptimiserform.h"
#include "tstationpusher.h"
#include "tsweet16form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <memory>

namespace {
// Lets an optimiser window search for a few seconds, then closes it as the
// operator's "Close" does: the worker stops and writes the best schedule
// found, and the window goes once it has.
void CloseOptimiserSoon(QStringList *seen)
{
    // Records the window's object name, then after 3000 ms triggers Close; the timer belongs to
    // the window, so it is dropped if the window goes first.
    WhenModal<TOptimiserForm>([seen](TOptimiserForm *w) {
        *seen << w->objectName();
        QTimer::singleShot(3000, w, [w] { w->Close1->trigger(); });
    });
}

void OkStageWindow(QStringList *seen)
{
    // Records the form's name with its count, and queues the optimiser's handler before OK, since
    // OK opens the optimiser modally.
    WhenModal<TStageSelectForm>([seen](TStageSelectForm *f) {
        *seen << f->objectName() + " " + f->CountED->text();
        CloseOptimiserSoon(seen);
        QTest::mouseClick(f->OKBTN, Qt::LeftButton);
    });
}

int HeatRows(int racers, int round)
{
    // For a race of 32 each qualifying round has 32 rows, one per racer.
    return Count(QString("SELECT COUNT(*) FROM HEATS WHERE RACERS = %1 AND ROUND = %2").arg(racers).arg(round));
}

// Every heat of the round has the places 1 to 4 once.
bool RoundComplete(int racers, int round)
{
    // Sorted by heat and finish, a complete round reads 1, 2, 3, 4 for each heat: 8 rows must be 1
    // to 4 twice. A missing or repeated place breaks the pattern.
    const auto rows = Rows(QString("SELECT HEAT_NUMBER, FINISH FROM HEATS WHERE RACERS = %1 AND ROUND = %2 "
                                   "ORDER BY HEAT_NUMBER, FINISH")
                               .arg(racers)
                               .arg(round));
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value(1) != QString::number(i % 4 + 1))
            return false;
    // A round with no rows counts as incomplete.
    return !rows.isEmpty();
}
}

class TstMeet : public QObject
{
    Q_OBJECT

private slots:
    void wholeMeetToItsChampion()
    {
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        {
            TIniFile ini(db.IniFile());
            // The Debug mode "True" makes the Simulation Run menu appear, which the simulated
            // rounds need.
            ini.WriteString("Debug", "mode", "True");
            QVERIFY(ini.UpdateFile());
        }
        TScriptedPrompter prompter;
        TPrompterScope scope(&prompter);

        QByteArray csv = "Car ID,Last Name,First Name\r\n";
        // Car IDs 101 to 130 with last names Racer101 to Racer130.
        for (int car = 1; car <= 30; ++car)
            csv += QString("%1,Racer%1,Pat\r\n").arg(100 + car).toUtf8();
        const QString csvFile = db.Dir() + "roster.csv";
        WriteFile(csvFile, csv);

        // The board listens on a loopback address, and the station is started with its own address
        // and the board's and must be running before the meet.
        const QHostAddress boardAddress = OwnLoopbackAddress();
        TDisplayMain::ListenAddress = boardAddress;
        TStationProcess station;
        station.Start(OwnLoopbackAddress(), boardAddress);
        QVERIFY(station.WaitStarted());

        // Start-up in the program's order.
        auto mainWindow = std::make_unique<TMain>();
        auto dataModule = std::make_unique<TDMO>();
        auto reportDefinition = std::make_unique<TaWorkFrm>();
        auto boardWindow = std::make_unique<TDisplayMain>();
        // Gone in the program's order, also when a check fails.
        const auto end = qScopeGuard([&] {
            mainWindow.reset();
            boardWindow.reset();
            reportDefinition.reset();
            dataModule.reset();
        });
        TMain &main = *mainWindow;
        TDisplayMain &board = *boardWindow;
        main.show();
        QVERIFY(main.SimulationRun1->menuAction()->isVisible());

        // The roster: 30 imported racers, two dummy cars, the schedule.
        QStringList optimisers;
        // The file name is queued for the import's file question; the optimiser's handler is
        // queued before Close, since closing the editor opens it.
        WhenModal<TEditDriverForm>([&](TEditDriverForm *editor) {
            prompter.fileNames << csvFile;
            editor->ImportCSV1->trigger();
            QTest::mouseClick(editor->AddDriversBTN, Qt::LeftButton);
            CloseOptimiserSoon(&optimisers);
            editor->Close1->trigger();
        });
        ClickMenu(main.menuBar(), main.EditDrivers1);
        QCOMPARE(optimisers, QStringList{"DNAForm"});
        // 30 imported racers plus 2 dummy cars make 32.
        QCOMPARE(DMO->RacerCount, 32);
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'T' AND IS_ACTIVE = 'T'"), 2);
        // The four qualifying rounds are numbered 0 to 3, each with 32 rows.
        for (int round = 0; round < 4; ++round)
            QCOMPARE(HeatRows(32, round), 32);

        ClickMenu(main.menuBar(), main.RunRace1);
        QCOMPARE(main.RacersLBL->text(), QString("32"));

        // Simulates the results of all four qualifying rounds.
        main.FourRounds1->trigger();
        for (int round = 0; round < 4; ++round)
            QVERIFY(RoundComplete(32, round));

        // The three stages: selection, optimiser, a simulated round.
        const struct
        {
            QAction *command;
            QAction *simulation;
            int round;
            int rows;
        } stages[] = {{main.Sweet161, main.S16Sim1, 4, 16}, {main.Elite81, main.E8Sim1, 5, 8},
                      {main.Final41, main.F4Sim1, 6, 4}};
        QStringList seen;
        for (const auto &s : stages) {
            OkStageWindow(&seen);
            ClickMenu(main.menuBar(), s.command);
            QCOMPARE(HeatRows(32, s.round), s.rows);
            s.simulation->trigger();
            QVERIFY(RoundComplete(32, s.round));
        }
        QCOMPARE(seen, (QStringList{"Sweet16Form 16", "DNA16Form", "Elite8Form 8", "DNA8Form", "Final4Form 4",
                                    "DNA4Form"}));
        // Each stage command is hidden once its stage has run.
        QVERIFY(!main.Sweet161->isVisible() && !main.Elite81->isVisible() && !main.Final41->isVisible());
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE SWEET16 = 'T' AND DUMMY_CAR = 'F'"), 16);
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE ELITE8 = 'T' AND SWEET16 = 'T'"), 8);
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE FINAL4 = 'T' AND ELITE8 = 'T'"), 4);

        // The winner of the Final 4 heat.
        const QStringList champ = Rows("SELECT D.CAR_ID, D.NAME_LAST FROM HEATS H JOIN DRIVERS D ON "
                                       "D.DRIVER_ID = H.DRIVER_ID WHERE H.RACERS = 32 AND H.ROUND = 6 AND "
                                       "H.FINISH = 1")
                                      .value(0);
        QCOMPARE(champ.size(), 2);

        // The "Champ" tab: board and station show the champion.
        ClickMenu(main.menuBar(), main.DisplayScreen1);
        // Waits up to 10 seconds for the station to register with the board's pusher.
        QTRY_COMPARE_WITH_TIMEOUT(board.Pusher->StationList().size(), 1, 10000);
        QTabWidget *rounds = main.HeatsPage->RoundPC;
        int champTab = -1;
        // The Champ tab is found by object name, not by its position.
        for (int i = 0; i < rounds->count(); ++i)
            if (rounds->widget(i)->objectName() == "ChampTS")
                champTab = i;
        QVERIFY(champTab >= 0);
        QTest::mouseClick(rounds->tabBar(), Qt::LeftButton, {}, rounds->tabBar()->tabRect(champTab).center());
        QTRY_COMPARE(board.LastPushStatus(), QString("Champ"));
        const QString memo = board.Memo1->toPlainText();
        QVERIFY2(memo.contains(champ[0]) && memo.contains(champ[1]), qPrintable(memo));
        // The station must apply the champion update exactly once, within 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(board.UpdateId + " Champ"), 1, 15000);
        QVERIFY2(prompter.errors.isEmpty(), qPrintable(prompter.errors.join('\n')));
    }
};

QTEST_MAIN(TstMeet)
#include "tst_meet.moc"
