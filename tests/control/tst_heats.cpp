/*
 * Drives the heats page with clicks and key presses over a seeded race database, with the display
 * board window running beside it. TRunningRace builds the race, creates the board on the loopback
 * address and shows the page. It also installs a scripted prompter that answers questions from a
 * queue and records messages, questions and errors. Its helpers click round tabs, heat tabs and
 * place buttons, with lane and place counted from 1. The tests then compare what the page shows,
 * what TestRace reads back from HEATS and the status row, and what the board received.
 */
#include "../display/loopback.h"
#include "heatspage.h"
#include "messages.h"
#include "tanalysisform.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "toptimiserdata.h"
#include "tst_heats_race.h"
#include "tstringgrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
// Fill colour of a chosen place button. highlightedPlaces compares each button against it.
const QColor kHighlight(0x5A, 0xF8, 0xAD);
// Warning panel colour when no place is repeated in the heat. A repeated place turns the panel
// red.
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

// A race on a fresh database with the heats page and the board window, the
// race started and the first heat loaded.
struct TRunningRace
{
    // Members are constructed before this body runs, so the page already exists when the race is
    // built. DisplayMain is cleared and ListenAddress set before the board is created here, so
    // both take effect for it.
    explicit TRunningRace(int racers)
    {
        DisplayMain = nullptr;
        TDisplayMain::ListenAddress = OwnLoopbackAddress();
        TestRace::Build(db, racers);
        board = std::make_unique<TDisplayMain>();
        page.resize(700, 600);
        page.show();
    }
    // Returns the page's RunRace1Click result, which is false when the race cannot start, as with
    // fewer than four racers.
    bool Start() { return page.RunRace1Click(); }

    void ClickRound(int index)
    {
        QTabBar *bar = page.RoundPC->tabBar();
        // Clicks the tab's centre on the bar instead of setting the index, so the page's own
        // tab-change handling runs, including any questions it asks.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    void ClickHeat(int index)
    {
        QTabBar *bar = page.HeatPC->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    // lane and place from 1
    void ClickPlace(int lane, int place)
    {
        // Buttons are stored four per lane, lane by lane. For example, lane 2 place 3 is index
        // (2-1)*4+3-1 = 6.
        TPlaceButton *b = page.PlaceButtons[(lane - 1) * 4 + place - 1];
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // Column 3 of the heat grid holds the finish, and grid rows are lanes counted from 1.
    QString FinishCell(int lane) const { return page.HeatSG->Cell(3, lane); }
    // Reads the stored finish for the race size the data module currently counts.
    QVariant Stored(int round, int heat, int lane) { return TestRace::Finish(db, racers(), round, heat, lane); }
    int racers() const { return DMO->RacerCount; }

    // Members are destroyed in reverse order, so the page and the board go before the prompter
    // scope and the database.
    TTestRaceDb db;
    TScriptedPrompter prompter;
    TPrompterScope scope{&prompter};
    std::unique_ptr<TDisplayMain> board;
    THeatsPage page;
};

// Only tabs marked visible are counted, so heat tabs hidden for a smaller race or stage are left
// out.
QStringList visibleHeatTabs(const THeatsPage &page)
{
    QStringList captions;
    for (int i = 0; i < page.HeatPC->count(); ++i)
        if (page.HeatPC->isTabVisible(i))
            captions << page.HeatPC->tabText(i);
    return captions;
}

// Clicks "Absent..." and, in the menu it opens, the racer of lane (from 1).
bool chooseAbsent(THeatsPage &page, int lane)
{
    bool clicked = false;
    // Queued before the click so that it runs once the menu is up and events are processed. It
    // picks the lane's action by object name from the active popup.
    QTimer::singleShot(0, &page, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *action = menu ? menu->findChild<QAction *>(QString("AbsentLane%1").arg(lane)) : nullptr;
        // With no menu, or no action for that lane, any open menu is closed so the click below
        // returns, and false is reported.
        if (!action) {
            if (menu)
                menu->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        clicked = true;
    });
    QTest::mouseClick(page.AbsentBTN, Qt::LeftButton);
    return clicked;
}

// Lists the places, counted from 1, whose button in this lane shows the highlight colour.
QList<int> highlightedPlaces(const THeatsPage &page, int lane)
{
    QList<int> places;
    for (int c = 0; c < 4; ++c)
        if (page.PlaceButtons[(lane - 1) * 4 + c]->Color() == kHighlight)
            places << c + 1;
    return places;
}
}

class TstHeats : public QObject
{
    Q_OBJECT
private slots:
    void heatTabsFollowRaceSize_data();
    void heatTabsFollowRaceSize();
    void tooFewRacersStartNothing();
    void roundActionCodes_data();
    void roundActionCodes();
    void placeEntry();
    void acceptNeedsEveryCarsPlace_data();
    void acceptNeedsEveryCarsPlace();
    void dummyLanesPlaceThemselves();
    void deadHeatAsks_data();
    void deadHeatAsks();
    void goingBackOverARunHeatAsks_data();
    void goingBackOverARunHeatAsks();
    void keyboardRunsAWholeRound_data();
    void keyboardRunsAWholeRound();
    void backspaceUndoesTheLastEntry();
    void absentRacerRunsEmpty();
    void heatOfEmptyLanesIsAcceptedAsItIs();
    void progressShowsWhatIsStored();
    void statusFollowsTheOperator();
    void leavingAHeatAsks_data();
    void leavingAHeatAsks();
    void roundChangeAsksNothing();
    void roundRunAfterAnAnalysisCounts_data();
    void roundRunAfterAnAnalysisCounts();
    void databaseErrorsReachTheErrorBox();
    void raceSizeWithoutScheduleSaysSo();
    void stageListTabs_data();
    void stageListTabs();
    void screenshot();
};

void TstHeats::heatTabsFollowRaceSize_data()
{
    QTest::addColumn<int>("racers");
    QTest::addColumn<QStringList>("captions");
    // Heat tabs shown by Sweet 16, Elite 8, Final 4; 0: the race is too small, a message says so.
    QTest::addColumn<QList<int>>("stageTabs");
    // 24 racers give six heats a round. The first tab's caption has no dash and the rest do.
    QTest::newRow("24 racers") << 24 << QStringList{"Heat 1", "Heat - 2", "Heat - 3", "Heat - 4", "Heat - 5", "Heat - 6"}
                               << QList<int>{4, 2, 1};
    QTest::newRow("16 racers run every stage")
        << 16 << QStringList{"Heat 1", "Heat - 2", "Heat - 3", "Heat - 4"} << QList<int>{4, 2, 1};
    QTest::newRow("12 racers have no Sweet 16")
        << 12 << QStringList{"Heat 1", "Heat - 2", "Heat - 3"} << QList<int>{0, 2, 1};
    QTest::newRow("8 racers have no Sweet 16")
        << 8 << QStringList{"Heat 1", "Heat - 2"} << QList<int>{0, 2, 1};
    QTest::newRow("4 racers run the Final 4 only") << 4 << QStringList{"Heat 1"} << QList<int>{0, 0, 1};
}

void TstHeats::heatTabsFollowRaceSize()
{
    QFETCH(int, racers);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, stageTabs);
    TRunningRace race(racers);
    // The spy catches the race size the page sends when the race starts.
    QSignalSpy size(&race.page, &THeatsPage::RaceSizeChanged);
    QVERIFY(race.Start());
    // The first argument of the first emission is the racer count.
    QCOMPARE(size.value(0).value(0).toInt(), racers);
    QVERIFY(race.page.Panel1->isVisible());
    QCOMPARE(visibleHeatTabs(race.page), captions);
    // From the second tab on, tab widgets are named Heat2, Heat3 and so on.
    for (int i = 1; i < captions.size(); ++i)
        QCOMPARE(race.page.HeatPC->widget(i)->objectName(), QString("Heat%1").arg(i + 1));
    for (int i = 0; i < captions.size(); ++i)
        QVERIFY(race.page.IsHeatTabHighlighted(i));

    // Stage tabs 4, 5 and 6 follow the first rounds and need 16, 8 and 4 racers, with four racers
    // to a heat.
    const char *const stages[] = {"Sweet 16", "Elite 8", "Final 4"};
    const int stageRacers[] = {16, 8, 4};
    for (int s = 0; s < 3; ++s) {
        // Taken before the click, to show that a stage too small to run loads nothing and writes
        // no status.
        const int roundBefore = race.page.ShownRound();
        const QString statusBefore = TestRace::StatusRow(race.db);
        race.ClickRound(4 + s);
        QCOMPARE(visibleHeatTabs(race.page), captions.mid(0, stageTabs[s]));
        QCOMPARE(race.page.StageSizeLBL->isVisible(), stageTabs[s] == 0);
        if (stageTabs[s] > 0) {
            // The heat tabs are moved onto the round tab now shown.
            QCOMPARE(race.page.HeatPC->parentWidget(), race.page.RoundPC->widget(4 + s));
            QCOMPARE(race.page.ShownRound(), 4 + s);
            continue;
        }
        QCOMPARE(race.page.StageSizeLBL->parentWidget(), race.page.RoundPC->widget(4 + s));
        // For 12 racers on the Sweet 16, this reads: "This race of 12 racers is too small for the
        // Sweet 16, which needs 16 racers in 4 heats."
        QCOMPARE(race.page.StageSizeLBL->text(),
                 QString("This race of %1 racers is too small for the %2, which needs %3 racers in %4 heats.")
                     .arg(racers)
                     .arg(stages[s])
                     .arg(stageRacers[s])
                     .arg(stageRacers[s] / 4));
        // Nothing is loaded for a stage that cannot run.
        QCOMPARE(race.page.ShownRound(), roundBefore);
        QCOMPARE(TestRace::StatusRow(race.db), statusBefore);
    }
    race.ClickRound(1);
    QCOMPARE(visibleHeatTabs(race.page), captions);
    QVERIFY(!race.page.StageSizeLBL->isVisible());
    // A second start frees the tabs of the first and builds them anew.
    QVERIFY(race.Start());
    QCOMPARE(race.page.HeatPC->count(), captions.size());
    QCOMPARE(race.page.RoundPC->currentIndex(), 0);
    QVERIFY(race.prompter.errors.isEmpty());
}

void TstHeats::tooFewRacersStartNothing()
{
    // Three racers are fewer than one heat needs, so Start shows a message, the panel stays hidden
    // and no status row is written.
    TRunningRace race(3);
    QVERIFY(!race.Start());
    QCOMPARE(race.prompter.messages.size(), 1);
    QVERIFY(race.prompter.messages[0].contains("at least 4 active racers"));
    QVERIFY(!race.page.Panel1->isVisible());
    QCOMPARE(TestRace::StatusRow(race.db), QString());
}

void TstHeats::roundActionCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    // Tab object names map to action codes. An unknown name and an empty one both give 1.
    QTest::newRow("Round1TS") << "Round1TS" << 0;
    QTest::newRow("Round4TS") << "Round4TS" << 3;
    QTest::newRow("Final4TS") << "Final4TS" << 6;
    QTest::newRow("ChampTS") << "ChampTS" << 7;
    QTest::newRow("Display16TS") << "Display16TS" << 8;
    QTest::newRow("Display4TS") << "Display4TS" << 10;
    QTest::newRow("unknown") << "Round5TS" << 1;
    QTest::newRow("empty") << "" << 1;
}

