/*
 * Drives the standings window from the main window's menu against a seeded race database. The
 * cases check that opening, refreshing and closing the window leave every stored row as it was,
 * and that the window follows the database version and each accepted heat result. They also check
 * that the export commands write their files or report errors. Before each case, init builds a
 * fresh test database, seeds it, removes the user settings file and shows a new main window. The
 * scripted prompter answers file requests from its queued fileNames and records messages and
 * errors for the cases to compare.
 */
#include "environment.h"
#include "heatspage.h"
#include "messages.h"
#include "seededmeet.h"
#include "tmain.h"
#include "tstandingsform.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace SeededMeet;

// The standings window as the operator uses it, from the main window's menu.
class TstStandingsForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestRaceDb> m_db;
    // Destroyed in cleanup after the standings window and before the database it reads.
    std::unique_ptr<TMain> m_main;
    TScriptedPrompter m_prompter;

    // Every stored row of every table, as text.
    QString storedState()
    {
        // Each column value is followed by '|' and each row by a newline, and NULL is written as
        // "<null>" so that it differs from empty text; every keyed table is read in key order, so
        // two snapshots are equal only when the stored content is equal.
        QString text;
        for (const char *sql : {"SELECT * FROM DRIVERS ORDER BY DID", "SELECT * FROM HEATS ORDER BY HID",
                                "SELECT * FROM SYSTEM", "SELECT * FROM CS_DUMMY ORDER BY DID"}) {
            QSqlQuery q(m_db->Side());
            // On a failed query the error text becomes the snapshot, so a later comparison fails
            // with the reason visible instead of passing on two empty strings.
            if (!q.exec(QLatin1String(sql)))
                return q.lastError().text();
            while (q.next()) {
                for (int c = 0; c < q.record().count(); ++c)
                    text += (q.isNull(c) ? QString("<null>") : q.value(c).toString()) + '|';
                text += '\n';
            }
        }
        return text;
    }

    // Looks the action up by object name among the main window's children and yields null when
    // none matches, which the callers check before triggering where it matters.
    QAction *menuCommand(const char *name) { return m_main->findChild<QAction *>(QLatin1String(name)); }

    // Scans the grid for the row whose car-id cell equals car and returns -1 when none does; it
    // needs the standings window to be open, since it reads through StandingsForm.
    static int rowOfCar(const QString &car)
    {
        for (int r = 0; r < StandingsForm->StandingsSG->rowCount(); ++r)
            if (StandingsForm->StandingsSG->item(r, TStandingsForm::colCarId)->text() == car)
                return r;
        return -1;
    }
    static QString cell(int row, int col) { return StandingsForm->StandingsSG->item(row, col)->text(); }

