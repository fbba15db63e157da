#include "fixtures.h"
#include "plainform.h"
#include "random.h"
#include "tdna16.h"
#include "tracefield.h"
#include "tracefield16.h"

#include <QTest>

#include <numeric>

using Scores = std::array<std::int32_t, 5>;
using Statuses = std::array<int, 4>;
Q_DECLARE_METATYPE(Scores)
Q_DECLARE_METATYPE(Statuses)
Q_DECLARE_METATYPE(std::vector<std::int32_t>)
Q_DECLARE_METATYPE(TRaceSnapshot)

class TestScoring : public QObject
{
    Q_OBJECT
private slots:
    void qualifyingCases_data();
    void qualifyingCases();
    void scoringTwiceChangesNothing();
    void qualifyingMatchesPlainForm_data();
    void qualifyingMatchesPlainForm();
    void walkMatchesPlainFormOnAnyGenes();
    void overflowIsAnErrorInBothForms();
    void badGeneIsAnIndexError();
    void stageCases_data();
    void stageCases();
    void stageMatchesPlainForm_data();
    void stageMatchesPlainForm();
};

// Rows give the genes and the entries worked out by hand (-1: not checked
// by hand); every row is also checked entry by entry against the plain form.
void TestScoring::qualifyingCases_data()
{
    QTest::addColumn<TRaceSnapshot>("snapshot");
    QTest::addColumn<std::vector<std::int32_t>>("genes");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("perfect schedule") << Fixture::Snapshot(16) << Fixture::PerfectSixteen()
                                      << QList<int>{0, 0, 0, 0, 0};
    // Round 2 repeats the pairs 0-1, 2-3, 4-5 and 6-7 of round 1: 8 for each pair.
    QTest::newRow("meeting again in a later round")
        << Fixture::Snapshot(8)
        << Fixture::Genes(8, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 4, 5, 2, 3, 6, 7, 0, 2, 4, 6, 1, 3, 5, 7, 0, 3, 5, 6, 1, 2, 4, 7})
        << QList<int>{0, 32, -1, -1, -1};
    // Every pair meets in all four rounds: the third meeting adds 9 - 4 = 5 per racer and opponent.
    QTest::newRow("three and four meetings")
        << Fixture::Snapshot(4) << Fixture::Genes(4, {0, 1, 2, 3, 3, 0, 1, 2, 2, 3, 0, 1, 1, 2, 3, 0})
        << QList<int>{0, 48, 60, 84, 756};
    // Two dummy cars in a heat with two racers: 1000 * 10^2 * 20 for each
    // dummy car, 1000 * 2^2 for each racer.
    QTest::newRow("two dummy cars in one heat")
        << Fixture::Snapshot(4, {2, 3}) << Fixture::Genes(4, {0, 1, 2, 3, 3, 0, 1, 2, 2, 3, 0, 1, 1, 2, 3, 0})
        << QList<int>{4008000, -1, -1, -1, -1};
    // Racers 0 and 3 each meet their second dummy car (14, 15) in round 2; no pair meets twice.
    QTest::newRow("second dummy car in another heat")
        << Fixture::Snapshot(16, {14, 15})
        << Fixture::Genes(16, {0, 1, 2, 14, 3, 4, 5, 15, 6, 7, 8, 9, 10, 11, 12, 13,
                               0, 15, 6, 10, 14, 3, 7, 11, 1, 4, 8, 12, 2, 5, 9, 13,
                               0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                               0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        << QList<int>{0, 8000, -1, -1, -1};
}

void TestScoring::qualifyingCases()
{
    QFETCH(TRaceSnapshot, snapshot);
    QFETCH(std::vector<std::int32_t>, genes);
    QFETCH(QList<int>, expected);
    TRaceField field(snapshot);
    TDNA genome(snapshot.RacerCount, &field);
    genome.Genes = genes;
    field.Evaluate(genome);
    for (int e = 0; e < 5; ++e)
        if (expected[e] >= 0)
            QCOMPARE(genome.Scores[e], expected[e]);
    TPlainField plain(snapshot);
    Scores reference;
    plain.EvaluateQualifying(genes, reference);
    QCOMPARE(genome.Scores, reference);
}

void TestScoring::scoringTwiceChangesNothing()
{
    RandSeed(7);
    const TRaceSnapshot snapshot = Fixture::Snapshot(20, {18, 19});
    TRaceField field(snapshot);
    TDNA a(20, &field), b(20, &field);
    a.CreateRandom();
    b.CreateRandom();
    const std::vector<std::int32_t> genes = a.Genes;
    field.Evaluate(a);
    const Scores first = a.Scores;
    field.Evaluate(b); // another genome in between must not leave traces
    field.Evaluate(a);
    QCOMPARE(a.Scores, first);
    QCOMPARE(a.Genes, genes);
}

void TestScoring::qualifyingMatchesPlainForm_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("dummies");
    QTest::addColumn<int>("genomes");
    for (const int n : {4, 8, 12, 16, 20, 32, 100, 152, 200})
        for (const int dummies : {0, 3}) {
            const int genomes = n >= 100 ? 150 : 600;
            QTest::addRow("N=%d dummies=%d", n, dummies) << n << dummies << genomes;
        }
}

