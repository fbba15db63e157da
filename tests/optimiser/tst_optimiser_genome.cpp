/*
 * Qt Test cases for the genome TDNA and its stage forms TDNA16, TDNA8 and TDNA4. A genome's Genes
 * hold four qualifying rounds of N positions each, followed by StageGeneCount stage genes. Most
 * tests build a genome without a field and check that creation, mutation, scrambling, breeding and
 * normalising keep every round a permutation, using Fixture::RoundsProblem. They also check that
 * out-of-range access throws TOptimiserError. Stage tests attach a stage race field, because a
 * stage mutation picks its kind of swap from the racers' Score and LaneScore. RandSeed fixes each
 * draw, so exact gene lists can be compared.
 */
#include "fixtures.h"
#include "random.h"
#include "tdna16.h"
#include "tracefield16.h"

#include <QTest>

class TestGenome : public QObject
{
    Q_OBJECT
private slots:
    void roundsStaySchedules_data();
    void roundsStaySchedules();
    void smallestRace();
    void scrambleTouchesRoundOneOnly();
    void breedCopiesThenMutatesTheElite();
    void perfectGenomeIsNotMutated();
    void normaliseRoundsAboveIndex151();
    void rangeChecks();
    void logLines();
    void stageMutationCases_data();
    void stageMutationCases();
    void stageLoadSchedule();
};

void TestGenome::roundsStaySchedules_data()
{
    QTest::addColumn<int>("n");
    // Covers the smallest race, sizes both below and above 151, and sizes up to 200.
    for (const int n : {4, 8, 12, 16, 20, 100, 152, 200})
        QTest::addRow("N=%d", n) << n;
}

void TestGenome::roundsStaySchedules()
{
    QFETCH(int, n);
    RandSeed(n);
    TDNA g(n, nullptr);
    g.CreateRandom();
    QCOMPARE(Fixture::RoundsProblem(g), QString());
    // The dummy cars' places (the last three of round 0) are never drawn.
    for (int i = n - 3; i < n; ++i)
        QCOMPARE(g.Genes[i], i);
    // The first four scores are per-round penalties, as breedCopiesThenMutatesTheElite shows. All
    // four are set here, so any round may be drawn for mutation.
    g.Scores = {1, 1, 1, 1, 100};
    g.Strength = 5;
    for (int k = 0; k < 10000; ++k)
        g.Mutate();
    QCOMPARE(Fixture::RoundsProblem(g), QString());
    // A plain TDNA never touches the stage genes, so they stay 0 after 10000 mutations.
    for (int p = 4 * n; p < 4 * n + StageGeneCount; ++p)
        QCOMPARE(g.Genes[p], 0);
}

void TestGenome::smallestRace()
{
    // N = 4: every draw is Random(1) = 0; the rounds are round 0 moved on one lane each.
    TDNA g(4, nullptr);
    g.CreateRandom();
    // Position p of round r holds racer (p - r) mod 4, so each racer moves one lane each round and
    // runs once in every lane.
    const std::vector<std::int32_t> expected{0, 1, 2, 3, 3, 0, 1, 2, 2, 3, 0, 1, 1, 2, 3, 0};
    QCOMPARE(std::vector<std::int32_t>(g.Genes.begin(), g.Genes.begin() + 16), expected);
    // A size that is not a multiple of four, and a size of zero, are both refused at construction.
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, TDNA(6, nullptr));
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, TDNA(0, nullptr));
}

void TestGenome::scrambleTouchesRoundOneOnly()
{
    RandSeed(5);
    TDNA g(20, nullptr);
    g.CreateRandom();
    const std::vector<std::int32_t> before = g.Genes;
    // Scramble sets Strength to 100 and redraws only round 1, positions 20 to 39 for 20 racers,
    // while keeping it a permutation.
    g.Scramble();
    QCOMPARE(g.Strength, 100);
    int changed = 0;
    for (int p = 0; p < int(before.size()); ++p) {
        if (p >= 20 && p < 40)
            changed += g.Genes[p] != before[p];
        else
            QCOMPARE(g.Genes[p], before[p]);
    }
    QVERIFY(changed > 0);
    QCOMPARE(Fixture::RoundsProblem(g), QString());
}