void TstHeats::roundActionCodes()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QCOMPARE(THeatsPage::RoundActionCode(name), code);
}

void TstHeats::placeEntry()
{
    TRunningRace race(24);
    QVERIFY(race.Start());
    // Place buttons stay hidden until Ready announces the heat.
    for (TPlaceButton *b : race.page.PlaceButtons)
        QVERIFY(!b->isVisible());
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    QVERIFY(!race.page.ReadyBTN->isVisible());
    for (TPlaceButton *b : race.page.PlaceButtons) {
        QVERIFY(b->isVisible());
        QCOMPARE(b->Color(), QColor(Qt::white));
    }

    // Lane 1 is clicked to 2 and then to 3, and only 3 stays highlighted. The grid shows 3, and
    // the heat counts as changed, so Accept is enabled.
    race.ClickPlace(1, 2);
    race.ClickPlace(1, 3);
    QCOMPARE(highlightedPlaces(race.page, 1), QList<int>{3});
    QCOMPARE(race.page.PlaceButtons[1]->Color(), QColor(Qt::black));
    QCOMPARE(race.page.PlaceButtons[2]->FontColor(), QColor(Qt::white));
    QCOMPARE(race.FinishCell(1), QString("3"));
    QVERIFY(race.page.FinishChanged());
    QVERIFY(race.page.AcceptBTN->isEnabled());

    // Lanes 1 and 3 both on place 1 turn the warning panel red. Moving lane 3 to place 2 clears
    // it.
    race.ClickPlace(1, 1);
    race.ClickPlace(3, 1);
    QCOMPARE(race.page.WarningPNL->palette().color(QPalette::Window), QColor(Qt::red));
    race.ClickPlace(3, 2);
    QCOMPARE(race.page.WarningPNL->palette().color(QPalette::Window), kSkyBlue);
    QCOMPARE(highlightedPlaces(race.page, 3), QList<int>{2});
    QCOMPARE(race.FinishCell(3), QString("2"));

    // A click beside the buttons enters nothing.
    QTest::mouseClick(race.page.Panel2, Qt::LeftButton, {}, QPoint(5, 130));
    QCOMPARE(race.FinishCell(2), QString());
    QVERIFY(race.prompter.errors.isEmpty());
}

void TstHeats::acceptNeedsEveryCarsPlace_data()
{
    QTest::addColumn<QVariant>("lane2Before");
    QTest::addColumn<QList<int>>("blank");  // lanes (from 1) left without a place
    QTest::addColumn<QString>("message");
    QTest::newRow("lane 2 blank, never run")
        << QVariant() << QList<int>{2} << "Lane 2 has no place yet. Nothing is stored until every lane with a car has its place.";
    QTest::newRow("lane 2 blank when run before")
        << QVariant(4) << QList<int>{2} << "Lane 2 has no place yet. Nothing is stored until every lane with a car has its place.";
    QTest::newRow("lanes 2 and 4 blank")
        << QVariant() << QList<int>{2, 4} << "Lanes 2 and 4 have no place yet. Nothing is stored until every lane with a car has its place.";
}