// The search scores children through walks: an elite is counted once and
// then followed through its mutations. Every station of the walk, and a
// full Evaluate of every genome, must give the plain form's numbers.
void TestScoring::qualifyingMatchesPlainForm()
{
    QFETCH(int, n);
    QFETCH(int, dummies);
    QFETCH(int, genomes);
    RandSeed(1000 + n + dummies);
    const TRaceSnapshot snapshot = Fixture::Snapshot(n, Fixture::Range(n - dummies, n));
    TRaceField field(snapshot), walker(snapshot);
    TPlainField plain(snapshot);
    TDNA elite(n, &field), child(n, &field);
    TSwapLog log;
    Scores reference, walked;
    int compared = 0;
    while (compared < genomes) {
        elite.CreateRandom();
        field.Evaluate(elite);
        walker.BeginWalk(elite);
        for (int step = 0; step < 60 && compared < genomes; ++step, ++compared) {
            log.Swaps.clear();
            elite.SwapLog = &log;
            Breed(elite, child, 1 + step % 5);
            elite.SwapLog = nullptr;
            walker.WalkScores(walked);
            plain.EvaluateQualifying(child.Genes, reference);
            QCOMPARE(walked, reference);
            field.Evaluate(child);
            QCOMPARE(child.Scores, reference);
            for (const auto &[a, b] : log.Swaps)
                walker.WalkExchange(a, b);
        }
    }
}

// Genes that are no schedule at all (repeats, racers twice in a heat,
// exchanges across rounds and inside a heat) still score as the plain form.
void TestScoring::walkMatchesPlainFormOnAnyGenes()
{
    RandSeed(99);
    for (const int n : {4, 8, 24}) {
        const TRaceSnapshot snapshot = Fixture::Snapshot(n, {0, n - 1});
        TRaceField field(snapshot);
        TPlainField plain(snapshot);
        TDNA g(n, &field);
        Scores reference, walked;
        for (int trial = 0; trial < 200; ++trial) {
            for (int p = 0; p < 4 * n; ++p)
                g.Genes[p] = Random(trial % 2 ? n : 3);
            field.BeginWalk(g);
            for (int step = 0; step < 20; ++step) {
                const int a = Random(4 * n), b = Random(4 * n);
                std::swap(g.Genes[a], g.Genes[b]);
                field.WalkExchange(a, b);
                // Crowds of one dummy car overflow: then both forms must refuse.
                bool plainOverflow = false, walkOverflow = false;
                try {
                    plain.EvaluateQualifying(g.Genes, reference);
                } catch (const TOptimiserError &) {
                    plainOverflow = true;
                }
                try {
                    field.WalkScores(walked);
                } catch (const TOptimiserError &) {
                    walkOverflow = true;
                }
                QCOMPARE(walkOverflow, plainOverflow);
                if (!plainOverflow)
                    QCOMPARE(walked, reference);
            }
        }
    }
}

