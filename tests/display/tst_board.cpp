/*
 * Builds a board window (TDisplayMain) over a 24-racer test race and checks what it shows and
 * pushes for each race status. Every case makes a TBoardRace, which clears the user ini file,
 * builds the race database, flags the Sweet 16, Elite 8 and Final 4 stages and then creates the
 * board. Show stores a round, heat and status in DMO and asks the board to rebuild from it. The
 * cases then compare the grid, memo, title, colours, push count and UpdateId, or watch a real
 * VelloranDisplay process apply the pushed board.
 */
#include "../control/tst_heats_race.h"
#include "environment.h"
#include "inifile.h"
#include "loopback.h"
#include "messages.h"
#include "persistence.h"
#include "stationprocess.h"
#include "meetsettings.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tstationpusher.h"
#include "tstringgrid.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>
#include <memory>

namespace {
// Expected base colour of line-up layouts, as distinct from kFinish, which results and the
// champion memo use.
const QColor kStage(0xC5, 0xF4, 0xFE);
const QColor kFinish(0xD7, 0xB9, 0xFF);
// The rule line that frames the winner in the champion memo.
const QString kRule = "__________________________________";

// A 24-racer race with stage flags and the board window on it.
struct TBoardRace
{
    // The default gives each race a loopback address of its own, so parallel test runs never share
    // the board's fixed ports; ListenAddress is set before the board is constructed at the end of
    // the body.
    explicit TBoardRace(const QHostAddress &listen = OwnLoopbackAddress())
    {
        DisplayMain = nullptr;
        TDisplayMain::ListenAddress = listen;
        // Each case starts from the designed colours and font.
        QFile::remove(Env::UserIniFileName);
        // MarkStage flags the leading racers of each stage; the list rows below show it, for
        // example the Elite 8 list holds racers 0 to 7 (101 to 108).
        TestRace::Build(db, 24);
        TestRace::MarkStage(db, "SWEET16", 16);
        TestRace::MarkStage(db, "ELITE8", 8);
        TestRace::MarkStage(db, "FINAL4", 4);
        board = std::make_unique<TDisplayMain>();
    }
    // The status is stored first because the refresh rebuilds from what DMO holds; a board whose
    // inputs did not change does not push again.
    void Show(int round, int heat, const QString &status)
    {
        DMO->SetRaceStatus(round, heat, status);
        board->RefreshBoardFromStatus();
    }
    // Joins each row with '|' so a whole grid compares as strings like "1|103|Cleo Carver".
    QStringList Grid() const
    {
        QStringList rows;
        for (int r = 0; r < board->SG1->RowCount(); ++r)
            rows << board->SG1->Row(r).join('|');
        return rows;
    }

    // Members are built in this order before the constructor body runs, so the database and the
    // scripted prompter exist when the board is made, and the board is destroyed first.
    TTestRaceDb db;
    TScriptedPrompter prompter;
    TPrompterScope scope{&prompter};
    std::unique_ptr<TDisplayMain> board;
};

// Both ends are inclusive: carLines(0, 3) gives four lines, one per racer 0 to 3, each car id and
// full name three spaces apart.
QStringList carLines(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines << TestRace::CarId(i) + "   " + TestRace::FullName(i);
    return lines;
}
}

class TstBoard : public QObject
{
    Q_OBJECT
private slots:
    void layouts_data();
    void layouts();
    void championTitleFollowsTheMeet_data();
    void championTitleFollowsTheMeet();
    void unknownStatusKeepsTheBoard();
    void nameWithAMissingPartStillShows();
    void refreshRebuildsOnlyOnChange();
    void fontAndColourCommands();
    void closeSavesAndShowRestores();
    void connectionLogKeepsItsTail();
    void boardReachesAStation();
    void screenshots();
};