// A blank lane would total 0 and beat every finish: nothing is stored until
// every lane has its place, and then the whole heat is stored at once.
void TstHeats::acceptNeedsEveryCarsPlace()
{
    QFETCH(QVariant, lane2Before);
    QFETCH(QList<int>, blank);
    QFETCH(QString, message);
    TRunningRace race(24);
    // Lane 2 (index 1) of round 2 heat 3 gets a stored place of 4, or none, before the page
    // starts.
    TestRace::SetFinish(race.db, 24, 1, 2, 1, lane2Before);
    QVERIFY(race.Start());
    race.ClickRound(1);
    race.ClickHeat(2);
    QCOMPARE(race.FinishCell(2), lane2Before.isNull() ? QString() : QString("4"));
    race.prompter.answers << int(QMessageBox::Yes);  // Reset on a heat with a stored place asks
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    QTest::mouseClick(race.page.ResetBTN, Qt::LeftButton);
    // Places each lane would get. Lanes listed in blank are skipped before the first Accept.
    const QList<int> wanted = {2, 4, 1, 3};
    for (int lane = 1; lane <= 4; ++lane)
        if (!blank.contains(lane))
            race.ClickPlace(lane, wanted[lane - 1]);
    QVERIFY(race.page.AcceptBTN->isEnabled());
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);

    // The refusal comes as a message, not an error. Lane 2's earlier place, the Ready status and
    // the shown heat are all left as they were.
    QCOMPARE(race.prompter.messages, QStringList{message});
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(1, 2, lane), lane == 1 ? lane2Before : QVariant());
    QCOMPARE(TestRace::StatusRow(race.db), QString("1,2,Ready,24"));
    QVERIFY(race.page.FinishChanged());
    QVERIFY(race.page.AcceptBTN->isEnabled());
    QCOMPARE(race.page.ShownHeat(), 2);

    // Once the blank lanes are filled, the same Accept stores all four lanes and moves on.
    for (int lane : blank)
        race.ClickPlace(lane, wanted[lane - 1]);
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(1, 2, lane).toInt(), wanted[lane]);
    // Four finishes in the whole table: only this heat's four lanes are stored.
    QCOMPARE(race.db.Scalar("SELECT COUNT(*) FROM HEATS WHERE FINISH IS NOT NULL").toInt(), 4);
    QCOMPARE(TestRace::StatusRow(race.db), QString("1,2,Done,24"));
    QCOMPARE(race.board->SG1->Cell(0, 1), QString("1st"));
    QVERIFY(!race.page.FinishChanged());
    // A highlighted heat tab marks a heat not yet run, and the highlight goes once the heat is
    // stored.
    QVERIFY(!race.page.IsHeatTabHighlighted(2));
    // The next heat is loaded; the boards keep the result.
    QCOMPARE(race.page.ShownRound(), 1);
    QCOMPARE(race.page.ShownHeat(), 3);
    QVERIFY(race.page.ReadyBTN->isVisible());
    QCOMPARE(race.board->LastPushStatus(), QString("Done"));
    QCOMPARE(race.prompter.messages.size(), 1);
    QVERIFY(race.prompter.errors.isEmpty());
}

// Racers 22 and 23 are dummy cars: heat 6 of round 1 races two cars.
void TstHeats::dummyLanesPlaceThemselves()
{
    TRunningRace race(24);
    QSqlQuery(race.db.Side()).exec("UPDATE DRIVERS SET DUMMY_CAR = 'T' WHERE DRIVER_ID >= 22");
    QVERIFY(race.Start());
    race.ClickHeat(5);
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    // Lane 2 is placed first, and lane 3 stays blank until lane 1 is placed too. Dummy lanes take
    // their places only when every car has one.
    race.ClickPlace(2, 1);
    QCOMPARE(race.FinishCell(3), QString());
    race.ClickPlace(1, 2);
    // Once both cars have places the empty lanes show theirs.
    QCOMPARE(race.FinishCell(3), QString("3"));
    QCOMPARE(race.FinishCell(4), QString("4"));
    QCOMPARE(highlightedPlaces(race.page, 4), QList<int>{4});
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    // The dummy lanes take 3 and 4 after the two cars' 2 and 1, with no message or question.
    const QList<int> stored = {2, 1, 3, 4};
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(0, 5, lane).toInt(), stored[lane]);
    QVERIFY(race.prompter.messages.isEmpty());
    QVERIFY(race.prompter.questions.isEmpty());
}

void TstHeats::deadHeatAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No stores nothing") << int(QMessageBox::No);
    QTest::newRow("Yes stores the dead heat") << int(QMessageBox::Yes);
}

void TstHeats::deadHeatAsks()
{
    QFETCH(int, answer);
    TRunningRace race(24);
    QVERIFY(race.Start());
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    // Lanes 2 and 3 both on place 1 make the dead heat that Accept asks about.
    const QList<int> places = {3, 1, 1, 4};
    for (int lane = 1; lane <= 4; ++lane)
        race.ClickPlace(lane, places[lane - 1]);
    race.prompter.answers << answer;
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    QCOMPARE(race.prompter.questions, QStringList{"Lanes 2 and 3 have place 1. Store this as a dead heat?"});
    const bool yes = answer == QMessageBox::Yes;
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(0, 0, lane), yes ? QVariant(places[lane]) : QVariant());
    // No leaves all four lanes unstored, and the same heat stays shown with its entries pending.
    if (!yes) {
        QCOMPARE(race.page.ShownHeat(), 0);
        QVERIFY(race.page.FinishChanged());
        return;
    }
    // The board labels the stored places: two winners, no 2nd.
    QStringList labels;
    for (int r = 1; r <= 4; ++r)
        labels << race.board->SG1->Cell(0, r);
    QCOMPARE(labels, (QStringList{"1st", "1st", "3rd", "4th"}));
}

void TstHeats::goingBackOverARunHeatAsks_data()
{
    QTest::addColumn<bool>("reset");       // Reset, else Ready
    QTest::addColumn<bool>("laterStage");  // the heat is not run, but the Final 4 is
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    // Each question is a reason (the heat was run, or a later stage has begun) followed by what
    // the pressed button would do.
    const QString run = "Round 1 Heat 2 has already been run. ";
    const QString later = "A later stage has already begun. ";
    const QString ready = "Show this heat on the boards again?";
    const QString reset = "Clear its places on screen to run it again? The stored places stay until Accept.";
    QTest::newRow("Ready on a run heat, No") << false << false << int(QMessageBox::No) << run + ready;
    QTest::newRow("Ready on a run heat, Yes") << false << false << int(QMessageBox::Yes) << run + ready;
    QTest::newRow("Ready after the champion, No") << false << true << int(QMessageBox::No) << later + ready;
    QTest::newRow("Reset on a run heat, No") << true << false << int(QMessageBox::No) << run + reset;
    QTest::newRow("Reset on a run heat, Yes") << true << false << int(QMessageBox::Yes) << run + reset;
    QTest::newRow("Reset after the champion, Yes") << true << true << int(QMessageBox::Yes) << later + reset;
}