void TestScoring::overflowIsAnErrorInBothForms()
{
    // Every racer a dummy car, each paying up to 1000 * 120^2 * 20: at N = 4
    // only the weighted total leaves the 32-bit range, from N = 8 the summed
    // score as well; with half of them dummy cars N = 4 still fits.
    const struct
    {
        int n, dummies;
        bool overflows;
    } cases[] = {{4, 4, true}, {8, 8, true}, {200, 200, true}, {4, 2, false}, {12, 3, false}};
    RandSeed(3);
    for (const auto &c : cases) {
        const TRaceSnapshot snapshot = Fixture::Snapshot(c.n, Fixture::Range(0, c.dummies));
        TRaceField field(snapshot);
        TPlainField plain(snapshot);
        TDNA g(c.n, &field);
        g.CreateRandom();
        Scores reference;
        if (c.overflows) {
            QVERIFY_THROWS_EXCEPTION(TOptimiserError, plain.EvaluateQualifying(g.Genes, reference));
            QVERIFY_THROWS_EXCEPTION(TOptimiserError, field.Evaluate(g));
        } else {
            plain.EvaluateQualifying(g.Genes, reference);
            field.Evaluate(g);
            QCOMPARE(g.Scores, reference);
        }
    }
}

void TestScoring::badGeneIsAnIndexError()
{
    const TRaceSnapshot snapshot = Fixture::Snapshot(8);
    TRaceField field(snapshot);
    TDNA g(8, &field);
    g.CreateRandom();
    g.Genes[13] = 8;
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, field.Evaluate(g));
    g.Genes[13] = -1;
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, field.Evaluate(g));
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, field.Racer(8));
    // The field still scores a sound genome afterwards.
    g.CreateRandom();
    field.Evaluate(g);
    TPlainField plain(snapshot);
    Scores reference;
    plain.EvaluateQualifying(g.Genes, reference);
    QCOMPARE(g.Scores, reference);
}

namespace {
// The perfect 16 schedule with a Sweet 16 block of four heats.
std::vector<std::int32_t> WithBlock(std::vector<std::int32_t> genes, const QList<int> &block)
{
    for (int i = 0; i < block.size(); ++i)
        genes[64 + i] = block[i];
    return genes;
}
const QList<int> VerticalLines{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

void TestScoring::stageCases_data()
{
    QTest::addColumn<Statuses>("statuses");
    QTest::addColumn<std::vector<std::int32_t>>("genes");
    QTest::addColumn<int>("meetings");
    QTest::addColumn<int>("lanes");

    const std::vector<std::int32_t> perfect = Fixture::PerfectSixteen();
    const QList<int> roundZero(perfect.begin(), perfect.begin() + 16);
    // After four run rounds every racer stands at 1, 1, 1, 1: any lane is free.
    QTest::newRow("racers who never met") << std::array<int, 4>{1, 1, 1, 1} << WithBlock(perfect, VerticalLines) << 0
                                          << 0;
    QTest::newRow("every block pair met once") << std::array<int, 4>{1, 1, 1, 1} << WithBlock(perfect, roundZero)
                                               << 16 * 3 * 4 << 0;
    // Round 4 not run: racer 4x + y stands at 1, 1, 1, 0 with lane x + 3 free;
    // the block puts it in lane y, which costs 10 * 2^2 unless y = x + 3.
    QTest::newRow("one round not run") << std::array<int, 4>{1, 1, 1, 2} << WithBlock(perfect, VerticalLines) << 0
                                       << 12 * 40;
    QTest::newRow("no round run") << std::array<int, 4>{2, 2, 2, 2} << WithBlock(perfect, roundZero) << 0 << 0;
    // Round 2 repeats round 1: every pair of a heat met twice, 8 each, whatever the block holds.
    std::vector<std::int32_t> twice = WithBlock(perfect, VerticalLines);
    std::copy(perfect.begin(), perfect.begin() + 16, twice.begin() + 16);
    QTest::newRow("racers who met twice") << std::array<int, 4>{1, 1, 2, 2} << twice << 16 * 3 * 4 << -1;
}

void TestScoring::stageCases()
{
    QFETCH(Statuses, statuses);
    QFETCH(std::vector<std::int32_t>, genes);
    QFETCH(int, meetings);
    QFETCH(int, lanes);
    TRaceSnapshot snapshot = Fixture::Snapshot(16, {}, Fixture::Range(0, 16));
    snapshot.RoundStatus = statuses;
    TRaceField16 field(snapshot);
    TDNA16 g(16, &field);
    g.Genes = genes;
    field.Evaluate(g);
    QCOMPARE(g.Scores[0], 0);
    QCOMPARE(g.Scores[1], 0);
    QCOMPARE(g.Scores[2], meetings);
    if (lanes >= 0)
        QCOMPARE(g.Scores[3], lanes);
    QCOMPARE(g.Scores[4], g.Scores[2] + g.Scores[3]);
    if (statuses == std::array<int, 4>{1, 1, 1, 2}) {
        QCOMPARE(field.Racer(0)->LaneScore, 40); // 1, 1, 1, 0 and lane 0 again
        QCOMPARE(field.Racer(3)->LaneScore, 0);  // lane 3 was the free one
    }
    TPlainField plain(snapshot);
    Scores reference;
    plain.EvaluateStage(TStage::Sweet16, g.Genes, reference);
    QCOMPARE(g.Scores, reference);
}

void TestScoring::stageMatchesPlainForm_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("n");
    for (const int n : {16, 20, 48, 100})
        for (const TStage stage : {TStage::Sweet16, TStage::Elite8, TStage::Final4})
            QTest::addRow("%s N=%d", qPrintable(StageName(stage)), n) << int(stage) << n;
}

// Random schedules, random finishes, the stage racers spread over the field,
// the block then walked by the stage mutation: entries and the racer records
// the mutation reads must match the plain form.
void TestScoring::stageMatchesPlainForm()
{
    QFETCH(int, stage);
    QFETCH(int, n);
    const TStage kind = TStage(stage);
    RandSeed(500 + n + stage);
    std::set<int> sweet, elite, final4;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i + 1 < n; ++i)
        std::swap(order[i], order[Random(n)]);
    for (int i = 0; i < 16; ++i)
        (i < 4 ? final4 : i < 8 ? elite : sweet).insert(order[i]);
    elite.insert(final4.begin(), final4.end());
    sweet.insert(elite.begin(), elite.end());
    TRaceSnapshot snapshot = Fixture::Snapshot(n, {n - 1}, sweet, elite, final4);

