/*
 * Drives TAnalysisForm through its buttons against a test race database filled by AddFixture, then
 * reads back the memo and the grid. displayRacers checks the per-racer blocks written by
 * DisplayBTN, with and without RRCKB. The heats tests type a race size into RacersED and press
 * HeatsBTN, once with a valid size and once with a non-number whose error is captured by a
 * scripted prompter.
 */
#include "messages.h"
#include "tanalysisform.h"
#include "tdmo.h"
#include "testracedb.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

class TstAnalysisForm : public QObject
{
    Q_OBJECT
private slots:
    void displayRacers_data();
    void displayRacers();
    void displayHeatsListsAnotherRaceSize();
    void displayHeatsRefusesANonNumber();
};

namespace {

// Twelve racers with DRIVER_ID 0..11. Racer 0 meets racer 10 in rounds 0, 1
// and 2 and runs in the Sweet 16 heat (round 4); racer 8 has no heat rows.
// Round 0 carries finishes when `round0Run`.
void AddFixture(TTestRaceDb &db, bool round0Run)
{
    for (int id = 0; id < 12; ++id)
        db.AddRacer(QString::number(id + 1), QString("Last%1").arg(id), QString("First%1").arg(id), true, id);
    // Each row is round, heat, then the four drivers in lane order.
    const QList<QList<int>> heats = {
        {0, 0, 0, 1, 2, 10}, {1, 2, 10, 3, 0, 4}, {2, 1, 0, 10, 11, 5}, {4, 0, 0, 5, 7, 9}};
    for (const QList<int> &h : heats)
        for (int lane = 0; lane < 4; ++lane)
            db.AddHeat(12, h[0], h[1], lane, h[2 + lane],
                       round0Run && h[0] == 0 ? QVariant(lane + 1) : QVariant());
    // Refreshing the count after inserting is what lets the form show 12 in RacersED.
    DMO->RefreshRacerCount();
}

QStringList MemoLines(const TAnalysisForm &form)
{
    return form.Memo1->toPlainText().split('\n');
}

} // namespace

void TstAnalysisForm::displayRacers_data()
{
    QTest::addColumn<bool>("round0Run");
    QTest::addColumn<bool>("runRoundsOnly");
    QTest::addColumn<int>("racer");
    QTest::addColumn<QStringList>("expected");

    // Opponents are listed in heat order and then sorted. Racer 0 meets 10 three times and 5
    // twice, so the sorted line has three asterisks and the block ends with Duplicate Found.
    QTest::newRow("met three times, asterisks on repeats")
        << false << false << 0
        << QStringList{"Driver 0 Round - 0 Heat 0 Lane 0",
                       "Driver 0 Round - 1 Heat 2 Lane 2",
                       "Driver 0 Round - 2 Heat 1 Lane 0",
                       "Driver 0 Round - 4 Heat 0 Lane 0",
                       "Opponents -  1  2 10 10  3  4 10 11  5  5  7  9",
                       "Sorted    -  1  2  3  4  5  5* 7  9 10 10*10*11 ",
                       "Duplicate Found"};
    QTest::newRow("met once each") << false << false << 9
                                   << QStringList{"Driver 9 Round - 4 Heat 0 Lane 3", "Opponents -  0  5  7",
                                                  "Sorted    -  0  5  7 "};
    QTest::newRow("no heat rows") << false << false << 8 << QStringList{"Opponents - ", "Sorted    - "};
    // Rounds 1 and 2 have no finishes and drop out, while the round-4 heat is still listed even
    // though it has no finishes either.
    QTest::newRow("run rounds only: round 0 run")
        << true << true << 0
        << QStringList{"Driver 0 Round - 0 Heat 0 Lane 0", "Driver 0 Round - 4 Heat 0 Lane 0",
                       "Opponents -  1  2 10  5  7  9", "Sorted    -  1  2  5  7  9 10 "};
    QTest::newRow("run rounds only: nothing run yet")
        << false << true << 0
        << QStringList{"Driver 0 Round - 4 Heat 0 Lane 0", "Opponents -  5  7  9", "Sorted    -  5  7  9 "};
}