void TstHeats::goingBackOverARunHeatAsks()
{
    QFETCH(bool, reset);
    QFETCH(bool, laterStage);
    QFETCH(int, answer);
    QFETCH(QString, question);
    TRunningRace race(24);
    if (laterStage) {
        // Only a finish in round index 6 is stored, so this heat is unrun but a later stage has
        // begun.
        TestRace::SetFinish(race.db, 24, 6, 0, 2, 1);
    } else {
        // Round 1 heat 2 is fully stored, with lane k (from 0) on place k+1.
        for (int lane = 0; lane < 4; ++lane)
            TestRace::SetFinish(race.db, 24, 0, 1, lane, lane + 1);
    }
    QVERIFY(race.Start());
    race.ClickHeat(1);
    if (reset) {
        // Reset works on an announced heat: announce it first (asked too).
        race.prompter.answers << int(QMessageBox::Yes);
        QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
        // Clears the Ready question, so only the question under test is compared.
        race.prompter.questions.clear();
    }
    const QString statusBefore = TestRace::StatusRow(race.db);
    const int pushes = race.board->PushCount();
    race.prompter.answers << answer;
    QTest::mouseClick(reset ? race.page.ResetBTN : race.page.ReadyBTN, Qt::LeftButton);
    QCOMPARE(race.prompter.questions, QStringList{question});
    const bool yes = answer == QMessageBox::Yes;
    // Yes announces round 1 heat 2 (indexes 0 and 1) as Ready. No leaves the status row untouched.
    QCOMPARE(TestRace::StatusRow(race.db), yes ? QString("0,1,Ready,24") : statusBefore);
    // A Reset that leaves the status as it was rebuilds nothing.
    if (!reset)
        QCOMPARE(race.board->PushCount(), yes ? pushes + 1 : pushes);
    if (reset)
        QCOMPARE(race.FinishCell(1), yes || laterStage ? QString() : QString("1"));
    else
        QCOMPARE(race.page.ReadyBTN->isVisible(), !yes);
    // Stored places change only by Accept.
    QCOMPARE(race.Stored(0, 1, 0), laterStage ? QVariant() : QVariant(1));
}

void TstHeats::keyboardRunsAWholeRound_data()
{
    QTest::addColumn<bool>("autoReady");
    QTest::addColumn<int>("dummies");
    QTest::newRow("Enter announces, 22 racers and 2 dummy cars") << false << 2;
    QTest::newRow("announced after Accept, 24 racers") << true << 0;
}

// The first qualifying round by keyboard alone: the places of the raced lanes
// but the last (the one left is given), then Enter.
void TstHeats::keyboardRunsAWholeRound()
{
    QFETCH(bool, autoReady);
    QFETCH(int, dummies);
    TRunningRace race(24);
    // With 2 dummies, DRIVER_ID 22 and 23 are dummy cars, and they fall in the last heat.
    QSqlQuery(race.db.Side())
        .exec(QString("UPDATE DRIVERS SET DUMMY_CAR = 'T' WHERE DRIVER_ID >= %1").arg(24 - dummies));
    QVERIFY(race.Start());
    // With auto-ready, each heat after the first is announced by the Accept of the one before, so
    // Return is pressed on heat 0 only.
    race.page.AutoReadyCKB->setChecked(autoReady);
    race.page.setFocus();
    const auto type = [&](int key) { QTest::keyClick(&race.page, Qt::Key(key)); };
    QList<QList<int>> expected;
    for (int heat = 0; heat < 6; ++heat) {
        QCOMPARE(race.page.ShownHeat(), heat);
        if (!autoReady || heat == 0)
            type(Qt::Key_Return);
        QCOMPARE(TestRace::StatusRow(race.db), QString("0,%1,Ready,24").arg(heat));
        // Racer 4 * heat + lane; cars finish in an order that changes per heat.
        QList<int> cars, places(4, 0);
        // A lane holds a car when its racer number 4*heat+lane is below the count of real racers.
        // In heat 5 with 2 dummies, lanes 0 and 1 race.
        for (int lane = 0; lane < 4; ++lane)
            if (4 * heat + lane < 24 - dummies)
                cars << lane;
        // Places rotate per heat. In heat 1 with four cars, the lanes get 2, 3, 4 and 1.
        for (int i = 0; i < cars.size(); ++i)
            places[cars[i]] = (i + heat) % cars.size() + 1;
        // Lanes without a car take the places after the cars in lane order, 3 then 4 when two cars
        // race.
        for (int lane = 0, next = cars.size() + 1; lane < 4; ++lane)
            if (!cars.contains(lane))
                places[lane] = next++;
        // All but the last car's place are typed. The page gives the last car its place, and the
        // empty lanes theirs, before Enter.
        for (int i = 0; i + 1 < cars.size(); ++i)
            type(Qt::Key_0 + places[cars[i]]);
        for (int lane = 1; lane <= 4; ++lane)
            QCOMPARE(race.FinishCell(lane), QString::number(places[lane - 1]));
        type(Qt::Key_Enter);
        expected << places;
    }
    for (int heat = 0; heat < 6; ++heat)
        for (int lane = 0; lane < 4; ++lane)
            QCOMPARE(race.Stored(0, heat, lane).toInt(), expected[heat][lane]);
    // All 24 finishes of round 1 are stored, dummy lanes included.
    QCOMPARE(race.db.Scalar("SELECT COUNT(*) FROM HEATS WHERE FINISH IS NOT NULL").toInt(), 24);
    // On to the next round.
    QCOMPARE(race.page.ShownRound(), 1);
    QCOMPARE(race.page.ShownHeat(), 0);
    QCOMPARE(race.page.RoundPC->currentIndex(), 1);
    // Auto-ready announces round 2 heat 1 after the last Accept. Without it, the status row keeps
    // round 1's last heat as Done.
    QCOMPARE(TestRace::StatusRow(race.db), autoReady ? QString("1,0,Ready,24") : QString("0,5,Done,24"));
    QVERIFY(race.prompter.messages.isEmpty());
    QVERIFY(race.prompter.questions.isEmpty());
    QVERIFY(race.prompter.errors.isEmpty());
}