// Each row is one status and the layout it must give; finishes are set for round 2 heat 0 and the
// Final 4 winner before the board is shown.
void TstBoard::layouts_data()
{
    QTest::addColumn<int>("round");
    QTest::addColumn<int>("heat");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QVariantList>("finishes");  // round 2, heat 0, lanes 1 to 4
    QTest::addColumn<bool>("winner");            // racer 2 won the Final 4 heat
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("grid");       // empty: grid hidden
    QTest::addColumn<QStringList>("memo");       // empty: memo hidden
    QTest::addColumn<QColor>("color");           // of the grid, or of the memo when shown

    // No finishes are set, so those heats have not run.
    const QVariantList none;
    // Round 3 heat 1 holds racers 2 to 5 in lanes 1 to 4.
    const QStringList lineup = {"Lane|Car ID|Driver", "1|103|Cleo Carver", "2|104|Dan Dalton",
                                "3|105|Eve Ellison", "4|106|Finn Fairbanks"};
    // Finishes {3, 1, 4, 2} for lanes 1 to 4 give lane 2 (Dan) 1st, lane 4 (Finn) 2nd, lane 1
    // (Cleo) 3rd and lane 3 (Eve) 4th, with car ids padded to four spaces.
    const QStringList result = {"Finish|Driver|Car ID|Lane", "1st|Dan Dalton|    104|2",
                                "2nd|Finn Fairbanks|    106|4", "3rd|Cleo Carver|    103|1",
                                "4th|Eve Ellison|    105|3"};
    // Round and heat are zero-based here but shown one-based: round 2 heat 0 reads "Round - 3
    // Heat - 1".
    QTest::newRow("line-up") << 2 << 0 << "Ready" << none << false << "Round - 3  Heat - 1" << lineup
                             << QStringList() << kStage;
    QTest::newRow("result") << 2 << 0 << "Done" << QVariantList{3, 1, 4, 2} << false << "Round - 3  Heat - 1"
                            << result << QStringList() << kFinish;
    QStringList unplaced = result;
    // A null finish for lane 3 puts Eve last with an empty place cell.
    unplaced[4] = "|Eve Ellison|    105|3";
    QTest::newRow("an unplaced lane last, without a place")
        << 2 << 0 << "Done" << QVariantList{3, 1, QVariant(), 2} << false << "Round - 3  Heat - 1" << unplaced
        << QStringList() << kFinish;
    // The places shown follow the finish values and not ranks: two lanes at 1 are both 1st and the
    // lane at 2 is still 2nd.
    QTest::newRow("dead heat labels both lanes 1st")
        << 2 << 0 << "Done" << QVariantList{3, 1, 1, 2} << false << "Round - 3  Heat - 1"
        << QStringList{"Finish|Driver|Car ID|Lane", "1st|Dan Dalton|    104|2", "1st|Eve Ellison|    105|3",
                       "2nd|Finn Fairbanks|    106|4", "3rd|Cleo Carver|    103|1"}
        << QStringList() << kFinish;
    QTest::newRow("Sweet 16 heat") << 4 << 2 << "Ready" << none << false << "Sweet 16  Heat - 3"
                                   << QStringList{"Lane|Car ID|Driver", "1|109|Ida Ingram", "2|110|Jon Jennings",
                                                  "3|111|Kay Kowalski", "4|112|Lou Lindqvist"}
                                   << QStringList() << kStage;
    QTest::newRow("Elite 8 heat") << 5 << 1 << "Ready" << none << false << "Elite 8  Heat - 2"
                                  << QStringList{"Lane|Car ID|Driver", "1|105|Eve Ellison", "2|106|Finn Fairbanks",
                                                 "3|107|Gia Garrison", "4|108|Hal Holloway"}
                                  << QStringList() << kStage;
    // The Final 4 heat title carries no heat number.
    QTest::newRow("Final 4 heat") << 6 << 0 << "Ready" << none << false << "Final 4"
                                  << QStringList{"Lane|Car ID|Driver", "1|101|Ava Abbott", "2|102|Ben Baker",
                                                 "3|103|Cleo Carver", "4|104|Dan Dalton"}
                                  << QStringList() << kStage;
    // Two columns with no header row: row r pairs racer r with racer r + 8, so eight rows cover
    // racers 0 to 15.
    QStringList sweet16;
    for (int r = 0; r < 8; ++r)
        sweet16 << carLines(r, r)[0] + '|' + carLines(r + 8, r + 8)[0];
    QTest::newRow("Sweet 16 list") << 7 << 0 << "Sweet16" << none << false << "Sweet 16" << sweet16
                                   << QStringList() << QColor(Qt::white);
    // The list layouts hide the grid and title and put their own heading and a blank line at the
    // top of the memo.
    QTest::newRow("Elite 8 list") << 8 << 0 << "Elite8" << none << false << ""
                                  << QStringList() << QStringList{"Elite 8", ""} + carLines(0, 7) << QColor(Qt::white);
    QTest::newRow("Final 4 list") << 9 << 0 << "Final4" << none << false << ""
                                  << QStringList() << QStringList{"Final 4", ""} + carLines(0, 3) << QColor(Qt::white);
    // The winner is lane index 2 of round 6 heat 0, the third lane of the Final 4 heat, which
    // holds 103 Cleo Carver; the year line follows the current date.
    QTest::newRow("champion") << 10 << 0 << "Champ" << none << true << ""
                              << QStringList()
                              << QStringList{"  Rollway Champion",
                                             "           " + QString::number(QDate::currentDate().year()), "", kRule, "", "",
                                             "      103   Cleo Carver", kRule}
                              << kFinish;
    // With no finish recorded for the Final 4 heat, Champ falls back to a one-line memo holding
    // the heat's title.
    QTest::newRow("Champ without a winner shows the title")
        << 6 << 0 << "Champ" << none << false << "Final 4" << QStringList() << QStringList{"Final 4"} << kFinish;
}

