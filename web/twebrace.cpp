/*
 * Turns a TWebRace snapshot into the JSON the web boards serve: the station board, the heat on the
 * track and the heats on deck, the qualifying standings, one racer's heats and a racer search.
 * Heats are rebuilt from race.Lanes by grouping neighbouring lanes of the same round and heat, so
 * Lanes must come in running order with each heat's lanes together. Standings add up finishing
 * places over the qualifying rounds only, lowest total first, and Standings and Racer rank from
 * the same list. Rounds, heats and lanes count from zero inside and from one in the JSON.
 */
#include "twebrace.h"

#include "commatext.h"
#include "tstationpusher.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>

namespace WebRace {
namespace {

struct THeatKey
{
    int Round;
    int Heat;
    bool operator==(const THeatKey &o) const { return Round == o.Round && Heat == o.Heat; }
};

// The heats in running order with their lanes.
struct THeat
{
    THeatKey Key;
    QList<const TWebLane *> Lanes;
    // A heat counts as run once any of its lanes has a place.
    bool Run() const
    {
        return std::any_of(Lanes.begin(), Lanes.end(), [](const TWebLane *l) { return l->Finish > 0; });
    }
};

QList<THeat> heatsInOrder(const TWebRace &race)
{
    QList<THeat> heats;
    for (const TWebLane &l : race.Lanes) {
        const THeatKey key{l.Round, l.Heat};
        // Only neighbouring lanes are merged, so the same round and heat appearing again later
        // starts a new heat.
        if (heats.isEmpty() || !(heats.last().Key == key))
            heats.append(THeat{key, {}});
        heats.last().Lanes.append(&l);
    }
    return heats;
}

// Car numbers are text; numbers among them sort by value.
bool carIdLess(const QString &a, const QString &b)
{
    // Numbers sort before text, so "7" comes before "12" and "12" comes before "A3". Equal numbers
    // such as "007" and "7" fall through to the text compare.
    bool okA = false, okB = false;
    const qlonglong na = a.trimmed().toLongLong(&okA);
    const qlonglong nb = b.trimmed().toLongLong(&okB);
    if (okA && okB && na != nb)
        return na < nb;
    if (okA != okB)
        return okA;
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) < 0;
}

QJsonObject heatJson(const THeat &heat)
{
    QJsonArray lanes;
    for (const TWebLane *l : heat.Lanes) {
        QJsonObject lane{{"lane", l->Lane + 1}, {"carId", l->CarId.trimmed()}, {"name", l->Name.trimmed()}};
        // A lane carries "place" only when it has a positive place, and "time" only when the time
        // is not negative.
        if (l->Finish > 0)
            lane["place"] = l->Finish;
        if (l->Time >= 0)
            lane["time"] = l->Time;
        lanes.append(lane);
    }
    return {{"round", heat.Key.Round + 1},
            {"heat", heat.Key.Heat + 1},
            {"title", HeatTitle(heat.Key.Round, heat.Key.Heat)},
            {"lanes", lanes}};
}

// Index of the heat on the track: the heat staged ("Ready") is on it;
// otherwise the first heat not yet run after the last status heat.
qsizetype onTrackIndex(const TWebRace &race, const QList<THeat> &heats)
{
    // If the status heat is, say, Round 1 Heat 3 and "Done", the search starts at that heat and
    // returns the first unrun heat from there on, possibly that heat itself. If the status heat is
    // not found, the search starts at 0.
    qsizetype from = 0;
    if (race.HasStatus) {
        for (qsizetype i = 0; i < heats.size(); ++i) {
            if (heats[i].Key == THeatKey{race.Round, race.Heat}) {
                if (race.Status == QLatin1String("Ready"))
                    return i;
                from = i;
                break;
            }
        }
    }
    for (qsizetype i = from; i < heats.size(); ++i)
        if (!heats[i].Run())
            return i;
    // Returns -1 when every heat from the start point has been run.
    return -1;
}

struct TStanding
{
    const TWebRacer *Racer;
    int Total = 0;
    int Run = 0;
    int Scheduled = 0;
};

QList<TStanding> standings(const TWebRace &race, bool *roundsRun)
{
    // Dummy racers have no standing, and lanes of drivers not in this list are skipped.
    QHash<int, TStanding> byDriver;
    for (const TWebRacer &r : race.Racers)
        if (!r.Dummy)
            byDriver.insert(r.DriverId, TStanding{&r});
    // allRun becomes true only when some qualifying lane belongs to a listed racer. Any racer with
    // an unrun scheduled heat turns it false again, so a race with no qualifying lanes never
    // reports its rounds as run.
    bool allRun = false;
    for (const TWebLane &l : race.Lanes) {
        if (l.Round >= QualifyingRounds)
            continue;
        auto it = byDriver.find(l.DriverId);
        if (it == byDriver.end())
            continue;
        ++it->Scheduled;
        allRun = true;
        if (l.Finish > 0) {
            it->Total += l.Finish;
            ++it->Run;
        }
    }
    QList<TStanding> list = byDriver.values();
    for (const TStanding &s : list)
        if (s.Run < s.Scheduled)
            allRun = false;
    // Racers with nothing run yet have no total: they go last.
    std::sort(list.begin(), list.end(), [](const TStanding &a, const TStanding &b) {
        // With totals of 9 (two heats run), 5 (one run) and none run, the order is 5, 9, then the
        // racer with nothing run. Equal totals go by car number.
        if ((a.Run == 0) != (b.Run == 0))
            return b.Run == 0;
        if (a.Total != b.Total)
            return a.Total < b.Total;
        return carIdLess(a.Racer->CarId, b.Racer->CarId);
    });
    *roundsRun = allRun;
    return list;
}

// Competition ranking: equal totals share a rank (1, 2, 2, 4).
QList<int> ranks(const QList<TStanding> &list)
{
    QList<int> r;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A racer with nothing run gets rank 0. Totals of 5, 7, 7 and 9 give ranks 1, 2, 2 and 4.
        if (list[i].Run == 0)
            r.append(0);
        else if (i > 0 && list[i - 1].Run > 0 && list[i - 1].Total == list[i].Total)
            r.append(r.last());
        else
            r.append(int(i) + 1);
    }
    return r;
}

} // namespace