// A racer who leaves mid-meet: marked on the heats page, their lanes run
// empty and take the last place by keyboard and by mouse, the boards say
// "absent", the mark outlives a restart and, undone, they race again.
void TstHeats::absentRacerRunsEmpty()
{
    TRunningRace race(24);
    // The racer in lane index 1 of round 1 heat 2, taken from the schedule so the test can follow
    // them into later rounds.
    const int racer = TestRace::QualifyingRacer(24, 0, 1, 1);
    const QString name = TestRace::FullName(racer);
    const QString absentName = name + " (absent)";
    QVERIFY(race.Start());
    race.ClickHeat(1);
    race.page.setFocus();
    QTest::keyClick(&race.page, Qt::Key_Return);
    // Lane 2, counted from 1, is that racer's lane. Marking asks exactly one question.
    QVERIFY(chooseAbsent(race.page, 2));
    QCOMPARE(race.prompter.questions.size(), 1);
    QVERIFY2(race.prompter.questions[0].startsWith(
                 QString("Mark Car %1 %2 absent?").arg(TestRace::CarId(racer), name)),
             qPrintable(race.prompter.questions[0]));
    QCOMPARE(race.db.Scalar(QString("SELECT ABSENT FROM DRIVERS WHERE DRIVER_ID = %1").arg(racer)).toString(),
             QString("T"));
    // Column 2 of row 2 shows the racer's name with " (absent)" appended.
    QCOMPARE(race.page.HeatSG->Cell(2, 2), absentName);
    // The board showing the heat, and so every station, says so at once.
    QCOMPARE(race.board->SG1->Cell(2, 2), absentName);
    QVERIFY(race.board->GridText().contains(absentName));

    // By keyboard the lane is skipped: two places give the other two.
    QTest::keyClick(&race.page, Qt::Key_2);
    QTest::keyClick(&race.page, Qt::Key_1);
    // Typing 2 and then 1 fills lanes 1 and 3, skipping absent lane 2. Of the places left, lane
    // 4's car gets 3 and the absent lane the last place, 4.
    QCOMPARE(race.FinishCell(2), QString("4"));
    QCOMPARE(race.FinishCell(4), QString("3"));
    QTest::keyClick(&race.page, Qt::Key_Return);
    const QList<int> keyed = {2, 4, 1, 3};
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(0, 1, lane).toInt(), keyed[lane]);
    QCOMPARE(race.board->LastPushStatus(), QString("Done"));
    QCOMPARE(race.board->SG1->Cell(0, 4), QString("4th"));
    QCOMPARE(race.board->SG1->Cell(1, 4), absentName);

    // By mouse in a later round (lane 4 there): the three cars placed, the
    // empty lane shows the last place before Accept.
    race.ClickRound(2);
    QCOMPARE(race.page.HeatSG->Cell(2, 4), absentName);
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    QCOMPARE(race.board->SG1->Cell(2, 4), absentName);
    race.ClickPlace(1, 3);
    race.ClickPlace(2, 1);
    race.ClickPlace(3, 2);
    QCOMPARE(race.FinishCell(4), QString("4"));
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    const QList<int> clicked = {3, 1, 2, 4};
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(2, 0, lane).toInt(), clicked[lane]);
    // Still only the question from marking: later heats with the absent lane ask nothing.
    QCOMPARE(race.prompter.questions.size(), 1);

    // A restart: data module and page opened anew on the same database.
    race.db.OpenDataModule();
    DMO->RefreshRacerCount();
    THeatsPage restarted;
    restarted.resize(700, 600);
    restarted.show();
    QVERIFY(restarted.RunRace1Click());
    // Round 4, where the same racer sits in lane 3.
    restarted.RoundPC->setCurrentIndex(3);
    QCOMPARE(restarted.HeatSG->Cell(2, 3), absentName);

    // Undone through the grid's menu, with no question: the racer runs again from this heat on.
    const QPoint row3(restarted.HeatSG->columnViewportPosition(2) + 5,
                      restarted.HeatSG->rowViewportPosition(3) + 5);
    // A right-click in the racer's row, sent as a context-menu event to the grid's viewport, opens
    // the absent menu.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, row3,
                                 restarted.HeatSG->viewport()->mapToGlobal(row3));
    QApplication::sendEvent(restarted.HeatSG->viewport(), &rightClick);
    // The menu is waited for rather than assumed open as soon as the event returns.
    QTRY_VERIFY(restarted.AbsentMenu->isVisible());
    QAction *lane3 = restarted.AbsentMenu->findChild<QAction *>("AbsentLane3");
    // The lane's action stays checked while the racer is absent, and clicking it unmarks them.
    QVERIFY(lane3 && lane3->isChecked());
    QTest::mouseClick(restarted.AbsentMenu, Qt::LeftButton, {},
                      restarted.AbsentMenu->actionGeometry(lane3).center());
    // Unmarking asks nothing, so the question count is still one.
    QCOMPARE(race.prompter.questions.size(), 1);
    QCOMPARE(race.db.Scalar(QString("SELECT ABSENT FROM DRIVERS WHERE DRIVER_ID = %1").arg(racer)).toString(),
             QString("F"));
    QCOMPARE(restarted.HeatSG->Cell(2, 3), name);
    restarted.setFocus();
    // Return announces, then 4, 3 and 1 go to lanes 1 to 3, leaving 2 for lane 4.
    for (int key : {Qt::Key_Return, Qt::Key_4, Qt::Key_3, Qt::Key_1})
        QTest::keyClick(&restarted, Qt::Key(key));
    QCOMPARE(restarted.HeatSG->Cell(3, 4), QString("2"));
    QTest::keyClick(&restarted, Qt::Key_Return);
    const QList<int> back = {4, 3, 1, 2};
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(3, 0, lane).toInt(), back[lane]);
    QCOMPARE(race.board->SG1->Cell(1, 1), name);
    // Heats run while the racer was absent keep their places.
    QCOMPARE(race.Stored(0, 1, 1).toInt(), 4);
    QCOMPARE(race.Stored(2, 0, 3).toInt(), 4);
    QVERIFY(race.prompter.errors.isEmpty());
    QVERIFY(race.prompter.messages.isEmpty());
}

// Every racer of a heat gone (one a dummy car, three absent): nothing to
// place, so Ready makes Accept available and the lanes take 1 to 4 in order.
void TstHeats::heatOfEmptyLanesIsAcceptedAsItIs()
{
    TRunningRace race(24);
    QSqlQuery side(race.db.Side());
    // Before Ready, Accept is disabled. The first Return announces and, with nothing to place,
    // enables Accept. The second Return accepts.
    QVERIFY(side.exec("UPDATE DRIVERS SET DUMMY_CAR = 'T' WHERE DRIVER_ID = 23"));
    QVERIFY(side.exec("UPDATE DRIVERS SET ABSENT = 'T' WHERE DRIVER_ID BETWEEN 20 AND 22"));
    QVERIFY(race.Start());
    race.ClickHeat(5);
    QVERIFY(!race.page.AcceptBTN->isEnabled());
    race.page.setFocus();
    QTest::keyClick(&race.page, Qt::Key_Return);
    QVERIFY(race.page.AcceptBTN->isEnabled());
    QTest::keyClick(&race.page, Qt::Key_Return);
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(0, 5, lane).toInt(), lane + 1);
    // Accepting the last of the six heats of round 1 moves the page to round 2.
    QCOMPARE(race.page.ShownRound(), 1);
    QVERIFY(race.prompter.messages.isEmpty());
    QVERIFY(race.prompter.questions.isEmpty());
}

