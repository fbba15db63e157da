// The finish timer on the heats page: a result from the simulator on a
// pseudo-terminal goes through the page's own place entry, fills the "Time"
// column and reaches the race database and the board.
#include "../display/loopback.h"
#include "heatspage.h"
#include "messages.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "theatstimer.h"
#include "tptytimer.h"
#include "tstringgrid.h"
#include "ttimerprotocol.h"
#include "ttimersettingsform.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

// Each row of result_data runs result once, with its own race database, board, heats page and
// simulated timer. settingsForm needs none of these and only drives the settings dialog.
class TstTimerHeats : public QObject
{
    Q_OBJECT
private slots:
    void result_data();
    void result();
    void settingsForm();
};

// Lane 3 of the first heat runs empty in every case: a dummy car's, or an
// absent racer's.
void TstTimerHeats::result_data()
{
    // Put into the UPDATE below as a column name and set to 'T', so every value must name a
    // DRIVERS column that takes that text.
    QTest::addColumn<QString>("emptyLane"); // the DRIVERS column that empties it
    QTest::addColumn<bool>("autoAccept");
    QTest::addColumn<QString>("script");
    // Compared with the page's Finish cells when the result is held, and with the stored FINISH
    // values in every case, so both must read the same.
    QTest::addColumn<QString>("places"); // the Finish column, lanes 1-4
    QTest::addColumn<QString>("times");  // the Time column
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("warning"); // the double-place warning

    // Lane 2 finishes first, lane 1 second and lane 4 third. Masked lane 3 never reports, so it
    // takes the last place, 4, with no time, which gives "2,1,4,3".
    const QString normal = "gate\nfinish 2 3.001\nfinish 1 3.015\nfinish 4 3.041\n";
    QTest::newRow("accepted at once") << "DUMMY_CAR" << true << normal << "2,1,4,3"
                                      << "3.015,3.001,no time,3.041" << true << false;
    QTest::newRow("operator accepts") << "DUMMY_CAR" << false << normal << "2,1,4,3"
                                      << "3.015,3.001,no time,3.041" << false << false;
    // The places match the normal run, but the 0.400 s finish is expected to leave the result
    // unaccepted even with autoAccept on.
    QTest::newRow("short time is held")
        << "DUMMY_CAR" << true << "gate\nfinish 2 0.400\nfinish 1 3.015\nfinish 4 3.041\n"
        << "2,1,4,3"
        << "3.015,0.400,no time,3.041" << false << false;
    // A dead heat: both lanes take first place, as two clicks would.
    QTest::newRow("tie shows the warning")
        << "DUMMY_CAR" << true << "gate\nfinish 2 3.001\nfinish 1 3.001\nfinish 4 3.041\n"
        << "1,1,4,3"
        << "3.001,3.001,no time,3.041" << false << true;
    // Force ends the heat after two finishes. Lanes 3 and 4 both have no time and take places 3
    // and 4 in lane order, which gives "2,1,3,4".
    QTest::newRow("force finish") << "DUMMY_CAR" << true << "gate\nfinish 2 3.001\nfinish 1 3.015\nforce\n"
                                  << "2,1,3,4"
                                  << "3.015,3.001,no time,no time" << true << false;
    // An absent racer is expected to leave the same mask, places and times as the dummy car.
    QTest::newRow("absent racer's lane masked") << "ABSENT" << true << normal << "2,1,4,3"
                                                << "3.015,3.001,no time,3.041" << true << false;
}

