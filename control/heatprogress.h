#pragma once
#include "tdmo.h"

#include <QList>
#include <QString>

// How far the meet has come, from the stored places: per heat run, partly
// stored or not run, and the counts the heats page shows in its progress line.
class TcsMeetProgress
{
public:
    enum THeatState
    {
        NotRun,
        Partly,
        Run
    };

    TcsMeetProgress() = default;
    TcsMeetProgress(const QList<TDMO::THeatProgress> &heats, int raceSize);

    THeatState State(int round, int heat) const;
    // Heats a round has when it is run in full: the qualifying rounds one per
    // four racers, the stages 4, 2 and 1 when the race is big enough for them.
    int HeatsInRound(int round) const;
    int RunInRound(int round) const;
    int HeatsInMeet() const;
    int RunInMeet() const;
    // "Round 2: 4 of 6 heats run; 19 of 31 heats in the meet".
    QString Line(int round) const;

    // "Round 1" to "Round 4", "Sweet 16", "Elite 8", "Final 4".
    static QString RoundName(int round);

private:
    QList<TDMO::THeatProgress> m_heats;
    int m_raceSize = 0;
};