QString HeatTitle(int round, int heat)
{
    // A middle dot separates the round from the heat.
    const QString dot = QStringLiteral(" \u00B7 ");
    if (round >= 0 && round < QualifyingRounds)
        return QString("Round %1%2Heat %3").arg(round + 1).arg(dot).arg(heat + 1);
    // Rounds 4 to 6 have their own names. Any other round outside qualifying gets the generic
    // title.
    if (round == 4)
        return QString("Sweet 16%1Heat %2").arg(dot).arg(heat + 1);
    if (round == 5)
        return QString("Elite 8%1Heat %2").arg(dot).arg(heat + 1);
    if (round == 6)
        return QStringLiteral("Final 4");
    return QString("Round %1%2Heat %3").arg(round + 1).arg(dot).arg(heat + 1);
}

QJsonObject Board(const TBoardContent &content, const QString &status)
{
    TGridRows grid;
    ReadGridText(content.GridText, grid);
    // The station's layouts: a grid for these, the memo for the rest.
    const bool gridLayout = status == QLatin1String("Ready") || status == QLatin1String("Done") ||
                            status == QLatin1String("Sweet16");
    const bool header = status != QLatin1String("Sweet16");
    QJsonArray rows;
    if (gridLayout)
        for (const QStringList &row : grid.rows) {
            // The board pads car numbers with blanks to line them up.
            QJsonArray cells;
            for (const QString &cell : row)
                cells.append(cell.trimmed());
            rows.append(cells);
        }
    QJsonArray memo;
    if (!gridLayout)
        for (const QString &line : content.MemoLines)
            memo.append(line);
    return {{"updateId", content.UpdateId},
            {"status", status},
            {"layout", gridLayout ? "grid" : "memo"},
            {"title", content.BoardTitle},
            {"header", gridLayout && header},
            {"rows", rows},
            {"memo", memo}};
}

QJsonObject Now(const TWebRace &race)
{
    const QList<THeat> heats = heatsInOrder(race);
    const qsizetype at = onTrackIndex(race, heats);
    QJsonObject out{{"status", race.Status}, {"connected", race.Connected}};
    // Once every heat is run, nothing is on the track and the deck is empty.
    if (at < 0) {
        out["onTrack"] = QJsonValue::Null;
        out["onDeck"] = QJsonArray();
        return out;
    }
    out["onTrack"] = heatJson(heats[at]);
    QJsonArray deck;
    // The deck holds at most the two heats after the one on the track.
    for (qsizetype i = at + 1; i < heats.size() && deck.size() < 2; ++i)
        deck.append(heatJson(heats[i]));
    out["onDeck"] = deck;
    return out;
}