void TestGenome::breedCopiesThenMutatesTheElite()
{
    RandSeed(9);
    TDNA elite(16, nullptr), child(16, nullptr);
    elite.CreateRandom();
    elite.Scores = {0, 4, 0, 8, 44};
    elite.Cycle = 7;
    elite.Strength = 1;
    const std::vector<std::int32_t> before = elite.Genes;
    // The child receives the elite's genes, cycle and scores with the given strength 3. The elite
    // itself takes strength 3 and is mutated afterwards, so the copy holds the unmutated genes.
    Breed(elite, child, 3);
    QCOMPARE(child.Genes, before);
    QCOMPARE(child.Strength, 3);
    QCOMPARE(child.Cycle, 7);
    QCOMPARE(child.Scores, elite.Scores);
    QCOMPARE(elite.Strength, 3);
    QVERIFY(elite.Genes != before);
    // Only rounds with a penalty (1 and 3 here) are mutated.
    for (int p = 0; p < 16; ++p)
        QCOMPARE(elite.Genes[p], before[p]);
    for (int p = 32; p < 48; ++p)
        QCOMPARE(elite.Genes[p], before[p]);
    // Assigning a genome to itself leaves its genes intact.
    child.Assign(child);
    QCOMPARE(child.Genes, before);
}

void TestGenome::perfectGenomeIsNotMutated()
{
    // Drawing a penalised round of a perfect genome would never end.
    TDNA g(16, nullptr);
    g.Genes = Fixture::PerfectSixteen();
    // With no score set, no round is penalised, and Mutate must return leaving the genes as they
    // were.
    g.Scores = {};
    g.Strength = 5;
    g.Mutate();
    QCOMPARE(g.Genes, Fixture::PerfectSixteen());
}

void TestGenome::normaliseRoundsAboveIndex151()
{
    RandSeed(2);
    const int n = 200;
    TDNA g(n, nullptr);
    // Every round starts as the identity 0 to 199, so each repeat below leaves one racer missing
    // from round 2.
    for (int r = 0; r < 4; ++r)
        for (int j = 0; j < n; ++j)
            g.Genes[r * n + j] = j;
    // Round 2 loses racers 160, 190 and 3 to repeats of 199, 170 and 199.
    g.Genes[2 * n + 160] = 199;
    g.Genes[2 * n + 190] = 170;
    g.Genes[2 * n + 3] = 199;
    const std::vector<std::int32_t> before = g.Genes;
    g.NormaliseRounds();
    std::vector<std::int32_t> round(g.Genes.begin() + 2 * n, g.Genes.begin() + 3 * n);
    std::sort(round.begin(), round.end());
    for (int j = 0; j < n; ++j)
        QCOMPARE(round[j], j);
    // First occurrences stay; only the later repeats (positions 160, 190, 199) were replaced.
    for (int p = 0; p < 4 * n; ++p)
        if (p != 2 * n + 160 && p != 2 * n + 190 && p != 2 * n + 199)
            QCOMPARE(g.Genes[p], before[p]);
    // Racer numbers run 0 to n - 1, so a gene of n is out of range and NormaliseRounds throws.
    g.Genes[5] = n;
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, g.NormaliseRounds());
}

void TestGenome::rangeChecks()
{
    TDNA g(8, nullptr);
    // For 8 racers the genes run from 0 to 4 * 8 + 28 - 1 = 59: the 28 stage genes are the 16 + 8
    // + 4 shown by logLines. So 60 throws and 59 is accepted.
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, g.GetGene(-1));
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, g.GetGene(4 * 8 + StageGeneCount));
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, g.SetGene(60, 1));
    // Scores run 0 to 4 and rounds 0 to 3, so score 5, score -1 and round 4 throw.
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, g.GetScore(5));
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, g.SetScore(-1, 0));
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, g.SwapInRound(4));
    g.SetGene(59, 7);
    QCOMPARE(g.GetGene(59), 7);
}

void TestGenome::logLines()
{
    TDNA g(4, nullptr);
    g.CreateRandom();
    QStringList logged;
    g.LogGenes([&](const QString &line) { logged << line; });
    // One line for the qualifying genes, then one each for the Sweet 16, Elite 8 and Final 4
    // genes, all still zero.
    QCOMPARE(logged, (QStringList{"Gene - 0,1,2,3,3,0,1,2,2,3,0,1,1,2,3,0",
                                  "Sweet 16 Gene - 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", "Elite 8 Gene - 0,0,0,0,0,0,0,0",
                                  "Final 4 Gene - 0,0,0,0"}));
}

void TestGenome::stageMutationCases_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("score");
    QTest::addColumn<int>("laneScore");
    QTest::addColumn<QString>("expected"); // none, sameHeat, sameLane, anywhere

    // Sweet 16 mends lanes within a heat, meetings within a lane across heats, and both anywhere
    // in the block. Elite 8 mends meetings like Sweet 16. Final 4 ignores meetings alone but mends
    // lanes within a heat.
    QTest::newRow("Sweet 16, nothing to mend") << int(TStage::Sweet16) << 0 << 0 << "none";
    QTest::newRow("Sweet 16, lanes only") << int(TStage::Sweet16) << 0 << 40 << "sameHeat";
    QTest::newRow("Sweet 16, meetings only") << int(TStage::Sweet16) << 8 << 0 << "sameLane";
    QTest::newRow("Sweet 16, both") << int(TStage::Sweet16) << 8 << 40 << "anywhere";
    QTest::newRow("Elite 8, meetings only") << int(TStage::Elite8) << 8 << 0 << "sameLane";
    QTest::newRow("Final 4, meetings only") << int(TStage::Final4) << 8 << 0 << "none";
    QTest::newRow("Final 4, lanes") << int(TStage::Final4) << 8 << 40 << "sameHeat";
}