void TstAnalysisForm::displayRacers()
{
    QFETCH(bool, round0Run);
    QFETCH(bool, runRoundsOnly);
    QFETCH(int, racer);
    QFETCH(QStringList, expected);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddFixture(db, round0Run);

    TAnalysisForm form;
    form.show();
    form.RRCKB->setChecked(runRoundsOnly);
    QTest::mouseClick(form.DisplayBTN, Qt::LeftButton);

    // Blocks between separators, one per racer in DRIVER_ID order.
    const QStringList lines = MemoLines(form);
    QCOMPARE(lines.first(), QString("............"));
    // The memo opens and closes with a separator, so splitting yields 12 racer blocks plus an
    // empty trailing one.
    QList<QStringList> blocks(1);
    for (const QString &line : lines.mid(1)) {
        if (line == "............")
            blocks.append(QStringList());
        else
            blocks.last() << line;
    }
    QCOMPARE(blocks.size(), 13);
    QVERIFY(blocks.last().isEmpty());
    QCOMPARE(blocks[racer], expected);
}

void TstAnalysisForm::displayHeatsListsAnotherRaceSize()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddFixture(db, false);
    // Eight-racer rows for round 0 and one round-4 heat are stored alongside the 12-racer fixture,
    // which must not appear in this listing.
    for (int p = 0; p < 8; ++p)
        db.AddHeat(8, 0, p / 4, p % 4, p);
    const int stage[] = {6, 2, 0, 4};
    for (int lane = 0; lane < 4; ++lane)
        db.AddHeat(8, 4, 0, lane, stage[lane]);

    TAnalysisForm form;
    form.show();
    QCOMPARE(form.RacersED->text(), QString("12"));
    form.RacersED->setText("8");
    QTest::mouseClick(form.HeatsBTN, Qt::LeftButton);

    QStringList expected{"Round 0 Heat - 0 Drivers  0,  1,  2,  3", "Round 0 Heat - 1 Drivers  4,  5,  6,  7",
                         "............"};
    // For race size 8, only round 4 of rounds 1..7 has rows; the others print an empty driver
    // list.
    for (int round = 1; round <= 7; ++round) {
        expected << (round == 4 ? QString("Round 4 Heat - 0 Drivers  6,  2,  0,  4")
                                : QString("Round %1 Heat - 0 Drivers ").arg(round))
                 << "............";
    }
    QCOMPARE(MemoLines(form), expected);

    // The grid shows round 0 of the typed race size.
    const QAbstractItemModel *grid = form.IB_Grid1->model();
    QCOMPARE(grid->rowCount(), 8);
    // The DRIVER_ID column is located by its header name rather than by position.
    int driverColumn = -1;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->headerData(c, Qt::Horizontal).toString() == "DRIVER_ID")
            driverColumn = c;
    QVERIFY(driverColumn >= 0);
    for (int row = 0; row < 8; ++row)
        QCOMPARE(grid->index(row, driverColumn).data().toInt(), row);
}

void TstAnalysisForm::displayHeatsRefusesANonNumber()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddFixture(db, false);
    // The scope routes error prompts to the scripted prompter so their text can be compared.
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    TAnalysisForm form;
    form.show();
    // Display fills the memo first, so the empty memo checked below shows that the rejected size
    // cleared the earlier output.
    QTest::mouseClick(form.DisplayBTN, Qt::LeftButton);
    form.RacersED->setText("12x");
    QTest::mouseClick(form.HeatsBTN, Qt::LeftButton);
    QCOMPARE(prompter.errors, QStringList{"'12x' is not a valid integer value"});
    QVERIFY(form.Memo1->toPlainText().isEmpty());
}

QTEST_MAIN(TstAnalysisForm)
#include "tst_analysisform.moc"