QJsonObject Standings(const TWebRace &race)
{
    bool roundsRun = false;
    const QList<TStanding> list = standings(race, &roundsRun);
    const QList<int> rank = ranks(list);
    QJsonArray rows;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TStanding &s = list[i];
        QJsonObject row{{"carId", s.Racer->CarId.trimmed()},
                        {"name", s.Racer->Name.trimmed()},
                        {"heatsRun", s.Run},
                        {"heats", s.Scheduled}};
        // Racers with nothing run get a null rank and a null total, not zero.
        row["rank"] = rank[i] > 0 ? QJsonValue(rank[i]) : QJsonValue();
        row["total"] = s.Run > 0 ? QJsonValue(s.Total) : QJsonValue();
        rows.append(row);
    }
    QJsonObject out{{"racers", rows}, {"roundsRun", roundsRun}};
    // The cut line falls after the 16th racer once every qualifying heat is
    // run; a tie across it is for the tie list to settle.
    if (roundsRun && list.size() > Sweet16Size) {
        out["cutAfter"] = Sweet16Size;
        out["tieAtCut"] = list[Sweet16Size - 1].Total == list[Sweet16Size].Total;
    } else {
        out["cutAfter"] = QJsonValue::Null;
        out["tieAtCut"] = false;
    }
    return out;
}

QJsonObject Racer(const TWebRace &race, const QString &carId)
{
    const QString wanted = carId.trimmed();
    const TWebRacer *racer = nullptr;
    for (const TWebRacer &r : race.Racers)
        if (!wanted.isEmpty() && r.CarId.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            racer = &r;
            break;
        }
    // An unknown car number gives an empty object.
    if (!racer)
        return {};
    QJsonArray heats;
    QJsonValue next = QJsonValue::Null;
    int total = 0, run = 0;
    // Every heat is listed, but only qualifying places count toward the total, as they do in the
    // standings.
    for (const TWebLane &l : race.Lanes) {
        if (l.DriverId != racer->DriverId)
            continue;
        QJsonObject h{{"round", l.Round + 1},
                      {"heat", l.Heat + 1},
                      {"title", HeatTitle(l.Round, l.Heat)},
                      {"lane", l.Lane + 1}};
        h["place"] = l.Finish > 0 ? QJsonValue(l.Finish) : QJsonValue();
        h["time"] = l.Time >= 0 ? QJsonValue(l.Time) : QJsonValue();
        heats.append(h);
        if (l.Finish > 0 && l.Round < QualifyingRounds) {
            total += l.Finish;
            ++run;
        }
        // next is the first heat, in lane order, that has no place yet.
        if (l.Finish <= 0 && next.isNull())
            next = h;
    }
    bool roundsRun = false;
    const QList<TStanding> list = standings(race, &roundsRun);
    const QList<int> rank = ranks(list);
    QJsonValue place;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].Racer == racer && rank[i] > 0)
            place = rank[i];
    QJsonObject out{{"carId", racer->CarId.trimmed()},
                    {"name", racer->Name.trimmed()},
                    {"heats", heats},
                    {"next", next},
                    {"heatsRun", run},
                    {"rank", place}};
    out["total"] = run > 0 ? QJsonValue(total) : QJsonValue();
    return out;
}

QJsonObject Search(const TWebRace &race, const QString &text, int limit)
{
    const QString t = text.trimmed();
    QList<const TWebRacer *> found;
    // Empty text finds nobody. A racer matches when the car number starts with the text or the
    // name contains it, ignoring case, and dummies are left out.
    if (!t.isEmpty())
        for (const TWebRacer &r : race.Racers)
            if (!r.Dummy && (r.CarId.trimmed().startsWith(t, Qt::CaseInsensitive) ||
                             r.Name.contains(t, Qt::CaseInsensitive)))
                found.append(&r);
    std::sort(found.begin(), found.end(),
              [](const TWebRacer *a, const TWebRacer *b) { return carIdLess(a->CarId, b->CarId); });
    QJsonArray rows;
    for (const TWebRacer *r : found) {
        // The limit applies after sorting, so the lowest car numbers are the ones returned. A
        // limit of 0 or below gives an empty list.
        if (rows.size() >= limit)
            break;
        rows.append(QJsonObject{{"carId", r->CarId.trimmed()}, {"name", r->Name.trimmed()}});
    }
    return {{"racers", rows}};
}

} // namespace WebRace
