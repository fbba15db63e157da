/*
 * Reads only the qualifying heats of a gene list, four consecutive positions per heat. It tallies
 * how often each pair of racers shares a heat and how often each racer meets a dummy car. It then
 * joins the resulting fault phrases with "; ".
 */
#include "schedulefaults.h"

#include <QStringList>

#include <map>
#include <set>

QString ScheduleFaults(const std::vector<std::int32_t> &genes, int racers, const std::vector<bool> &dummy)
{
    // Any index outside dummy, negative ones included, counts as a dummy car.
    const auto isDummy = [&](int r) { return r < 0 || r >= int(dummy.size()) || dummy[r]; };
    std::map<std::pair<int, int>, int> meetings;
    std::vector<int> dummyMeetings(std::size_t(std::max(racers, 0)), 0);
    // Stage positions are never read: 20 racers and a longer list give 80 positions, and a short
    // list is cut down to whole heats.
    const int positions = std::min<int>(int(genes.size()), 4 * racers) / 4 * 4;
    for (int first = 0; first < positions; first += 4)
        for (int a = first; a < first + 4; ++a)
            for (int b = a + 1; b < first + 4; ++b) {
                const int x = genes[a], y = genes[b];
                ++meetings[{std::min(x, y), std::max(x, y)}];
                if (x >= 0 && x < racers && isDummy(y))
                    ++dummyMeetings[x];
                if (y >= 0 && y < racers && isDummy(x))
                    ++dummyMeetings[y];
            }
    std::set<int> repeating;
    int dummyPairs = 0;
    for (const auto &[pair, count] : meetings) {
        if (isDummy(pair.first) && isDummy(pair.second))
            ++dummyPairs;
        else if (count > 1 && !isDummy(pair.first) && !isDummy(pair.second))
            repeating.insert({pair.first, pair.second});
    }
    int manyDummies = 0;
    for (int r = 0; r < racers; ++r)
        manyDummies += !isDummy(r) && dummyMeetings[std::size_t(r)] > 1;
    QStringList parts;
    if (!repeating.empty())
        parts << QString("%1 racers meet a racer more than once").arg(repeating.size());
    if (manyDummies > 0)
        parts << QString("%1 %2 dummy cars more than once").arg(manyDummies).arg(manyDummies == 1 ? "racer meets" : "racers meet");
    if (dummyPairs > 0)
        parts << QString("dummy cars meet each other %1 %2").arg(dummyPairs).arg(dummyPairs == 1 ? "time" : "times");
    return parts.join("; ");
}