// The mutation reads the racer records as the field's last Evaluate left
// them; set them directly to see each case.
void TestGenome::stageMutationCases()
{
    QFETCH(int, stage);
    QFETCH(int, score);
    QFETCH(int, laneScore);
    QFETCH(QString, expected);
    const TRaceSnapshot snapshot = Fixture::Snapshot(16, {}, Fixture::Range(0, 16), Fixture::Range(0, 8),
                                                     Fixture::Range(0, 4));
    std::unique_ptr<TRaceField16> field;
    std::unique_ptr<TDNA16> g;
    if (TStage(stage) == TStage::Sweet16) {
        field = std::make_unique<TRaceField16>(snapshot);
        g = std::make_unique<TDNA16>(16, field.get());
    } else if (TStage(stage) == TStage::Elite8) {
        field = std::make_unique<TRaceField8>(snapshot);
        g = std::make_unique<TDNA8>(16, field.get());
    } else {
        field = std::make_unique<TRaceField4>(snapshot);
        g = std::make_unique<TDNA4>(16, field.get());
    }
    g->Genes = Fixture::PerfectSixteen();
    // The stage block is filled with 0 to BlockSize - 1, so any swap shows as exactly two changed
    // positions.
    const int start = g->BlockStart();
    for (int i = 0; i < g->BlockSize(); ++i)
        g->Genes[start + i] = i;
    // Every racer gets the same Score and LaneScore, so the mutation sees one case whichever racer
    // it draws.
    for (int i = 0; i < 16; ++i) {
        field->Racer(i)->Score = score;
        field->Racer(i)->LaneScore = laneScore;
    }
    RandSeed(4);
    for (int trial = 0; trial < 50; ++trial) {
        const std::vector<std::int32_t> before = g->Genes;
        g->Mutate();
        std::vector<int> moved;
        for (int p = 0; p < int(before.size()); ++p)
            if (g->Genes[p] != before[p])
                moved.push_back(p);
        if (expected == "none") {
            QVERIFY(moved.empty());
            continue;
        }
        // A mutation swaps two genes within the stage block: the value at one position must be the
        // other's old value.
        QCOMPARE(int(moved.size()), 2);
        const int a = moved[0], b = moved[1];
        QVERIFY(a >= start && b < start + g->BlockSize());
        QCOMPARE(g->Genes[a], before[b]);
        if (expected == "sameHeat")
            QCOMPARE(a / 4, b / 4);
        if (expected == "sameLane") {
            QCOMPARE(a % 4, b % 4);
            QVERIFY(a / 4 != b / 4);
        }
    }
}

void TestGenome::stageLoadSchedule()
{
    TRaceSnapshot snapshot = Fixture::Snapshot(16, {}, Fixture::Range(0, 16));
    const std::vector<std::int32_t> perfect = Fixture::PerfectSixteen();
    // The first 64 stored genes are the four rounds of 16 racers; StageList names the stage
    // racers.
    snapshot.StoredGenes.assign(perfect.begin(), perfect.begin() + 64);
    snapshot.StageList = {5, 3, 9, 0, 1, 2, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    TRaceField16 field(snapshot);
    TDNA16 g(16, &field);
    RandSeed(8);
    // LoadSchedule copies the stored rounds unchanged and puts the stage racers into genes 64 to
    // 79 in shuffled order. With seed 8 that order differs from StageList.
    g.LoadSchedule(snapshot);
    QVERIFY(std::equal(perfect.begin(), perfect.begin() + 64, g.Genes.begin()));
    std::vector<std::int32_t> block(g.Genes.begin() + 64, g.Genes.begin() + 80);
    QVERIFY(block != snapshot.StageList); // shuffled
    std::sort(block.begin(), block.end());
    QCOMPARE(block, std::vector<std::int32_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // A stage of 15 or 17 racers is refused before anything is loaded.
    snapshot.StageList.pop_back();
    TDNA16 h(16, &field);
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, h.LoadSchedule(snapshot));
    QCOMPARE(h.Genes, std::vector<std::int32_t>(4 * 16 + StageGeneCount, 0));
}

QTEST_GUILESS_MAIN(TestGenome)
#include "tst_optimiser_genome.moc"
