#pragma once
#include "tdna.h"
#include "toptimiser.h"

#include <QList>

#include <set>

// Small schedules and snapshots shared by the optimiser tests.
namespace Fixture {

inline TRaceSnapshot Snapshot(int n, const std::set<int> &dummies = {}, const std::set<int> &sweet16 = {},
                              const std::set<int> &elite8 = {}, const std::set<int> &final4 = {})
{
    TRaceSnapshot s;
    s.RacerCount = n;
    s.RoundStatus = {1, 1, 1, 1};
    for (int i = 0; i < n; ++i)
        s.Racers.push_back({dummies.count(i) > 0, sweet16.count(i) > 0, elite8.count(i) > 0, final4.count(i) > 0});
    return s;
}

inline std::set<int> Range(int from, int to)
{
    std::set<int> r;
    for (int i = from; i < to; ++i)
        r.insert(i);
    return r;
}

// Multiplication in GF(4) (2 = a, 3 = a + 1, a^2 = a + 1).
inline int Gf4Mul(int a, int b)
{
    static const int table[4][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}};
    return table[a][b];
}

// A perfect 16-racer schedule: round m holds the lines y = m*x + b of the
// affine plane over GF(4) (racer 4x + y), so no two racers meet twice; the
// point with coordinate x runs in lane (x + m) mod 4, so every racer runs
// once in every lane. The lines x = c (racers 4c..4c+3) never meet.
inline std::vector<std::int32_t> PerfectSixteen()
{
    std::vector<std::int32_t> genes(4 * 16 + StageGeneCount, 0);
    for (int m = 0; m < 4; ++m)
        for (int b = 0; b < 4; ++b)
            for (int lane = 0; lane < 4; ++lane) {
                const int x = (lane - m + 4) % 4;
                const int y = Gf4Mul(m, x) ^ b;
                genes[m * 16 + b * 4 + lane] = 4 * x + y;
            }
    return genes;
}

inline std::vector<std::int32_t> Genes(int n, const QList<int> &qualifying)
{
    std::vector<std::int32_t> genes(4 * n + StageGeneCount, 0);
    for (int i = 0; i < qualifying.size(); ++i)
        genes[i] = qualifying[i];
    return genes;
}

// Checks that every qualifying round is a permutation and every racer runs once in each lane.
inline QString RoundsProblem(const TDNA &g)
{
    const int n = g.RacerCount;
    std::vector<std::array<int, 4>> lanes(n, std::array<int, 4>{});
    for (int r = 0; r < 4; ++r) {
        std::vector<int> seen(n, 0);
        for (int j = 0; j < n; ++j) {
            const int racer = g.Genes[r * n + j];
            if (racer < 0 || racer >= n)
                return QStringLiteral("round %1 holds racer %2").arg(r).arg(racer);
            if (seen[racer]++)
                return QStringLiteral("round %1 holds racer %2 twice").arg(r).arg(racer);
            ++lanes[racer][j % 4];
        }
    }
    for (int i = 0; i < n; ++i)
        if (lanes[i] != std::array<int, 4>{1, 1, 1, 1})
            return QStringLiteral("racer %1 lanes %2 %3 %4 %5")
                .arg(i)
                .arg(lanes[i][0])
                .arg(lanes[i][1])
                .arg(lanes[i][2])
                .arg(lanes[i][3]);
    return {};
}

// Records what the finish step writes; can be told to fail at one lane.
class TRecordingWriter : public TScheduleWriter
{
public:
    struct Row
    {
        TStage Kind;
        int Racers, Position, Finish, Driver;
    };
    std::vector<Row> Rows;
    int Begun = 0, Committed = 0, RolledBack = 0;
    int FailAt = -1;

    void BeginSchedule() override { ++Begun; }
    void WriteLane(TStage kind, int racers, int position, int finish, int driver) override
    {
        if (int(Rows.size()) == FailAt)
            throw std::runtime_error("lost connection to the database");
        Rows.push_back({kind, racers, position, finish, driver});
    }
    void CommitSchedule() override { ++Committed; }
    void RollbackSchedule() noexcept override
    {
        ++RolledBack;
        Rows.clear();
    }
};

}
