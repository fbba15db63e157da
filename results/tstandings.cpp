/*
 * Builds the qualifying standings from the meet's lane results. Compute sums each driver's places
 * over rounds 0 to 3 and makes one row per active, non-dummy racer. It then sorts the rows, gives
 * equal totals a shared rank, and marks each row against the Sweet 16 cut once every qualifying
 * heat has a place and more than CutSize racers are ranked. StageOf names the stage from the
 * racer's flags, looking at round 6 lanes only to pick out the champion.
 */
#include "tstandings.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {
// Sums for one driver over qualifying lanes. timed and timeSum count only lanes that carry a time,
// so the average time divides by timed, not by heats.
struct TAccumulator
{
    int heats = 0;
    int total = 0;
    int timed = 0;
    double timeSum = 0;
    std::optional<double> best;
};

// Car IDs are texts; numeric ones sort as numbers ("9" before "10").
bool carIdLess(const QString &a, const QString &b)
{
    // Worked: "9" and "10" both parse, and 9 < 10, so "9" comes first. With "7" and "A" only "7"
    // parses, so numeric IDs come before other texts. "07" and "7" are equal as numbers and fall
    // through to the text compare.
    bool okA = false, okB = false;
    const qlonglong na = a.trimmed().toLongLong(&okA);
    const qlonglong nb = b.trimmed().toLongLong(&okB);
    if (okA && okB && na != nb)
        return na < nb;
    if (okA != okB)
        return okA;
    return a < b;
}
} // namespace

QString TStandings::StageOf(const TResultRacer &racer, const TMeetData &data)
{
    // The flags are tested from the highest stage down, so a racer with several flags gets the
    // highest. Champion means a Final 4 racer with place 1 in some round 6 lane.
    if (racer.Final4) {
        for (const TLaneResult &l : data.Lanes)
            if (l.Round == 6 && l.DriverId == racer.DriverId && l.Finish == 1)
                return QStringLiteral("Champion");
        return QStringLiteral("Final 4");
    }
    if (racer.Elite8)
        return QStringLiteral("Elite 8");
    if (racer.Sweet16)
        return QStringLiteral("Sweet 16");
    return QStringLiteral("Qualifying");
}

TStandings TStandings::Compute(const TMeetData &data)
{
    TStandings s;
    s.HasTimes = data.HasTimes;
    QHash<int, TAccumulator> acc;
    QSet<QPair<int, int>> heats, runHeats;
    // heats collects every qualifying heat that has any lane. runHeats collects only the heats
    // with a lane for which Run() holds, and only those lanes add to the sums.
    for (const TLaneResult &l : data.Lanes) {
        if (l.Round < 0 || l.Round > 3)
            continue;
        heats.insert({l.Round, l.Heat});
        if (!l.Run())
            continue;
        runHeats.insert({l.Round, l.Heat});
        TAccumulator &a = acc[l.DriverId];
        ++a.heats;
        a.total += *l.Finish;
        if (l.Time) {
            ++a.timed;
            a.timeSum += *l.Time;
            if (!a.best || *l.Time < *a.best)
                a.best = l.Time;
        }
    }
    // With no qualifying lanes at all, qualifying counts as not complete.
    s.QualifyingComplete = !heats.isEmpty() && runHeats.size() == heats.size();

    for (const TResultRacer &r : data.Racers) {
        if (!r.Active || r.Dummy)
            continue;
        TStandingRow row;
        row.DriverId = r.DriverId;
        row.CarId = r.CarId;
        row.Name = r.Name();
        row.Stage = StageOf(r, data);
        // Sums go only to the record that RacerOf returns for this DriverId. A negative DriverId,
        // or a second record with the same ID, is listed with zero heats and so stays unranked.
        if (r.DriverId >= 0 && data.RacerOf(r.DriverId) == &r) {
            const TAccumulator a = acc.value(r.DriverId);
            row.HeatsRun = a.heats;
            row.Total = a.total;
            if (a.heats > 0)
                row.AveragePlace = double(a.total) / a.heats;
            row.BestTime = a.best;
            if (a.timed > 0)
                row.AverageTime = a.timeSum / a.timed;
        }
        s.Rows << row;
    }

    // Racers who ran come first, by lower total. Equal totals, and all racers who did not run, are
    // ordered by car ID and then by name.
    std::sort(s.Rows.begin(), s.Rows.end(), [](const TStandingRow &a, const TStandingRow &b) {
        const bool ranA = a.HeatsRun > 0, ranB = b.HeatsRun > 0;
        if (ranA != ranB)
            return ranA;
        if (ranA && a.Total != b.Total)
            return a.Total < b.Total;
        if (a.CarId != b.CarId)
            return carIdLess(a.CarId, b.CarId);
        return a.Name < b.Name;
    });

    int ranked = 0;
    // The loop stops at the first row with no heats, and ranked counts the rows before it. Totals
    // 10, 12, 12, 15 get ranks 1, 2=, 2=, 4, and both rows of the pair are marked as shared.
    for (qsizetype i = 0; i < s.Rows.size() && s.Rows[i].HeatsRun > 0; ++i, ++ranked) {
        TStandingRow &row = s.Rows[i];
        const bool sameAsPrevious = i > 0 && s.Rows[i - 1].Total == row.Total;
        row.Rank = sameAsPrevious ? s.Rows[i - 1].Rank : int(i) + 1;
        if (sameAsPrevious)
            row.SharedRank = s.Rows[i - 1].SharedRank = true;
    }

    // Worked: 20 ranked, rows 0 to 14 below 30 and rows 15 to 17 at 30. CutTotal is row 15's 30
    // and row 16 is also 30, so the cut straddles: 15 In, 3 Tied, TiedPlaces 16 - 15 = 1. Unranked
    // rows are always Out.
    if (s.QualifyingComplete && ranked > CutSize) {
        s.CutDrawn = true;
        s.CutTotal = s.Rows[CutSize - 1].Total;
        const bool straddles = s.Rows[CutSize].Total == s.CutTotal;
        for (TStandingRow &row : s.Rows) {
            if (row.HeatsRun == 0 || row.Total > s.CutTotal)
                row.Cut = TCutMark::Out;
            else if (straddles && row.Total == s.CutTotal)
                row.Cut = TCutMark::Tied;
            else
                row.Cut = TCutMark::In;
            if (row.Cut == TCutMark::In)
                ++s.InCount;
            else if (row.Cut == TCutMark::Tied)
                ++s.TiedCount;
        }
        s.TiedPlaces = straddles ? CutSize - s.InCount : 0;
    }
    return s;
}