void TstHeats::backspaceUndoesTheLastEntry()
{
    TRunningRace race(24);
    QVERIFY(race.Start());
    // Typed places need an announced heat.
    QTest::keyClick(&race.page, Qt::Key_2);
    QCOMPARE(race.FinishCell(1), QString());
    QTest::keyClick(&race.page, Qt::Key_Return);
    // Typed 2, 4 and 1 go to lanes 1 to 3, and lane 4 is given the 3 that is left.
    for (int key : {Qt::Key_2, Qt::Key_4, Qt::Key_1})
        QTest::keyClick(&race.page, Qt::Key(key));
    QCOMPARE(race.FinishCell(4), QString("3"));
    // The third place and the one it gave go together.
    QTest::keyClick(&race.page, Qt::Key_Backspace);
    QCOMPARE(race.FinishCell(3), QString());
    QCOMPARE(race.FinishCell(4), QString());
    QCOMPARE(highlightedPlaces(race.page, 3), QList<int>{});
    // Retyping 3 for lane 3 leaves 1 for lane 4.
    QTest::keyClick(&race.page, Qt::Key_3);
    QCOMPARE(race.FinishCell(3), QString("3"));
    QCOMPARE(race.FinishCell(4), QString("1"));
    // A click mixes in: lane 1 clicked to 1 makes places 1 twice, then undone.
    race.ClickPlace(1, 1);
    QCOMPARE(race.page.WarningPNL->palette().color(QPalette::Window), QColor(Qt::red));
    // Backspace undoes the latest entry even when it was a click, so lane 1 is cleared, not lane
    // 3.
    QTest::keyClick(&race.page, Qt::Key_Backspace);
    QCOMPARE(race.FinishCell(1), QString());
    QTest::keyClick(&race.page, Qt::Key_2);
    QCOMPARE(race.FinishCell(1), QString("2"));
    QCOMPARE(race.page.WarningPNL->palette().color(QPalette::Window), kSkyBlue);
    QTest::keyClick(&race.page, Qt::Key_Return);
    // Stored as entered last: lane 1 retyped to 2, lanes 2 and 3 as typed, and lane 4 given the
    // remaining place.
    const QList<int> stored = {2, 4, 3, 1};
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(race.Stored(0, 0, lane).toInt(), stored[lane]);
    QVERIFY(race.prompter.errors.isEmpty());
}

// Heat tabs and the progress line follow the stored places, also for a page
// opened anew on the same database (a restart).
void TstHeats::progressShowsWhatIsStored()
{
    TRunningRace race(24);
    // Round 1 is fully stored, round 2 heats 1 to 3 are stored, and one lane of round 2 heat 5
    // (index 4) is stored.
    for (int heat = 0; heat < 6; ++heat)
        for (int lane = 0; lane < 4; ++lane)
            TestRace::SetFinish(race.db, 24, 0, heat, lane, lane + 1);
    for (int heat = 0; heat < 3; ++heat)
        for (int lane = 0; lane < 4; ++lane)
            TestRace::SetFinish(race.db, 24, 1, heat, lane, lane + 1);
    TestRace::SetFinish(race.db, 24, 1, 4, 0, 2);
    QVERIFY(race.Start());
    // Nine heats run: six of round 1 and three of round 2. The partly stored heat is not counted.
    QCOMPARE(race.page.ProgressLBL->text(), QString("Round 1: 6 of 6 heats run; 9 of 31 heats in the meet"));
    race.ClickRound(1);
    QCOMPARE(race.page.ProgressLBL->text(), QString("Round 2: 3 of 6 heats run; 9 of 31 heats in the meet"));
    const QStringList states = {"Run", "Run", "Run", "Not run", "Partly stored", "Not run"};
    for (int heat = 0; heat < 6; ++heat) {
        QCOMPARE(race.page.HeatPC->tabToolTip(heat), states[heat]);
        // Only heats with nothing stored have no tab icon.
        QCOMPARE(race.page.HeatPC->tabIcon(heat).isNull(), states[heat] == "Not run");
    }
    race.ClickHeat(3);
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    for (int lane = 1; lane <= 4; ++lane)
        race.ClickPlace(lane, 5 - lane);
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    QCOMPARE(race.page.ProgressLBL->text(), QString("Round 2: 4 of 6 heats run; 10 of 31 heats in the meet"));
    QCOMPARE(race.page.HeatPC->tabToolTip(3), QString("Run"));

    // A page opened anew reads the same progress and tab states from the database alone.
    THeatsPage restarted;
    QVERIFY(restarted.RunRace1Click());
    restarted.RoundPC->setCurrentIndex(1);
    QCOMPARE(restarted.ProgressLBL->text(), QString("Round 2: 4 of 6 heats run; 10 of 31 heats in the meet"));
    QCOMPARE(restarted.HeatPC->tabToolTip(3), QString("Run"));
    QCOMPARE(restarted.HeatPC->tabToolTip(4), QString("Partly stored"));
}

void TstHeats::statusFollowsTheOperator()
{
    TRunningRace race(24);
    QVERIFY(race.Start());
    // After Start nothing is announced, so round and heat are -1 and the status is Not Ready.
    QCOMPARE(TestRace::StatusRow(race.db), QString("-1,-1,Not Ready,24"));
    // Loading alone does not touch the board.
    QCOMPARE(race.board->PushCount(), 0);

    race.ClickHeat(3);
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    QCOMPARE(TestRace::StatusRow(race.db), QString("0,3,Ready,24"));
    QCOMPARE(race.board->BoardTitle(), QString("Round - 1  Heat - 4"));
    QCOMPARE(race.board->LastPushStatus(), QString("Ready"));

    race.ClickPlace(2, 1);
    race.ClickPlace(1, 4);
    // Reset clears the places on screen but keeps the heat Ready and the buttons shown, and the
    // heat still counts as changed.
    QTest::mouseClick(race.page.ResetBTN, Qt::LeftButton);
    QCOMPARE(TestRace::StatusRow(race.db), QString("0,3,Ready,24"));
    for (int lane = 1; lane <= 4; ++lane)
        QCOMPARE(race.FinishCell(lane), QString());
    for (TPlaceButton *b : race.page.PlaceButtons) {
        QVERIFY(b->isVisible());
        QCOMPARE(b->Color(), QColor(Qt::white));
    }
    QVERIFY(race.page.FinishChanged());

    race.ClickPlace(1, 1);
    race.ClickPlace(2, 2);
    race.ClickPlace(3, 3);
    race.ClickPlace(4, 4);
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    QCOMPARE(TestRace::StatusRow(race.db), QString("0,3,Done,24"));
    QCOMPARE(race.board->LastPushStatus(), QString("Done"));
    // Board row 1 names the racer of lane 1 of round 1 heat 4.
    QCOMPARE(race.board->SG1->Cell(1, 1), TestRace::FullName(TestRace::QualifyingRacer(24, 0, 3, 0)));

    // The next heat is loaded, the status row keeps the result.
    QCOMPARE(race.page.ShownHeat(), 4);
    QCOMPARE(TestRace::StatusRow(race.db), QString("0,3,Done,24"));
    // The accepted places are there when the heat is loaded again.
    race.ClickHeat(0);
    QCOMPARE(TestRace::StatusRow(race.db), QString("-1,-1,Not Ready,24"));
    race.ClickHeat(3);
    QCOMPARE(race.FinishCell(1), QString("1"));
    QCOMPARE(race.FinishCell(4), QString("4"));
    QVERIFY(race.prompter.questions.isEmpty());
    QVERIFY(race.prompter.errors.isEmpty());
}

