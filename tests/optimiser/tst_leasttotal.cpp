#include "fixtures.h"
#include "leasttotal.h"
#include "random.h"
#include "tdna.h"
#include "tfullfield.h"
#include "thive.h"
#include "tracefield.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

std::vector<bool> Field(int racers, int dummies)
{
    std::vector<bool> dummy(std::size_t(racers), false);
    for (int i = racers - dummies; i < racers; ++i)
        dummy[std::size_t(i)] = true;
    return dummy;
}

// Each racer's lane in round 0 of the genome.
std::vector<int> RoundZeroLanes(const TDNA &genome)
{
    std::vector<int> lane(static_cast<std::size_t>(genome.RacerCount));
    for (int p = 0; p < genome.RacerCount; ++p)
        lane[std::size_t(genome.Genes[std::size_t(p)])] = p % 4;
    return lane;
}

} // namespace

class TstLeastTotal : public QObject
{
    Q_OBJECT
private slots:
    void knownRaces_data();
    void knownRaces();
    void fourRacersHaveOneSchedule();
    void perfectSixteenScoresItsLeast();
    void noScheduleScoresBelowIt_data();
    void noScheduleScoresBelowIt();
};

void TstLeastTotal::knownRaces_data()
{
    QTest::addColumn<int>("racers");
    QTest::addColumn<int>("dummies");
    QTest::addColumn<bool>("byLane");
    QTest::addColumn<int>("least");
    // By lane: racer i runs in lane i mod 4 in round 0, as the dummy cars (the
    // highest indices) always do; every heat holds one racer of each such lane.
    QTest::newRow("16, none") << 16 << 0 << true << 0;
    QTest::newRow("16, one") << 16 << 1 << true << 0;
    // Lanes 0 and 1 (4 racers each) take 2 dummy meetings a round: after
    // round 3 two racers of each have a second (16000), after round 4 all
    // four (32000); lanes 2 and 3 (3 racers) take one a round: 4000 each.
    QTest::newRow("16, two") << 16 << 2 << true << 3 * 16000 + 40000;
    // 22 racers and 2 dummy cars: lanes 0 and 1 take 8 dummy meetings among
    // 6 racers, 2 second meetings each, all in the last round at best.
    QTest::newRow("22 racers and 2 dummy cars") << 24 << 2 << true << 4 * 4000;
    // Without lanes, 24 meetings among 22 racers: 2 second meetings.
    QTest::newRow("22 and 2, any schedule") << 24 << 2 << false << 2 * 4000;
    QTest::newRow("28, two") << 28 << 2 << true << 2 * 4000;
    QTest::newRow("36, three") << 36 << 3 << true << 3 * 4000;
    QTest::newRow("40, three") << 40 << 3 << true << 2 * 4000;
    QTest::newRow("40, three, any schedule") << 40 << 3 << false << 0;
    QTest::newRow("152, three") << 152 << 3 << true << 0;
    // Four racers meet in every heat: after k rounds each meets 3 others k
    // times, k*k each from k = 2: 5 x 48 + 3 x 108 + 192.
    QTest::newRow("4, none") << 4 << 0 << true << 756;
    QTest::newRow("4, none, any schedule") << 4 << 0 << false << 756;
    // More dummy cars than heats: two share a heat every round (4000000
    // after each); each racer meets the 2 of each other lane 3 times by
    // round 3 (4 once a lane) and 4 times by round 4 (8); a dummy car's
    // score counts 20 times.
    QTest::newRow("8, three") << 8 << 3 << true << 16 * 4000000 + 3 * (5 + 3 * 20) * 12 + (5 + 3 * 20) * 24;
    QTest::newRow("not a race size") << 10 << 0 << true << 0;
}

void TstLeastTotal::knownRaces()
{
    QFETCH(int, racers);
    QFETCH(int, dummies);
    QFETCH(bool, byLane);
    QFETCH(int, least);
    std::vector<int> lane;
    for (int i = 0; byLane && i < racers; ++i)
        lane.push_back(i % 4);
    QCOMPARE(LeastReachableTotal(Field(racers, dummies), lane), least);
}

// Every schedule of four racers is the same heat four times: the bound is its total.
void TstLeastTotal::fourRacersHaveOneSchedule()
{
    for (int dummies = 0; dummies <= 1; ++dummies) {
        const auto s = Fixture::Snapshot(4, dummies ? std::set<int>{3} : std::set<int>{});
        TRaceField field(s);
        TDNA genome(4, &field);
        RandSeed(7);
        genome.CreateRandom();
        field.Evaluate(genome);
        QCOMPARE(genome.Total(), LeastReachableTotal(Field(4, dummies)));
    }
}

// A schedule with no repeated meeting scores 0; with three dummy cars that
// never meet (one line of the plane's fifth direction, one lane in round 0)
// it is no lower than the bound for its lanes.
void TstLeastTotal::perfectSixteenScoresItsLeast()
{
    for (const std::set<int> &dummies : {std::set<int>{}, std::set<int>{13, 14, 15}}) {
        const auto s = Fixture::Snapshot(16, dummies);
        TRaceField field(s);
        TDNA genome(16, &field);
        genome.Genes = Fixture::PerfectSixteen();
        field.Evaluate(genome);
        const std::int32_t least = LeastReachableTotal(Field(16, int(dummies.size())), RoundZeroLanes(genome));
        if (dummies.empty())
            QCOMPARE(genome.Total(), least);
        else
            QVERIFY2(genome.Total() >= least && least > 0,
                     qPrintable(QString("%1, %2").arg(genome.Total()).arg(least)));
    }
}

void TstLeastTotal::noScheduleScoresBelowIt_data()
{
    QTest::addColumn<int>("racers");
    QTest::addColumn<int>("dummies");
    for (int n : {8, 12, 16, 20, 24, 36})
        for (int d = 0; d <= 3; ++d)
            QTest::addRow("%d racers, %d dummy cars", n, d) << n << d;
}

// Random schedules and a short search: nothing scores below the bound, and a
// search that reaches it stops there.
void TstLeastTotal::noScheduleScoresBelowIt()
{
    QFETCH(int, racers);
    QFETCH(int, dummies);
    const auto s = Fixture::Snapshot(racers, Fixture::Range(racers - dummies, racers));
    const std::int32_t least = LeastReachableTotal(Field(racers, dummies));
    RandSeed(std::uint32_t(racers * 4 + dummies));
    TRaceField field(s);
    TDNA genome(racers, &field);
    for (int i = 0; i < 300; ++i) {
        genome.CreateRandom();
        field.Evaluate(genome);
        const std::int32_t byLane = LeastReachableTotal(Field(racers, dummies), RoundZeroLanes(genome));
        QVERIFY2(byLane >= least, qPrintable(QString("%1 < %2").arg(byLane).arg(least)));
        QVERIFY2(genome.Total() >= byLane, qPrintable(QString("%1 < %2").arg(genome.Total()).arg(byLane)));
    }

    TFullField worker(s, nullptr, nullptr);
    worker.PopulationSize = 1000;
    worker.Prepare();
    QVERIFY(worker.Target >= least);
    QElapsedTimer clock;
    clock.start();
    bool reached = false;
    while (!reached && clock.elapsed() < 1500) {
        reached = worker.Cycle();
        QVERIFY2(worker.Hive->Best->Total() >= worker.Target,
                 qPrintable(QString("%1 < %2").arg(worker.Hive->Best->Total()).arg(worker.Target)));
    }
    if (reached)
        QCOMPARE(worker.Hive->Best->Total(), worker.Target);
}

QTEST_GUILESS_MAIN(TstLeastTotal)
#include "tst_leasttotal.moc"