void TstBoard::layouts()
{
    QFETCH(int, round);
    QFETCH(int, heat);
    QFETCH(QString, status);
    QFETCH(QVariantList, finishes);
    QFETCH(bool, winner);
    QFETCH(QString, title);
    QFETCH(QStringList, grid);
    QFETCH(QStringList, memo);
    QFETCH(QColor, color);
    TBoardRace race;
    for (int lane = 0; lane < finishes.size(); ++lane)
        TestRace::SetFinish(race.db, 24, 2, 0, lane, finishes[lane]);
    if (winner)
        TestRace::SetFinish(race.db, 24, 6, 0, 2, 1);
    // The board's first size, narrow enough that column widths matter.
    race.board->resize(619, 563);
    race.board->show();
    race.Show(round, heat, status);
    TDisplayMain &b = *race.board;

    QCOMPARE(b.ShownStatus, status);
    QCOMPARE(b.LastPushStatus(), status);
    // One status shown means exactly one push, and the status panel stays empty for a known
    // status.
    QCOMPARE(b.PushCount(), 1);
    QCOMPARE(b.StatusPNL->text(), QString());
    QCOMPARE(b.BoardTitle(), title);
    // Only the line-up, result and Sweet 16 layouts show the title panel, and only Sweet 16
    // centres it.
    const bool titleShown = status != "Champ" && status != "Elite8" && status != "Final4";
    QCOMPARE(b.Panel3->isVisible(), titleShown);
    QCOMPARE(bool(b.Panel3->alignment() & Qt::AlignHCenter), status == "Sweet16");
    QCOMPARE(b.SG1->isVisible(), !grid.isEmpty());
    QCOMPARE(b.Memo1->isVisible(), !memo.isEmpty());
    if (!grid.isEmpty()) {
        QCOMPARE(race.Grid(), grid);
        QCOMPARE(b.SG1->FixedRows(), status == "Sweet16" ? 0 : 1);
        QCOMPARE(b.SG1->palette().color(QPalette::Base), color);
        // Every column holds its widest text.
        const QFontMetrics fm(b.SG1->font());
        // Each cell's text must fit its column at the grid's font, so no name is clipped.
        for (int c = 0; c < b.SG1->ColCount(); ++c)
            for (int r = 0; r < b.SG1->RowCount(); ++r)
                QVERIFY(b.SG1->columnWidth(c) >= fm.horizontalAdvance(b.SG1->Cell(c, r)));
    } else {
        QCOMPARE(b.MemoLines(), memo);
        QCOMPARE(b.Memo1->palette().color(QPalette::Base), color);
        // The champion memo is centred and the lists are left-aligned; the last block is checked
        // because the winner and rule are at the end.
        const Qt::Alignment align = status == "Champ" ? Qt::AlignHCenter : Qt::AlignLeft;
        QVERIFY(b.Memo1->document()->lastBlock().blockFormat().alignment() & align);
    }
    // Any error reported through the prompter fails the case.
    QVERIFY(race.prompter.errors.isEmpty());
}

