#pragma once
#include "tmeetreader.h"

#include <QList>
#include <QString>
#include <optional>

// Where a racer stands against the Sweet 16 cut, once every qualifying heat is run.
enum class TCutMark
{
    None, // no cut yet (qualifying still running, or too few racers for one)
    In,   // inside the cut on the total alone
    Tied, // tied on the cut total with racers on both sides of the line
    Out
};

struct TStandingRow
{
    int DriverId = -1;
    QString CarId;
    QString Name;
    int HeatsRun = 0; // qualifying heats with a place
    int Total = 0;    // sum of those places
    // 1-based; racers with equal totals share it. 0 = no place yet (unranked).
    int Rank = 0;
    bool SharedRank = false;
    std::optional<double> AveragePlace;
    std::optional<double> BestTime; // over the qualifying heats that have a time
    std::optional<double> AverageTime;
    QString Stage; // "Champion", "Final 4", "Elite 8", "Sweet 16" or "Qualifying"
    TCutMark Cut = TCutMark::None;
};

// The standings of the active racers (dummy cars left out) over the
// qualifying rounds. Lower totals are better; the total is the sum the
// Sweet 16 selection uses. No tie is broken: racers with equal totals share
// a rank and are listed by car ID. Racers without a place yet are listed
// last, unranked.
struct TStandings
{
    static constexpr int CutSize = 16;

    QList<TStandingRow> Rows;
    // The database keeps lane times at all (an older one has none to show).
    bool HasTimes = false;
    // Every qualifying heat of the schedule has at least one place.
    bool QualifyingComplete = false;
    // The cut line is drawn below the first InCount rows: qualifying is
    // complete and more racers are ranked than the Sweet 16 holds.
    bool CutDrawn = false;
    int InCount = 0;
    int CutTotal = 0;   // the total of the last place inside the cut
    int TiedCount = 0;  // racers on the cut total when they straddle the line
    int TiedPlaces = 0; // the places inside the cut left for them

    static TStandings Compute(const TMeetData &data);
    // The stage a racer reached, from the stage flags and the Final 4 heat.
    static QString StageOf(const TResultRacer &racer, const TMeetData &data);
};