void TstHeats::leavingAHeatAsks_data()
{
    QTest::addColumn<int>("answer");
    // Only all four lanes clicked lets Yes store the heat that is left.
    QTest::addColumn<int>("lanes");  // lanes given a place before leaving
    QTest::addColumn<bool>("stored");
    QTest::newRow("No discards") << int(QMessageBox::No) << 2 << false;
    QTest::newRow("Yes accepts the heat left") << int(QMessageBox::Yes) << 4 << true;
    QTest::newRow("Yes on an incomplete heat stays on it") << int(QMessageBox::Yes) << 2 << false;
}

void TstHeats::leavingAHeatAsks()
{
    QFETCH(int, answer);
    QFETCH(int, lanes);
    QFETCH(bool, stored);
    TRunningRace race(24);
    QVERIFY(race.Start());
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    const QList<int> places = {2, 1, 4, 3};
    for (int lane = 1; lane <= lanes; ++lane)
        race.ClickPlace(lane, places[lane - 1]);
    race.prompter.answers << answer;
    // Changing heat with places pending asks before the new heat loads.
    race.ClickHeat(1);

    QCOMPARE(race.prompter.questions, QStringList{"Save The Change?"});
    QCOMPARE(race.Stored(0, 0, 0), stored ? QVariant(2) : QVariant());
    QCOMPARE(race.Stored(0, 0, 1), stored ? QVariant(1) : QVariant());
    // Yes on an incomplete heat is refused with a message, and the page stays on heat 1 with its
    // entries kept.
    if (answer == QMessageBox::Yes && !stored) {
        QCOMPARE(race.prompter.messages.size(), 1);
        QCOMPARE(race.page.HeatPC->currentIndex(), 0);
        QCOMPARE(race.page.ShownHeat(), 0);
        QCOMPARE(race.FinishCell(2), QString("1"));
        QVERIFY(race.page.FinishChanged());
        return;
    }
    QVERIFY(!race.page.FinishChanged());
    // The new heat is loaded.
    QCOMPARE(race.page.ShownHeat(), 1);
    QCOMPARE(race.page.HeatPNL->parentWidget(), race.page.HeatPC->widget(1));
    // Column 1 of the new heat's first row shows the car id of its lane 1 racer.
    QCOMPARE(race.page.HeatSG->Cell(1, 1), TestRace::CarId(TestRace::QualifyingRacer(24, 0, 1, 0)));
    QCOMPARE(race.FinishCell(1), QString());
    QCOMPARE(TestRace::StatusRow(race.db), QString("-1,-1,Not Ready,24"));
    QVERIFY(race.page.ReadyBTN->isVisible());
    QVERIFY(race.prompter.errors.isEmpty());
}

void TstHeats::roundChangeAsksNothing()
{
    TRunningRace race(24);
    QVERIFY(race.Start());
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    race.ClickPlace(1, 1);
    // A round tab change drops the entered place without asking, yet the page still counts a
    // change.
    race.ClickRound(2);
    QVERIFY(race.prompter.questions.isEmpty());
    QVERIFY(race.page.FinishChanged());
    QCOMPARE(race.page.ShownRound(), 2);
    QCOMPARE(race.page.ShownHeat(), 0);
    QCOMPARE(race.FinishCell(1), QString());
    QCOMPARE(race.Stored(0, 0, 0), QVariant());

    // The next heat change asks about the heat shown now: round 3, heat 1,
    // whose cells are empty, so Yes stores nothing but marks it done.
    race.ClickHeat(1);
    QCOMPARE(race.prompter.questions, QStringList{"Save The Change?"});
    QCOMPARE(race.db.Scalar("SELECT COUNT(*) FROM HEATS WHERE FINISH IS NOT NULL").toInt(), 0);
    QCOMPARE(race.page.ShownRound(), 2);
    QCOMPARE(race.page.ShownHeat(), 1);
}

void TstHeats::roundRunAfterAnAnalysisCounts_data()
{
    QTest::addColumn<bool>("snapshot");
    QTest::newRow("Sweet 16 snapshot") << true;
    QTest::newRow("second listing") << false;
}

// "Print Analysis" with "Run Rounds Only" before the race, then a round run
// on the page: what reads the round statuses next sees it as run.
void TstHeats::roundRunAfterAnAnalysisCounts()
{
    QFETCH(bool, snapshot);
    TRunningRace race(24);
    // One stored finish in round 1 before the analysis, so the first listing shows round 1 as run.
    TestRace::SetFinish(race.db, 24, 0, 0, 0, 1);
    // Each call builds a new analysis form, checks Run Rounds Only, displays the listing and
    // returns its text.
    const auto listing = [] {
        TAnalysisForm analysis;
        analysis.show();
        analysis.RRCKB->setChecked(true);
        QTest::mouseClick(analysis.DisplayBTN, Qt::LeftButton);
        return analysis.Memo1->toPlainText();
    };
    const QString before = listing();
    QVERIFY(before.contains("Driver 0 Round - 0 "));
    QVERIFY(!before.contains("Round - 1 "));

    QVERIFY(race.Start());
    race.ClickRound(1);
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    for (int lane = 1; lane <= 4; ++lane)
        race.ClickPlace(lane, 5 - lane);
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    QCOMPARE(race.Stored(1, 0, 0).toInt(), 4);

    if (snapshot) {
        TestRace::MarkStage(race.db, "SWEET16", 16);
        // Rounds 1 and 2 read the same status, so the round run on the page counts as run.
        QCOMPARE(TakeRaceSnapshot(*DMO, TStage::Sweet16).RoundStatus, (std::array<int, 4>{1, 1, 2, 2}));
    } else {
        const QString after = listing();
        QVERIFY(after.contains("Driver 0 Round - 1 "));
        QVERIFY(!after.contains("Round - 2 "));
    }
    QVERIFY(race.prompter.errors.isEmpty());
}

void TstHeats::databaseErrorsReachTheErrorBox()
{
    TRunningRace race(8);
    QVERIFY(race.Start());
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    race.ClickPlace(1, 1);
    race.ClickPlace(2, 2);
    race.ClickPlace(3, 3);
    race.ClickPlace(4, 4);
    // The second lane's write is refused after the first lane's went through.
    QSqlQuery refuse(race.db.Side());
    QVERIFY(refuse.exec("ALTER TABLE HEATS ADD CONSTRAINT NO_SECOND CHECK (FINISH IS DISTINCT FROM 2)"));
    race.db.Side().close();
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    QCOMPARE(race.prompter.errors.size(), 1);
    QVERIFY2(race.prompter.errors.first().startsWith("The heat's result was not stored"),
             qPrintable(race.prompter.errors.first()));
    // Nothing of the heat is stored; the places entered stay for another try.
    QVERIFY(race.Stored(0, 0, 0).isNull());
    QCOMPARE(race.FinishCell(1), QString("1"));
    QVERIFY(race.page.FinishChanged());
    QVERIFY(race.page.AcceptBTN->isEnabled());

    QVERIFY(QSqlQuery(race.db.Side()).exec("ALTER TABLE HEATS DROP CONSTRAINT NO_SECOND"));
    race.db.Side().close();
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    // Still one error, so the retry after dropping the check raised none and stored the heat
    // whole.
    QCOMPARE(race.prompter.errors.size(), 1);
    QCOMPARE(race.Stored(0, 0, 0).toInt(), 1);
    QCOMPARE(race.Stored(0, 0, 1).toInt(), 2);
    QCOMPARE(TestRace::StatusRow(race.db), QString("0,0,Done,8"));
}

