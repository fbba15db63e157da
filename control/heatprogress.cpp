/*
 * Counts the meet's progress from per-heat rows (round, heat, lanes and places stored) together
 * with the race size. Rounds 0 to 3 are qualifying rounds and 4 to 6 the stages. Meet totals add
 * all seven rounds.
 */
#include "heatprogress.h"

TcsMeetProgress::TcsMeetProgress(const QList<TDMO::THeatProgress> &heats, int raceSize)
    : m_heats(heats), m_raceSize(raceSize)
{
}

TcsMeetProgress::THeatState TcsMeetProgress::State(int round, int heat) const
{
    for (const TDMO::THeatProgress &h : m_heats) {
        if (h.Round != round || h.Heat != heat)
            continue;
        if (h.Placed == 0)
            return NotRun;
        // A heat with no row counts as not run.
        return h.Placed >= h.Lanes ? Run : Partly;
    }
    return NotRun;
}

int TcsMeetProgress::HeatsInRound(int round) const
{
    const int qualifying = m_raceSize / 4;
    if (round >= 0 && round <= 3)
        return qualifying;
    static const int stageHeats[] = {4, 2, 1};
    // With 24 racers each qualifying round has 6 heats and the stages have 4, 2 and 1, 31 in all.
    // With 12 racers the Sweet 16's 4 heats exceed 3, so it has none, and the meet has 12 + 2 + 1
    // = 15.
    if (round >= 4 && round <= 6)
        return stageHeats[round - 4] <= qualifying ? stageHeats[round - 4] : 0;
    return 0;
}

int TcsMeetProgress::RunInRound(int round) const
{
    int run = 0;
    // Rows past the round's heat count are not counted. Without the lanes check, a row with 0
    // lanes and 0 placed would pass as run.
    for (const TDMO::THeatProgress &h : m_heats)
        if (h.Round == round && h.Heat < HeatsInRound(round) && h.Lanes > 0 && h.Placed >= h.Lanes)
            ++run;
    return run;
}

int TcsMeetProgress::HeatsInMeet() const
{
    int n = 0;
    for (int r = 0; r <= 6; ++r)
        n += HeatsInRound(r);
    return n;
}

int TcsMeetProgress::RunInMeet() const
{
    int n = 0;
    for (int r = 0; r <= 6; ++r)
        n += RunInRound(r);
    return n;
}

QString TcsMeetProgress::Line(int round) const
{
    const QString meet = QString("%1 of %2 heats in the meet").arg(RunInMeet()).arg(HeatsInMeet());
    // A round without heats, such as a stage the race is too small for or a round outside 0 to 6,
    // shows only the meet count.
    if (HeatsInRound(round) == 0)
        return meet;
    return QString("%1: %2 of %3 heats run; %4")
        .arg(RoundName(round))
        .arg(RunInRound(round))
        .arg(HeatsInRound(round))
        .arg(meet);
}

QString TcsMeetProgress::RoundName(int round)
{
    static const char *const names[] = {"Round 1", "Round 2", "Round 3", "Round 4",
                                        "Sweet 16", "Elite 8", "Final 4"};
    return round >= 0 && round <= 6 ? QString::fromLatin1(names[round]) : QString();
}