void TstTimerHeats::result()
{
    QFETCH(QString, emptyLane);
    QFETCH(bool, autoAccept);
    QFETCH(QString, script);
    QFETCH(QString, places);
    QFETCH(QString, times);
    QFETCH(bool, accepted);
    QFETCH(bool, warning);

    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    db.AddSeededRace(8);
    QSqlQuery dummy(db.Side());
    // The row picked is LANE_NUMBER 2 of heat 0, round 0. The mask checked below is {3}, so this
    // is the third lane on the grid.
    QVERIFY(dummy.exec(QString("UPDATE DRIVERS SET %1 = 'T' WHERE DRIVER_ID = (SELECT DRIVER_ID FROM HEATS "
                               "WHERE RACERS = 8 AND ROUND = 0 AND HEAT_NUMBER = 0 AND LANE_NUMBER = 2)")
                           .arg(emptyLane)));
    // The DRIVERS row was changed directly in SQL, so the racer count is refreshed before the page
    // runs the race.
    DMO->RefreshRacerCount();
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    // Both globals are set before the board below is constructed.
    DisplayMain = nullptr;
    TDisplayMain::ListenAddress = OwnLoopbackAddress();
    TDisplayMain board;
    THeatsPage page;
    THeatsTimer timer(&page, db.Dir() + "TimerLog.txt");
    page.resize(700, 560);
    page.show();
    QVERIFY(page.RunRace1Click());

    // The simulator's link is made inside the test directory. Its path becomes the device in the
    // settings applied below.
    TPtyTimer pty(kFastTrackProfile, db.Dir() + "timer");
    QVERIFY(pty.Plug());
    TTimerSettings settings;
    settings.profile = kFastTrackProfile;
    settings.device = pty.LinkPath();
    settings.autoAccept = autoAccept;
    timer.Apply(settings);
    // Applying settings connects asynchronously, so the label is polled until it reports the
    // simulated device.
    QTRY_VERIFY(timer.TimerLBL->text().startsWith("Timer: connected (Simulated K1"));
    // Created after the connection and before Ready, so only this heat's result is counted.
    // Argument 0 tells whether the result was accepted.
    QSignalSpy applied(&timer, &THeatsTimer::ResultApplied);

    QTest::mouseClick(page.ReadyBTN, Qt::LeftButton);
    QTRY_VERIFY(pty.Simulator()->Armed());
    // Ready arms the timer and masks the empty lane. Only lane 3 may appear in the mask.
    QTRY_COMPARE(pty.Simulator()->Masked(), QList<int>{3});
    QCOMPARE(timer.TimerLBL->text(), QString("Timer: armed, waiting for the gate"));
    // Empty pieces from the trailing newline are skipped. "force" is a click on the page, and
    // every other line goes to the simulator.
    for (const QString &line : script.split('\n', Qt::SkipEmptyParts)) {
        if (line == "force") {
            QVERIFY(timer.ForceBTN->isEnabled());
            QTest::mouseClick(timer.ForceBTN, Qt::LeftButton);
        } else {
            QVERIFY(pty.Simulator()->Do(line, nullptr));
        }
    }
    QTRY_COMPARE(applied.size(), 1);
    QCOMPARE(applied[0][0].toBool(), accepted);
    // Accepting moves the page to the next heat, so the grid is read only when the result is held.
    if (accepted) {
        // Accept has loaded the next heat; the stored rows below hold this one's result.
        QCOMPARE(page.ShownHeat(), 1);
    } else {
        QStringList finishCells, timeCells;
        for (int lane = 1; lane <= 4; ++lane) {
            // Column 3 is Finish and column 4 is Time, in rows 1-4, one per lane.
            finishCells << page.HeatSG->Cell(3, lane);
            timeCells << page.HeatSG->Cell(4, lane);
        }
        QCOMPARE(finishCells.join(','), places);
        QCOMPARE(timeCells.join(','), times);
    }
    // The red panel must appear for a tie and only then.
    QCOMPARE(page.WarningPNL->palette().color(QPalette::Window) == Qt::red, warning);
    if (!accepted) {
        if (!qEnvironmentVariableIsEmpty("VELLORAN_SCREENSHOTS") &&
            QTest::currentDataTag() == QString("operator accepts"))
            page.grab().save(qEnvironmentVariable("VELLORAN_SCREENSHOTS") + "/heats-timer.png");
        // A held result has written nothing yet: no row of the 8-racer race has a place.
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS WHERE RACERS = 8 AND FINISH > 0").toInt(), 0);
        // Accepting here lets both paths be checked against the same stored rows.
        QTest::mouseClick(page.AcceptBTN, Qt::LeftButton);
    }
    // Places and times are stored as Accept stores them; "no time" is NULL.
    QStringList stored;
    QSqlQuery q(db.Side());
    QVERIFY(q.exec("SELECT FINISH, FINISH_TIME FROM HEATS WHERE RACERS = 8 AND ROUND = 0 AND HEAT_NUMBER = 0 "
                   "ORDER BY LANE_NUMBER"));
    QStringList storedPlaces, storedTimes;
    while (q.next()) {
        storedPlaces << q.value(0).toString();
        // Formatted to three decimals so the stored value matches the grid text, e.g. 3.015.
        storedTimes << (q.value(1).isNull() ? "no time" : QString::number(q.value(1).toDouble(), 'f', 3));
    }
    QCOMPARE(storedPlaces.join(','), places);
    QCOMPARE(storedTimes.join(','), times);
    // The board shows the finish with the lane times.
    QCOMPARE(board.SG1->Cell(4, 0), QString("Time"));
    QVERIFY(prompter.errors.isEmpty());
}

void TstTimerHeats::settingsForm()
{
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    TTimerSettings start;
    TTimerSettingsForm form(start);
    form.ProfileCB->setCurrentIndex(form.ProfileCB->findText(kChampProfile));
    form.PortCB->setEditText("/dev/ttyUSB7");
    // Lane 3 is given twice, so the dialog refuses OK with one message and stays unaccepted
    // (result 0).
    form.LanesED->setText("4,3,3,1");
    form.OKBTNClick();
    QCOMPARE(prompter.messages.size(), 1); // a lane given twice is refused
    QCOMPARE(form.result(), 0);
    // A list with no repeats is taken as typed, including the 0, and is returned as laneOrder
    // below.
    form.LanesED->setText("4,3,2,0");
    form.MinTimeED->setValue(1.5);
    form.OKBTNClick();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const TTimerSettings s = form.Settings();
    QCOMPARE(s.profile, QString(kChampProfile));
    QCOMPARE(s.device, QString("/dev/ttyUSB7"));
    QCOMPARE(s.laneOrder, (QList<int>{4, 3, 2, 0}));
    QCOMPARE(s.minTime, 1.5);
}

QTEST_MAIN(TstTimerHeats)
#include "tst_timer_heats.moc"