void TstBoard::championTitleFollowsTheMeet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("year");
    QTest::addColumn<QStringList>("title");
    // Eleven spaces of indent put the year under the title.
    const QString thisYear = "           " + QString::number(QDate::currentDate().year());
    QTest::newRow("no setting") << QString() << 0 << QStringList{"  Rollway Champion", thisYear};
    QTest::newRow("named meet, this year") << "Pine Hill" << 0 << QStringList{"  Pine Hill Champion", thisYear};
    // The %1 in the meet name must come through unchanged, so the name is not used as an argument
    // template.
    QTest::newRow("named meet of another year")
        << "Cub Derby %1" << 2019 << QStringList{"  Cub Derby %1 Champion", "           2019"};
}

void TstBoard::championTitleFollowsTheMeet()
{
    QFETCH(QString, name);
    QFETCH(int, year);
    QFETCH(QStringList, title);
    TBoardRace race;
    // With no name the meet setting is left unset and the title defaults to Rollway.
    if (!name.isEmpty())
        SetMeetName(name, year);
    TestRace::SetFinish(race.db, 24, 6, 0, 2, 1);
    race.Show(10, 0, "Champ");
    QCOMPARE(race.board->MemoLines().mid(0, 2), title);
    QCOMPARE(race.board->MemoLines().at(6), QString("      103   Cleo Carver"));
}

// A name part stored as NULL (older roster imports did that) leaves the
// other part on the board, before and after the heat is run.
void TstBoard::nameWithAMissingPartStillShows()
{
    TBoardRace race;
    QSqlQuery q(race.db.Side());
    // NULL name parts keep the separating space: " Dalton" for a missing first name, "Finn " for a
    // missing last name.
    QVERIFY(q.exec("UPDATE DRIVERS SET NAME_FIRST = NULL WHERE CAR_ID = '104'"));
    QVERIFY(q.exec("UPDATE DRIVERS SET NAME_LAST = NULL WHERE CAR_ID = '106'"));
    race.Show(2, 0, "Ready");
    QCOMPARE(race.Grid(), (QStringList{"Lane|Car ID|Driver", "1|103|Cleo Carver", "2|104| Dalton",
                                       "3|105|Eve Ellison", "4|106|Finn "}));
    const QVariantList finishes{3, 1, 4, 2};
    for (int lane = 0; lane < 4; ++lane)
        TestRace::SetFinish(race.db, 24, 2, 0, lane, finishes[lane]);
    race.Show(2, 0, "Done");
    QCOMPARE(race.Grid(),
             (QStringList{"Finish|Driver|Car ID|Lane", "1st| Dalton|    104|2", "2nd|Finn |    106|4",
                          "3rd|Cleo Carver|    103|1", "4th|Eve Ellison|    105|3"}));
}

void TstBoard::unknownStatusKeepsTheBoard()
{
    TBoardRace race;
    race.Show(2, 0, "Ready");
    const QStringList lineup = race.Grid();
    const QString id = race.board->UpdateId;
    // An unknown status leaves the layout, title and status panel on "Ready", yet pushes again
    // with "Ready" and a new UpdateId.
    race.Show(-1, -1, "Not Ready");
    QCOMPARE(race.board->StatusPNL->text(), QString("Ready"));
    QCOMPARE(race.board->LastPushStatus(), QString("Ready"));
    QCOMPARE(race.board->PushCount(), 2);
    QCOMPARE(race.board->BoardTitle(), QString("Round - 3  Heat - 1"));
    QCOMPARE(race.Grid(), lineup);
    QVERIFY(race.board->UpdateId != id);
    race.Show(2, 0, "Done");
    // A known status clears the panel again.
    QCOMPARE(race.board->StatusPNL->text(), QString());
}

void TstBoard::refreshRebuildsOnlyOnChange()
{
    TBoardRace race;
    // UpdateId is an uppercase hex GUID in 8-4-4-4-12 groups, set already before the first status.
    QRegularExpression guid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QVERIFY(guid.match(race.board->UpdateId).hasMatch());
    race.Show(1, 3, "Ready");
    const QString id = race.board->UpdateId;
    // Neither a plain refresh nor the same status again pushes or changes the id.
    race.board->RefreshBoardFromStatus();
    // Marking the same heat ready again changes nothing either.
    race.Show(1, 3, "Ready");
    QCOMPARE(race.board->PushCount(), 1);
    QCOMPARE(race.board->UpdateId, id);

    // The Refresh command forces a rebuild and push with a new id.
    race.board->Refresh1->trigger();
    QCOMPARE(race.board->PushCount(), 2);
    QVERIFY(race.board->UpdateId != id);
    QVERIFY(guid.match(race.board->UpdateId).hasMatch());

    // A new race size alone is a change.
    DMO->RacerCount = 20;
    race.Show(1, 3, "Ready");
    QCOMPARE(race.board->PushCount(), 3);
    QCOMPARE(race.board->ShownRacers, 20);
}

