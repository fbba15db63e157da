/*
 * Checks the main control window against a fresh test database for each case: what start-up shows
 * and the command bar, the About box, start-up and reconnecting with no database, losing the
 * database during a roster edit, the Simulation menu, sorting by title clicks, navigator paging,
 * the question after a roster edit, and what Run Race hides. init builds the database and installs
 * a scripted prompter, so errors, messages and questions land in its lists instead of boxes.
 * cleanup detaches the prompter before the database goes. Modal windows are driven by handlers
 * queued with WhenModal before the command that opens them, since that command only returns once
 * the window closes.
 */
#include "environment.h"
#include "inifile.h"
#include "messages.h"
#include "rostertesting.h"
#include "tdatabasemenu.h"
#include "tdbgrid.h"
#include "tdbnavigator.h"
#include "tdmo.h"
#include "tdnaform.h"
#include "teditdriverform.h"
#include "testracedb.h"
#include "tmain.h"
#include "version.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <memory>

namespace {
// Compared whole against prompter->questions, so every character must match, the \n\r pair
// included.
const QString kUnchanged = "Number of active drivers did not change\n\rDo you want to Assign Heats";

// The main window with the optimiser window's opening counted instead.
class TMainUnderTest : public TMain
{
public:
    // Counts each call of the hook; with realOptimiser false, the default, nothing opens, and only
    // editDriversSurvivesLostDatabase turns the real window on.
    int optimiserOpened = 0;
    bool realOptimiser = false;

protected:
    void ShowQualifyingOptimiser() override
    {
        ++optimiserOpened;
        if (realOptimiser)
            TMain::ShowQualifyingOptimiser();
    }
};

// Ends every other attachment to the database, as a server that went away
// would: their next statement fails with the engine's "connection shutdown".
void CutOtherConnections(TTestRaceDb &db)
{
    // Runs on the test's side connection, the one CURRENT_CONNECTION spares; the program's own
    // connections are deleted from the monitoring table.
    QSqlQuery q(db.Side());
    QVERIFY2(q.exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
             qPrintable(q.lastError().text()));
}

// Reads one field of every row in the grid's present order, so comparisons see the grid's sort.
QStringList column(TDBGrid *grid, const QString &field)
{
    QStringList values;
    for (int r = 0; r < grid->RowCount(); ++r)
        values << grid->FieldValue(r, field).toString();
    return values;
}
}

class TstMain : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestRaceDb> db;
    std::unique_ptr<TScriptedPrompter> prompter;

    // Shown and waited for like the windows in the layout tests; if the window is not exposed,
    // only a warning is logged.
    std::unique_ptr<TMainUnderTest> showMain()
    {
        auto m = std::make_unique<TMainUnderTest>();
        m->show();
        if (!QTest::qWaitForWindowExposed(m.get()))
            qWarning("main window not exposed");
        return m;
    }