void TstHeats::raceSizeWithoutScheduleSaysSo()
{
    // Rows of another race size do not count.
    TRunningRace race(8);
    // Every HEATS row is moved to race size 12, so none match the 8 racers counted.
    QSqlQuery(race.db.Side()).exec("UPDATE HEATS SET RACERS = 12");
    race.db.Side().close();
    QVERIFY(race.Start());
    QCOMPARE(race.prompter.messages.size(), 1);
    QVERIFY2(race.prompter.messages.first().startsWith(
                 "There is no schedule for this race size (8 racers) in Round 1"),
             qPrintable(race.prompter.messages.first()));
    // Ready on an unscheduled heat repeats the message and announces nothing.
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    QCOMPARE(race.prompter.messages.size(), 2);
    QVERIFY(race.page.ReadyBTN->isVisible());
    QCOMPARE(TestRace::StatusRow(race.db), QString("-1,-1,Not Ready,8"));

    // Places entered some other way are refused too, and no "Done" is written.
    race.page.PlaceClick(0);
    QTest::mouseClick(race.page.AcceptBTN, Qt::LeftButton);
    QCOMPARE(race.prompter.messages.size(), 3);
    QVERIFY(race.prompter.messages.last().startsWith("There is no schedule for this race size"));
    QVERIFY(race.prompter.errors.isEmpty());
    QCOMPARE(TestRace::StatusRow(race.db), QString("-1,-1,Not Ready,8"));
    QCOMPARE(race.db.Scalar("SELECT COUNT(*) FROM HEATS WHERE FINISH IS NOT NULL").toInt(), 0);
}

void TstHeats::stageListTabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("rows");  // car id and name of each listed racer
    // Tabs 7 to 10 list a stage's racers, and the status row written carries the tab index and the
    // stage name.
    QTest::newRow("Display 16") << 7 << "7,0,Sweet16,24"
                                << QStringList{"101 Ava Abbott", "102 Ben Baker", "116 Pat Pemberton"};
    QTest::newRow("Display 8") << 8 << "8,0,Elite8,24" << QStringList{"101 Ava Abbott", "108 Hal Holloway"};
    QTest::newRow("Display 4") << 9 << "9,0,Final4,24" << QStringList{"101 Ava Abbott", "104 Dan Dalton"};
    QTest::newRow("Champ") << 10 << "10,0,Champ,24" << QStringList{"103 Cleo Carver"};
}

void TstHeats::stageListTabs()
{
    QFETCH(int, tab);
    QFETCH(QString, status);
    QFETCH(QStringList, rows);
    TRunningRace race(24);
    TestRace::MarkStage(race.db, "SWEET16", 16);
    TestRace::MarkStage(race.db, "ELITE8", 8);
    TestRace::MarkStage(race.db, "FINAL4", 4);
    // A finish in round index 6 marks the last stage as begun.
    TestRace::SetFinish(race.db, 24, 6, 0, 2, 1);
    QVERIFY(race.Start());
    race.ClickRound(tab);

    QCOMPARE(TestRace::StatusRow(race.db), status);
    QCOMPARE(visibleHeatTabs(race.page), QStringList());
    QCOMPARE(race.page.DisplayGrid->parentWidget(), race.page.RoundPC->widget(tab));
    QVERIFY(race.page.DisplayGrid->isVisible());
    const QAbstractItemModel *m = race.page.DisplayGrid->model();
    QStringList shown;
    int carColumn = -1, nameColumn = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (race.page.DisplayGrid->isColumnHidden(c))
            continue;
        const QString field = m->headerData(c, Qt::Horizontal).toString().toUpper();
        (field == "CAR_ID" ? carColumn : nameColumn) = c;
        shown << field;
    }
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.contains("CAR_ID"));
    QStringList listed;
    for (int r = 0; r < m->rowCount(); ++r)
        listed << m->index(r, carColumn).data().toString() + ' ' + m->index(r, nameColumn).data().toString();
    // The row count matches the stage: 16, 8 or 4, or 1 for the champion.
    QCOMPARE(listed.size(), tab == 7 ? 16 : tab == 8 ? 8 : tab == 9 ? 4 : 1);
    QCOMPARE(listed.first(), rows.first());
    QCOMPARE(listed.last(), rows.last());
    // The board followed.
    QCOMPARE(race.board->ShownStatus, status.section(',', 2, 2));

    // Back to a round: the heat tabs come back and the heat loads.
    race.ClickRound(0);
    // Six heat tabs come back for 24 racers, and the status returns to Not Ready.
    QCOMPARE(visibleHeatTabs(race.page).size(), 6);
    QCOMPARE(TestRace::StatusRow(race.db), QString("-1,-1,Not Ready,24"));
    QVERIFY(race.prompter.errors.isEmpty());
}

// The page during a heat, for the docs (written when VELLORAN_SHOTS names a folder).
void TstHeats::screenshot()
{
    const QString dir = qEnvironmentVariable("VELLORAN_SHOTS");
    if (dir.isEmpty())
        QSKIP("VELLORAN_SHOTS not set");
    TRunningRace race(24);
    // Round 1 run, round 2 under way: two heats run, one partly stored.
    for (int heat = 0; heat < 6; ++heat)
        for (int lane = 0; lane < 4; ++lane)
            TestRace::SetFinish(race.db, 24, 0, heat, lane, (lane + heat) % 4 + 1);
    for (int heat = 0; heat < 2; ++heat)
        for (int lane = 0; lane < 4; ++lane)
            TestRace::SetFinish(race.db, 24, 1, heat, lane, (lane + heat) % 4 + 1);
    TestRace::SetFinish(race.db, 24, 1, 4, 0, 2);
    // As in the main window, whose font the page takes.
    race.page.setFont(QFont("MS Sans Serif", 8));
    race.page.resize(690, 580);
    QVERIFY(race.Start());
    race.ClickRound(1);
    race.ClickHeat(2);
    // The racer of lane 4 has left the meet.
    race.page.SetLaneAbsent(3, true);
    QTest::mouseClick(race.page.ReadyBTN, Qt::LeftButton);
    race.ClickPlace(1, 2);
    race.ClickPlace(2, 3);
    // Pending paint events are processed so the grab shows the places just clicked.
    QCoreApplication::processEvents();
    QVERIFY(race.page.grab().save(QDir(dir).filePath("heats-page.png")));
}

QTEST_MAIN(TstHeats)
#include "tst_heats.moc"