void TstBoard::fontAndColourCommands()
{
    TBoardRace race;
    TDisplayMain &b = *race.board;
    race.Show(2, 0, "Ready");
    QString id = b.UpdateId;

    const QColor pink(0xFF, 0xC0, 0xCB);
    // The prompter answers the colour dialog with the queued colour; one stage colour sets both
    // grid and memo.
    race.prompter.colors << pink;
    b.StageColor1->trigger();
    QCOMPARE(b.StageColor->color, pink);
    QCOMPARE(b.SG1->palette().color(QPalette::Base), pink);
    QCOMPARE(b.Memo1->palette().color(QPalette::Base), pink);
    QVERIFY(b.UpdateId != id);
    // Cancelled: the board is rebuilt all the same.
    id = b.UpdateId;
    // No colour queued means the dialog is cancelled.
    b.FinishColor1->trigger();
    QCOMPARE(b.FinishColor->color, kFinish);
    QVERIFY(b.UpdateId != id);

    race.prompter.colors << Qt::cyan;
    b.FinishColor1->trigger();
    // The new finish colour appears once a finished heat is shown.
    race.Show(2, 0, "Done");
    QCOMPARE(b.SG1->palette().color(QPalette::Base), QColor(Qt::cyan));

    QFont big("DejaVu Sans");
    big.setPixelSize(48);
    race.prompter.fonts << big;
    id = b.UpdateId;
    b.Font1->trigger();
    QCOMPARE(b.SG1->font().pixelSize(), 48);
    QCOMPARE(b.Memo1->font().pixelSize(), 48);
    QCOMPARE(b.Panel3->font().pixelSize(), 48);
    // A font change resizes grid, memo and title without a new UpdateId.
    QCOMPARE(b.UpdateId, id);

    b.Test1->trigger();
    // The Test command reports "blank" through the prompter.
    QCOMPARE(race.prompter.messages, QStringList{"blank"});
    QVERIFY(race.prompter.errors.isEmpty());
}

void TstBoard::closeSavesAndShowRestores()
{
    TBoardRace race;
    TDisplayMain &b = *race.board;
    b.show();
    race.prompter.colors << Qt::green;
    b.StageColor1->trigger();
    // Closing hides the board and saves its settings to the user ini file, read back below.
    b.Close1->trigger();
    QVERIFY(!b.isVisible());
    {
        TIniFile ini(Env::UserIniFileName);
        QCOMPARE(IntToColor(ini.ReadInteger("DisplayMain", "StageColor", 0)), QColor(Qt::green));
        QCOMPARE(ini.ReadString("DisplayMain", "FontDialog1FontName", ""), QString("Georgia"));
        // The ini is edited while the board is hidden to check that showing it reloads the file.
        ini.WriteString("DisplayMain", "FontDialog1FontName", "DejaVu Sans");
        ini.WriteInteger("DisplayMain", "FinishColor", ColorToInt(Qt::blue));
        ini.UpdateFile();
    }
    // Hidden, the board still follows the race.
    race.Show(0, 0, "Ready");
    QCOMPARE(b.LastPushStatus(), QString("Ready"));

    b.show();
    QCOMPARE(b.FinishColor->color, QColor(Qt::blue));
    QCOMPARE(b.FontDialog1->font.family(), QString("DejaVu Sans"));
    // The restored font waits for the next confirmation of the Font dialog.
    QCOMPARE(b.SG1->font().family(), QString("Georgia"));

    const bool framed = !(b.windowFlags() & Qt::FramelessWindowHint);
    b.resize(700, 500);
    // Border style toggles the frameless flag, keeps the window shown and leaves its current size.
    b.BorderStyle1->trigger();
    QCOMPARE(!(b.windowFlags() & Qt::FramelessWindowHint), !framed);
    QVERIFY(b.isVisible());
    // The new frame does not bring back the size saved at the last close.
    QCOMPARE(b.size(), QSize(700, 500));
}