private slots:
    // The prompter is installed and the settings file removed before the main window is built, and
    // the database is seeded first, so the window opens on the seeded meet at its designed size.
    void init()
    {
        SetPrompter(&m_prompter);
        // Assigning a fresh prompter drops answers queued and messages recorded by the previous
        // case.
        m_prompter = TScriptedPrompter();
        m_db = std::make_unique<TTestRaceDb>();
        QVERIFY2(m_db->IsValid(), qPrintable(m_db->Error()));
        QFile::remove(Env::UserIniFileName);
        Seed(*m_db);
        m_main = std::make_unique<TMain>();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    // The standings window goes first, then the main window, then the database; the prompter is
    // detached last, so no window is left pointing at the member.
    void cleanup()
    {
        delete StandingsForm;
        m_main.reset();
        m_db.reset();
        SetPrompter(nullptr);
    }

    void opensFromTheMenuAndChangesNothing()
    {
        // The stage window's scores are stored as the latest selection left them.
        QSqlQuery q(m_db->Side());
        // The snapshot is taken after this update, so every later comparison also proves that the
        // window does not rewrite this stored score.
        QVERIFY(q.exec("UPDATE DRIVERS SET SCORE = 3 WHERE DRIVER_ID = 20"));
        const QString before = storedState();
        QAction *open = menuCommand("Standings1");
        QVERIFY(open && open->isEnabled());
        open->trigger();
        QVERIFY(StandingsForm);
        QVERIFY(QTest::qWaitForWindowExposed(StandingsForm));
        QCOMPARE(StandingsForm->windowTitle(), QString("Standings"));
        // Not modal, so trigger returns at once and the test keeps driving the window while it
        // stays open.
        QVERIFY(!StandingsForm->isModal());
        QCOMPARE(StandingsForm->StandingsSG->rowCount(), RealRacers);
        QCOMPARE(
            StandingsForm->StatusLBL->text(),
            QString(
                "Qualifying is complete. Sweet 16 cut at total 10: 4 racers are tied for the last 2 places "
                "(marked)."));
        // Ties are shown as ties; the racers tied at the cut are marked.
        QCOMPARE(cell(0, TStandingsForm::colRank), QString("1"));
        // "2=" is how a rank shared by tied racers is shown.
        QCOMPARE(cell(1, TStandingsForm::colRank), QString("2="));
        // Racers 14 to 17 are the four tied for the last two places named in the status text;
        // exactly these have the marked name background, and every other racer must not have it.
        for (int racer = 0; racer < RealRacers; ++racer) {
            const int r = rowOfCar(CarId(racer));
            const bool tied = racer >= 14 && racer <= 17;
            QCOMPARE(StandingsForm->StandingsSG->item(r, TStandingsForm::colName)->background().color() ==
                         QColor(0xFF, 0xE0, 0x8A),
                     tied);
        }
        // The racer without a finish sorts last, with blank rank and total rather than a number.
        const int last = RealRacers - 1;
        QCOMPARE(cell(last, TStandingsForm::colCarId), CarId(NoFinishRacer));
        QCOMPARE(cell(last, TStandingsForm::colRank), QString());
        QCOMPARE(cell(last, TStandingsForm::colTotal), QString());
        QCOMPARE(cell(rowOfCar(CarId(1)), TStandingsForm::colStage), QString("Champion"));

        // Opening it again, refreshing and closing it change nothing stored either.
        open->trigger();
        // The second trigger runs with the window already open, and Refresh reloads it; neither
        // may write anything.
        QTest::mouseClick(StandingsForm->RefreshBTN, Qt::LeftButton);
        QCOMPARE(storedState(), before);
        QCOMPARE(m_db->Dmo()->RacerCount, RaceSize);

        // Screenshots are taken only when this variable names a directory, and the window is given
        // a fixed size before it is grabbed.
        const QString dir = qEnvironmentVariable("VELLORAN_SCREENSHOTS");
        if (!dir.isEmpty()) {
            StandingsForm->resize(760, 620);
            QVERIFY(StandingsForm->grab().save(QDir(dir).filePath("standings-window.png")));
            QVERIFY(m_main->grab().save(QDir(dir).filePath("main-window-results-menu.png")));
        }
        QTest::mouseClick(StandingsForm->CloseBTN, Qt::LeftButton);
        // Polls, processing events, until StandingsForm reads null after the close.
        QTRY_VERIFY(!StandingsForm);
        QCOMPARE(storedState(), before);
    }

    // A database without lane times shows no time columns.
    void olderDatabaseShowsNoTimes()
    {
        // The time columns are first shown at the current version; only the in-memory
        // DatabaseVersion is lowered, and Refresh rereads it to hide both columns while keeping
        // every racer row.
        menuCommand("Standings1")->trigger();
        QVERIFY(!StandingsForm->StandingsSG->isColumnHidden(TStandingsForm::colBestTime));
        m_db->Dmo()->DatabaseVersion = 1;
        QTest::mouseClick(StandingsForm->RefreshBTN, Qt::LeftButton);
        QVERIFY(StandingsForm->StandingsSG->isColumnHidden(TStandingsForm::colBestTime));
        QVERIFY(StandingsForm->StandingsSG->isColumnHidden(TStandingsForm::colAverageTime));
        QCOMPARE(StandingsForm->StandingsSG->rowCount(), RealRacers);
    }

    // An Accept on the heats page reaches the open window.
    void followsEveryAccept()
    {
        QSqlQuery q(m_db->Side());
        // Round 4 not run yet: no cut.
        QVERIFY(q.exec("UPDATE HEATS SET FINISH = NULL WHERE RACERS = 24 AND ROUND = 3"));
        menuCommand("Standings1")->trigger();
        QVERIFY(StandingsForm);
        QCOMPARE(StandingsForm->StatusLBL->text(),
                 QString("Qualifying is still running: totals so far (lower is better)."));
        const int racer0 = rowOfCar(CarId(0));
        QCOMPARE(cell(racer0, TStandingsForm::colTotal), QString("3"));

        m_main->RunRace1Click();
        THeatsPage *page = m_main->HeatsPage;
        // Round pages are counted from 0, so index 3 is round 4; with four lanes per heat, Slot(0,
        // 3) / 4 is racer 0's heat and % 4 its lane.
        page->RoundPC->setCurrentIndex(3);
        page->HeatPC->setCurrentIndex(Slot(0, 3) / 4);
        QCOMPARE(page->ShownRound(), 3);
        // Ready must be pressed before the place buttons take clicks.
        QTest::mouseClick(page->ReadyBTN, Qt::LeftButton);
        // Racer 0 comes in last, the other lanes keep their order.
        const int lane0 = Slot(0, 3) % 4;
        // PlaceButtons is indexed lane * 4 + place index; with lane0 = 1, lane 0 gets index 0
        // (first), lane 1 gets 7 (fourth), lane 2 gets 9 (second) and lane 3 gets 14 (third).
        for (int lane = 0, place = 1; lane < 4; ++lane)
            QTest::mouseClick(page->PlaceButtons[lane * 4 + (lane == lane0 ? 3 : place++ - 1)],
                              Qt::LeftButton);
        QTest::mouseClick(page->AcceptBTN, Qt::LeftButton);
        QVERIFY(m_prompter.errors.isEmpty());

        // Last place adds 4 to the total of 3, giving 7, and the heat count goes to 4, all without
        // pressing Refresh in the standings window.
        QCOMPARE(cell(rowOfCar(CarId(0)), TStandingsForm::colTotal), QString("7"));
        QCOMPARE(cell(rowOfCar(CarId(0)), TStandingsForm::colHeats), QString("4"));
    }

    // The export commands ask for the file, add the missing suffix, say
    // where the file went or, through the error box, why it could not be written.
    void exportCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("header"); // start of the file after a CSV's byte order mark; empty: fails
        // A name given without a suffix gets ".xlsx"; a workbook is a zip archive, so its bytes
        // start with "PK".
        QTest::newRow("workbook") << "ExportWorkbook1"
                                  << "meet"
                                  << "meet.xlsx"
                                  << "PK";
        QTest::newRow("standings CSV") << "ExportStandings1"
                                       << "standings.csv"
                                       << "standings.csv"
                                       << "Rank,Tie,Car ID,Driver Name";
        // A suffix the operator gave is kept as it is, even when it is not ".csv".
        QTest::newRow("roster CSV") << "ExportRoster1"
                                    << "team.txt"
                                    << "team.txt"
                                    << "Car ID,";
        // The "gone" folder does not exist, so the write fails; the empty header marks this row as
        // the failing one.
        QTest::newRow("folder missing") << "ExportHeatResults1"
                                        << "gone/heats.csv"
                                        << "gone/heats.csv"
                                        << "";
    }
    void exportCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, header);
        // Paths are joined by plain concatenation, so these rows rely on Dir() ending in a
        // separator.
        const QString dir = m_db->Dir();
        m_prompter.fileNames << dir + chosen;
        QAction *a = menuCommand(command.toLatin1().constData());
        QVERIFY(a);
        a->trigger();
        QFile file(dir + written);
        // On failure exactly one error is shown, it names the full path, and no partial file is
        // left behind.
        if (header.isEmpty()) {
            QCOMPARE(m_prompter.errors.size(), 1);
            QVERIFY2(m_prompter.errors.first().startsWith("Cannot write the file " + dir + written),
                     qPrintable(m_prompter.errors.first()));
            QVERIFY(!file.exists());
            return;
        }
        QVERIFY2(m_prompter.errors.isEmpty(), qPrintable(m_prompter.errors.join('\n')));
        QCOMPARE(m_prompter.messages, QStringList("Exported to " + dir + written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each CSV starts with the UTF-8 byte order mark before its header, while the workbook is
        // compared from its first byte.
        const QByteArray start =
            written.endsWith(".xlsx") ? header.toUtf8() : "\xEF\xBB\xBF" + header.toUtf8();
        QVERIFY2(file.readAll().startsWith(start), qPrintable(header));
    }

    // Cancelling the file dialog writes nothing and says nothing.
    void exportCancelled()
    {
        // With no file name queued, the file request returns no name, which the command handles as
        // a Cancel: nothing is shown and nothing is written.
        menuCommand("ExportWorkbook1")->trigger();
        QVERIFY(m_prompter.messages.isEmpty() && m_prompter.errors.isEmpty());
    }
};

QTEST_MAIN(TstStandingsForm)
#include "tst_standingsform.moc"