private slots:
    void init()
    {
        db = std::make_unique<TTestRaceDb>();
        QVERIFY2(db->IsValid(), qPrintable(db->Error()));
        // Windows start from their designed size, not from what an earlier
        // case saved.
        QFile::remove(Env::UserIniFileName);
        prompter = std::make_unique<TScriptedPrompter>();
        SetPrompter(prompter.get());
    }
    void cleanup()
    {
        SetPrompter(nullptr);
        db.reset();
    }

    void startupShowsActiveRacers()
    {
        db->AddRacers(5);
        // Of the 7 racers, the two added with false are left out: the count and the grid both show
        // 5.
        db->AddRacers(2, false, 100);
        auto m = showMain();
        QCOMPARE(m->windowTitle(), QString("Velloran Control Panel"));
        QCOMPARE(m->CountED->text(), QString("5"));
        QCOMPARE(m->DriverGrid->RowCount(), 5);
        QCOMPARE(m->PC1->currentWidget(), m->DriverTS);
        QHeaderView *h = m->DriverGrid->horizontalHeader();
        QStringList titles;
        // Walks the visual order and skips hidden sections, so titles holds what the operator sees
        // from left to right.
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                titles << m->DriverGrid->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Car ID", "First", "Last"}));
        // Every command fits the bar at the designed width (none behind the
        // overflow button).
        QCOMPARE(m->width(), 700);
        QStringList captions;
        for (QAction *a : m->menuBar()->actions()) {
            if (!a->isVisible())
                continue;
            captions << a->text();
            // A command whose right edge reached the bar's width would have moved into the
            // overflow menu.
            QVERIFY2(m->menuBar()->actionGeometry(a).right() < m->menuBar()->width(), qPrintable(a->text()));
        }
        QCOMPARE(captions, (QStringList{"Close", "Edit Drivers", "Dummy Cars", "Run Race", "Staging Sheets",
                                        "Sweet 16", "Elite 8", "Final 4", "Display Screen", "Clear Results",
                                        "Print Analysis", "Results", "Timer"}));
        QVERIFY(prompter->errors.isEmpty());
    }

    // F1 and the "?" in the Racers band open the About box, which says where
    // this Velloran keeps its files; the button leaves the command row alone.
    void aboutBox()
    {
        auto m = showMain();
        auto *button = m->findChild<QToolButton *>("AboutBTN");
        QVERIFY(button && button->isVisible());
        QVERIFY(m->Panel4->isAncestorOf(button));
        // Passes when the overflow button does not exist or is hidden.
        auto *overflow = m->menuBar()->findChild<QToolButton *>("qt_menubar_ext_button");
        QVERIFY(!overflow || !overflow->isVisible());
        // The F1 key is tried first and then the button; each box must close before the next round
        // so the search can't find the old one.
        for (const bool byKey : {true, false}) {
            if (byKey)
                QTest::keyClick(m.get(), Qt::Key_F1);
            else
                QTest::mouseClick(button, Qt::LeftButton);
            QMessageBox *box = nullptr;
            // Retries until the box appears, which may take some turns of the event loop; the
            // assignment keeps the box found.
            QTRY_VERIFY((box = m->findChild<QMessageBox *>("AboutBox")));
            QVERIFY(box->text().contains("Velloran " + VelloranVersion()));
            QVERIFY(box->text().contains(Env::DBIniFileName));
            box->close();
            // Waits until the box is really gone, so the next round finds a new one.
            QTRY_VERIFY(!m->findChild<QMessageBox *>("AboutBox"));
        }
    }

    // No database: the window still comes up and says why, but offers
    // nothing that needs the database.
    void startupWithoutDatabase_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<QString>("told");
        // Both rows use the same stored credential, so only the mode and the file or server keys
        // differ.
        const QString credential = TTestRaceDb::StoredCredential("SYSDBA", "masterkey");
        QTest::newRow("LOCAL file missing")
            << QVariantMap{{"Mode", "LOCAL"}, {"Name", "missing.fdb"}, {"Password", credential}}
            << "missing.fdb";
        // Opening shows nothing here: the window says why nothing is offered.
        QTest::newRow("ALIAS without server")
            << QVariantMap{{"Mode", "ALIAS"}, {"Alias", "race"}, {"Password", credential}}
            << "The race database is not connected: DBName.ini has Mode=ALIAS but no Server.";
    }

    void startupWithoutDatabase()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(QString, told);
        // The ini is written and the data module opened before the window exists, so the window
        // starts without a connection.
        db->WriteIni(keys);
        db->OpenDataModule();
        QVERIFY(!DMO->Connected());
        auto m = showMain();
        QVERIFY(m->isVisible());
        // The start-up must report exactly one error, and it must contain the row's text.
        QCOMPARE(prompter->errors.size(), 1);
        QVERIFY2(prompter->errors.first().contains(told), qPrintable(prompter->errors.first()));
        QVERIFY(m->CountED->text().isEmpty());
        QVERIFY(m->Close1->isEnabled());
        for (QAction *a : m->DatabaseCommands())
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        // If Edit Drivers still worked, its modal editor would block; the timer at 1000 ms closes
        // any editor found, so the case can't hang, and the 1200 ms wait outlasts it. opened must
        // stay false and no new error may appear.
        const int shown = prompter->errors.size();
        bool opened = false;
        QTimer::singleShot(1000, m.get(), [&] {
            if (auto *f = qobject_cast<TEditDriverForm *>(QApplication::activeModalWidget())) {
                opened = true;
                f->Abort1Click();
            }
        });
        ClickMenu(m->menuBar(), m->EditDrivers1);
        QTest::qWait(1200);
        QVERIFY(!opened);
        QCOMPARE(prompter->errors.size(), shown);
        QVERIFY(m->isVisible());

        // "Reconnect now" while it is still wrong says the same again; once
        // DBName.ini is put right it connects and the commands come back.
        auto *menu = m->findChild<TDatabaseMenu *>();
        QVERIFY(menu);
        // Reconnecting while the ini is still wrong adds one error, the same as the first.
        menu->ReconnectNow1Click();
        QCOMPARE(prompter->errors.size(), shown + 1);
        QCOMPARE(prompter->errors.last(), prompter->errors.first());
        QVERIFY(!m->EditDrivers1->isEnabled());
        // The racer is added and the side connection closed before the ini is put right; a count
        // of 1 after reconnecting shows the window reread the roster.
        db->AddRacer("7", "Late", "Lee");
        db->Side().close();
        db->WriteIni({{"Mode", "LOCAL"},
                      {"Name", "race.fdb"},
                      {"Password", TTestRaceDb::StoredCredential("SYSDBA", "masterkey")}});
        menu->ReconnectNow1Click();
        QCOMPARE(prompter->errors.size(), shown + 1);
        QCOMPARE(prompter->messages.last(), QString("The race database is connected."));
        QVERIFY(DMO->Connected());
        for (QAction *a : m->DatabaseCommands())
            QVERIFY2(a->isEnabled() || !a->isVisible(), qPrintable(a->text()));
        QCOMPARE(m->CountED->text(), QString("1"));
        DMO->SetRaceStatus(1, 1, "Ready");
    }

    // The database goes away during a roster edit: every failure reaches the
    // operator as an error box, the program goes on, and once the database
    // is back the roster grid shows the active racers again.
    void editDriversSurvivesLostDatabase_data()
    {
        QTest::addColumn<bool>("throughOptimiser");
        QTest::newRow("Abort in the editor") << false;
        QTest::newRow("Generate DNA cannot write") << true;
    }

    void editDriversSurvivesLostDatabase()
    {
        QFETCH(bool, throughOptimiser);
        // Eight racers: no schedule scores 0, so the search runs until stopped.
        db->AddRacers(8);
        db->AddRacers(2, false, 100);
        auto m = showMain();
        // Here the optimiser window really opens, so the second row can stop it.
        m->realOptimiser = true;
        bool optimiserStopped = false;
        // In the first row connections are cut while the editor is open and then Abort is used; in
        // the second, Close opens the optimiser, whose handler cuts connections and stops it, so
        // it has to write on a dead connection.
        WhenModal<TEditDriverForm>([&](TEditDriverForm *f) {
            if (!throughOptimiser) {
                CutOtherConnections(*db);
                ClickMenu(f->MainMenu, f->Abort1);
                return;
            }
            WhenModal<TDNAForm>([&](TDNAForm *dna) {
                CutOtherConnections(*db);
                dna->Stop1->trigger();
                optimiserStopped = true;
            });
            ClickMenu(f->MainMenu, f->Close1);
        });
        ClickMenu(m->menuBar(), m->EditDrivers1);
        // optimiserStopped is only set by the optimiser's handler, so it shows whether that window
        // opened.
        QCOMPARE(optimiserStopped, throughOptimiser);
        QVERIFY(!prompter->errors.isEmpty());
        QVERIFY(m->isVisible());
        QVERIFY(m->EditDrivers1->isEnabled());

        // The database and driver table are reopened by hand; the grid must then list all 8 active
        // racers, each with IS_ACTIVE "T".
        DMO->OpenDatabase();
        DMO->DriverTBL->Open();
        QCOMPARE(m->DriverGrid->RowCount(), 8);
        QCOMPARE(column(m->DriverGrid, "IS_ACTIVE"), QStringList(8, "T"));
    }

    void simulationMenuOnlyForTrue_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("visible");
        // Only the exact text "True" shows the menu: "true" with a small letter does not.
        QTest::newRow("True") << "True" << true;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("missing") << QString() << false;
    }

    void simulationMenuOnlyForTrue()
    {
        QFETCH(QString, mode);
        QFETCH(bool, visible);
        // isNull, not isEmpty, marks the "missing" row; for it the Debug key is never written.
        if (!mode.isNull()) {
            TIniFile ini(db->IniFile());
            ini.WriteString("Debug", "mode", mode);
            QVERIFY(ini.UpdateFile());
        }
        auto m = showMain();
        QCOMPARE(m->SimulationRun1->menuAction()->isVisible(), visible);
        // The title is checked whether or not the menu is shown.
        QCOMPARE(m->SimulationRun1->title(), QString("Simulation Run"));
    }

    void titleClicksOrderTheRoster()
    {
        db->AddRacer("3", "Carter", "Ann");
        db->AddRacer("1", "Adams", "Zoe");
        db->AddRacer("2", "Baker", "Mia");
        // Car 4 is inactive, so the grid holds the 3 others in the order the database gives.
        db->AddRacer("4", "Aaron", "Bob", false);
        auto m = showMain();
        const QStringList stored = column(m->DriverGrid, "NAME_LAST");
        m->DriverGrid->SetCurrentRow(2);
        // The case requires that a click on the First title leaves both the order and the current
        // row as they were.
        ClickTitle(m->DriverGrid, "NAME_FIRST");
        QCOMPARE(column(m->DriverGrid, "NAME_LAST"), stored);
        QCOMPARE(m->DriverGrid->CurrentRow(), 2);
        // A click on the Last title sorts by last name and moves the current row to 0.
        ClickTitle(m->DriverGrid, "NAME_LAST");
        QCOMPARE(column(m->DriverGrid, "NAME_LAST"), (QStringList{"Adams", "Baker", "Carter"}));
        QCOMPARE(m->DriverGrid->CurrentRow(), 0);
        ClickTitle(m->DriverGrid, "CAR_ID");
        QCOMPARE(column(m->DriverGrid, "CAR_ID"), (QStringList{"1", "2", "3"}));
    }

    void navigatorMovesTheCurrentRow()
    {
        // 40 racers are enough to page through; the asserts keep the step above 1 and below 39, so
        // paging is not a single row nor a jump to the end.
        db->AddRacers(40);
        auto m = showMain();
        const int step = m->dbn->PageStep();
        QCOMPARE(step, m->DriverGrid->VisibleRowCount() - 1);
        QVERIFY(step > 1 && step < 39);
        auto click = [&](TDBNavigator::Button b) { QTest::mouseClick(m->dbn->ButtonAt(b), Qt::LeftButton); };
        // With 12 visible rows the step is 11: NextPage goes to 11, Next to 12, Last to 39,
        // NextPage stays on 39, Prior goes to 38, PriorPage to 27, First to 0, and Prior stays on
        // 0.
        click(TDBNavigator::NextPage);
        QCOMPARE(m->DriverGrid->CurrentRow(), step);
        click(TDBNavigator::Next);
        QCOMPARE(m->DriverGrid->CurrentRow(), step + 1);
        click(TDBNavigator::Last);
        QCOMPARE(m->DriverGrid->CurrentRow(), 39);
        click(TDBNavigator::NextPage);
        QCOMPARE(m->DriverGrid->CurrentRow(), 39);
        click(TDBNavigator::Prior);
        QCOMPARE(m->DriverGrid->CurrentRow(), 38);
        click(TDBNavigator::PriorPage);
        QCOMPARE(m->DriverGrid->CurrentRow(), 38 - step);
        click(TDBNavigator::First);
        QCOMPARE(m->DriverGrid->CurrentRow(), 0);
        click(TDBNavigator::Prior);
        QCOMPARE(m->DriverGrid->CurrentRow(), 0);
        // The tooltip must say 10 records, whatever the step is.
        QCOMPARE(m->dbn->ButtonAt(TDBNavigator::PriorPage)->toolTip(), QString("Move backward 10 records"));
        // A taller window pages further.
        m->resize(m->width(), m->height() + 300);
        // Retried, because the new size reaches the grid's layout later.
        QTRY_VERIFY(m->dbn->PageStep() > step);
    }

    void editDriversThenOptimiser_data()
    {
        QTest::addColumn<bool>("deactivate");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<int>("opened");
        // An unchanged roster asks kUnchanged: Yes opens the optimiser once, No does not. One
        // racer fewer asks nothing and opens it anyway, so the queued No is never used.
        QTest::newRow("unchanged, Yes") << false << int(QMessageBox::Yes) << QStringList{kUnchanged} << 1;
        QTest::newRow("unchanged, No") << false << int(QMessageBox::No) << QStringList{kUnchanged} << 0;
        QTest::newRow("one racer fewer") << true << int(QMessageBox::No) << QStringList{} << 1;
    }

    void editDriversThenOptimiser()
    {
        QFETCH(bool, deactivate);
        QFETCH(int, answer);
        QFETCH(QStringList, questions);
        QFETCH(int, opened);
        db->AddRacers(6);
        db->AddRacers(3, false, 100);
        auto m = showMain();
        QCOMPARE(m->CountED->text(), QString("6"));
        // Queued before the editor opens; the prompter gives it as the reply to the next question.
        prompter->answers << answer;
        int listed = 0;
        WhenModal<TEditDriverForm>([&](TEditDriverForm *f) {
            listed = f->DriverGD->RowCount();
            if (deactivate) {
                // The IS_ACTIVE cell of car 1 is clicked at its centre, which must turn the racer
                // inactive.
                f->DriverGD->LocateRow("CAR_ID", "1");
                QTest::mouseClick(f->DriverGD->viewport(), Qt::LeftButton, {},
                                  f->DriverGD->CellRect(f->DriverGD->CurrentRow(), "IS_ACTIVE").center());
            }
            ClickMenu(f->MainMenu, f->Close1);
        });
        ClickMenu(m->menuBar(), m->EditDrivers1);
        QCOMPARE(listed, 9);  // the editor lists everyone
        QCOMPARE(prompter->questions, questions);
        QCOMPARE(m->optimiserOpened, opened);
        // Back to active racers only, dummy cars included, and their count.
        const int active = db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T'").toInt();
        QCOMPARE(active, 8);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE IS_ACTIVE = 'T' AND DUMMY_CAR = 'F'").toInt(),
                 deactivate ? 5 : 6);
        QCOMPARE(m->DriverGrid->RowCount(), active);
        QCOMPARE(column(m->DriverGrid, "IS_ACTIVE"), QStringList(active, "T"));
        QCOMPARE(m->CountED->text(), QString::number(active));
    }

    void runRaceHidesRosterCommands_data()
    {
        QTest::addColumn<int>("racers");
        QTest::addColumn<bool>("started");
        QTest::newRow("eight racers") << 8 << true;
        QTest::newRow("too few for a heat") << 3 << false;
    }

    void runRaceHidesRosterCommands()
    {
        QFETCH(int, racers);
        QFETCH(bool, started);
        db->AddRacers(racers);
        auto m = showMain();
        ClickMenu(m->menuBar(), m->RunRace1);
        // With 8 racers the race starts on the Run tab with the label showing 8; with 3 it stays
        // on the Driver tab and the label is empty.
        QCOMPARE(m->PC1->currentWidget(), started ? m->RunTS : m->DriverTS);
        QCOMPARE(m->RacersLBL->text(), started ? QString::number(racers) : QString());
        // Too few racers, or (no schedule has been built) nothing to run yet.
        QCOMPARE(prompter->messages.size(), 1);
        QVERIFY(!started || prompter->messages.first().startsWith("There is no schedule for this race size"));
        // The roster commands are hidden only once a race has started; Staging Sheets stays in
        // both cases.
        for (QAction *a : {m->RunRace1, m->EditDrivers1, m->ClearResults1, m->DummyCars1, m->PrintAnalysis1})
            QCOMPARE(a->isVisible(), !started);
        QVERIFY(m->StagingSheets1->isVisible());
    }

    // Pictures for the README: VELLORAN_SCREENSHOTS=<folder> ctest -R tst_main
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VELLORAN_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("VELLORAN_SCREENSHOTS not set");
        const char *names[][3] = {{"17", "Alvarez", "Maria"},   {"4", "Brennan", "Liam"},   {"22", "Chen", "Wei"},
                                  {"9", "Dubois", "Claire"},    {"31", "Eriksen", "Nils"},  {"12", "Fischer", "Anna"},
                                  {"8", "Garcia", "Diego"},     {"27", "Hughes", "Owen"},   {"5", "Ivanova", "Daria"},
                                  {"14", "Jensen", "Karl"},     {"3", "Kowalski", "Jan"},   {"19", "Van Der Berg", "Anna Marie"},
                                  {"25", "Smith, Jr.", "John"}};
        int i = 0;
        for (const auto &n : names)
            db->AddRacer(n[0], n[1], n[2], i++ % 6 != 5);
        auto m = showMain();
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(m->grab().save(dir + "/main-window.png"));
        // The editor picture is taken with row 2 open for editing; Cancel and then Abort leave
        // without storing anything.
        WhenModal<TEditDriverForm>([&](TEditDriverForm *f) {
            f->DriverGD->SetCurrentRow(2);
            ClickMenu(f->MainMenu, f->EditDriver1);
            QVERIFY(f->grab().save(dir + "/driver-editor.png"));
            QTest::mouseClick(f->CancelBTN, Qt::LeftButton);
            ClickMenu(f->MainMenu, f->Abort1);
        });
        ClickMenu(m->menuBar(), m->EditDrivers1);
    }
};

QTEST_MAIN(TstMain)
#include "tst_main.moc"