// Announcements add a line a second for as long as the program runs: the
// Connection page keeps the newest lines.
void TstBoard::connectionLogKeepsItsTail()
{
    TBoardRace race;
    const int lines = TDisplayMain::MaxConnectionLogLines + 500;
    for (int i = 0; i < lines; ++i)
        emit race.board->Pusher->LogLine(QString("127.0.0.%1 - line %2").arg(i % 250 + 1).arg(i));
    QCOMPARE(race.board->Memo2->document()->blockCount(), TDisplayMain::MaxConnectionLogLines);
    QVERIFY(race.board->Memo2->document()->lastBlock().text().endsWith(QString("line %1").arg(lines - 1)));
    QVERIFY(race.board->Memo2->document()->firstBlock().text().endsWith(
        QString("line %1").arg(lines - TDisplayMain::MaxConnectionLogLines)));
}

// The whole road: a status change, the rebuild, the push, a real station
// applying the new board.
void TstBoard::boardReachesAStation()
{
    // Board and station each take their own loopback address, and the station announces to the
    // board's.
    const QHostAddress boardAddress = OwnLoopbackAddress();
    TBoardRace race(boardAddress);
    TStationProcess station;
    station.Start(OwnLoopbackAddress(), boardAddress);
    QVERIFY(station.WaitStarted());
    // The board pushes only to stations it has listed, so it waits for the one station first.
    QTRY_COMPARE_WITH_TIMEOUT(race.board->Pusher->StationList().size(), 1, 10000);

    race.Show(2, 0, "Ready");
    const QString lineup = race.board->UpdateId;
    // AppliedCount reads the station's "applied <UpdateId> <status>" output, so this waits for
    // this exact board to be applied.
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(lineup + " Ready"), 1, 10000);
    race.Show(2, 0, "Done");
    const QString result = race.board->UpdateId;
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(result + " Done"), 1, 10000);
    // The connection log names the push and the station address it went to.
    QVERIFY(race.board->Memo2->toPlainText().contains("Sent status "));
    QVERIFY(race.board->Memo2->toPlainText().contains(race.board->Pusher->StationList()[0]->StationAddress));
}

// Every layout at the board font, for the docs (written when VELLORAN_SHOTS names a folder).
void TstBoard::screenshots()
{
    const QString dir = qEnvironmentVariable("VELLORAN_SHOTS");
    // Skipped unless VELLORAN_SHOTS names a folder.
    if (dir.isEmpty())
        QSKIP("VELLORAN_SHOTS not set");
    TBoardRace race;
    // The same finishes as the result layout and the Final 4 winner, so every screenshot has
    // content.
    TestRace::SetFinish(race.db, 24, 2, 0, 0, 3);
    TestRace::SetFinish(race.db, 24, 2, 0, 1, 1);
    TestRace::SetFinish(race.db, 24, 2, 0, 2, 4);
    TestRace::SetFinish(race.db, 24, 2, 0, 3, 2);
    TestRace::SetFinish(race.db, 24, 6, 0, 2, 1);
    // The board as it runs on its monitor; the 619-pixel first size is too
    // narrow for the wider layouts at the 37-pixel board font and scrolls.
    race.board->resize(1024, 700);
    race.board->show();
    const struct
    {
        int round, heat;
        const char *status, *file;
    } shots[] = {{2, 0, "Ready", "board-ready.png"},     {2, 0, "Done", "board-done.png"},
                 {7, 0, "Sweet16", "board-sweet16.png"}, {8, 0, "Elite8", "board-elite8.png"},
                 {9, 0, "Final4", "board-final4.png"},   {10, 0, "Champ", "board-champ.png"}};
    for (const auto &s : shots) {
        race.Show(s.round, s.heat, s.status);
        // Lets pending layout and paint events run so the grab shows the new layout.
        QCoreApplication::processEvents();
        // A failed save fails the case.
        QVERIFY(race.board->grab().save(QDir(dir).filePath(s.file)));
    }
}

// QTEST_MAIN creates the application and runs the private slots in declaration order.
QTEST_MAIN(TstBoard)
#include "tst_board.moc"