    for (int trial = 0; trial < 30; ++trial) {
        for (int r = 0; r < 4; ++r)
            snapshot.RoundStatus[r] = 1 + Random(2);
        std::unique_ptr<TRaceField16> field;
        std::unique_ptr<TDNA16> g;
        if (kind == TStage::Sweet16) {
            field = std::make_unique<TRaceField16>(snapshot);
            g = std::make_unique<TDNA16>(n, field.get());
        } else if (kind == TStage::Elite8) {
            field = std::make_unique<TRaceField8>(snapshot);
            g = std::make_unique<TDNA8>(n, field.get());
        } else {
            field = std::make_unique<TRaceField4>(snapshot);
            g = std::make_unique<TDNA4>(n, field.get());
        }
        g->CreateRandom();
        // Earlier stage blocks hold the stage's racers in a random order as well.
        auto fill = [&](int offset, const std::set<int> &racers) {
            std::vector<int> list(racers.begin(), racers.end());
            for (int i = 0; i + 1 < int(list.size()); ++i)
                std::swap(list[i], list[Random(int(list.size()))]);
            for (int i = 0; i < int(list.size()); ++i)
                g->Genes[4 * n + offset + i] = list[i];
        };
        fill(0, sweet);
        fill(16, elite);
        fill(24, final4);
        TPlainField plain(snapshot);
        Scores reference;
        for (int step = 0; step < 40; ++step) {
            field->Evaluate(*g);
            plain.EvaluateStage(kind, g->Genes, reference);
            QCOMPARE(g->Scores, reference);
            for (const auto &r : plain.Racers)
                if (field->InStage(*field->Racer(r.Index))) {
                    QCOMPARE(field->Racer(r.Index)->Score, r.Score);
                    QCOMPARE(field->Racer(r.Index)->LaneScore, r.LaneScore);
                }
            g->Mutate();
        }
    }
}

QTEST_GUILESS_MAIN(TestScoring)
#include "tst_optimiser_scoring.moc"
