/*
 * Builds the tables shared by the standings window, the printed reports and the exports. Each
 * static builder turns TMeetData or TStandings into a title, columns, rows of QVariant cells and
 * optional notes. Cells stay typed (int, double, string or null) so the workbook can store
 * numbers. CellText and NumberText render the same cells as text for CSV and print. Blocks, when
 * filled, hold one group number per row, which the printed report uses to keep a heat or stage
 * together. Standings also sets CutBeforeRow and CutText.
 */
#include "tresulttable.h"

#include <QMap>
#include <algorithm>

namespace {
QVariant opt(const std::optional<double> &v)
{
    // An absent value becomes a null cell, which reads as empty text and is skipped by the
    // workbook.
    return v ? QVariant(*v) : QVariant();
}

QVariant finishCell(const TLaneResult &l)
{
    // A lane with no stored place above zero shows a blank place.
    return l.Run() ? QVariant(*l.Finish) : QVariant();
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString ordinalPlace(int place)
{
    switch (place) {
    case 1:
        return QStringLiteral("Champion");
    case 2:
        return QStringLiteral("Second place");
    case 3:
        return QStringLiteral("Third place");
    case 4:
        return QStringLiteral("Fourth place");
    default:
        // Stages passes a stage total here, while Awards passes a stored place or 5. Any value
        // outside 1..4 reads "Finalist".
        return QStringLiteral("Finalist");
    }
}
} // namespace

QString TResultTable::NumberText(const QVariant &value, int decimals)
{
    if (value.isNull())
        return QString();
    // Doubles get a fixed number of decimals: 3.14159 with 3 decimals gives "3.142". Integers
    // ignore the decimals.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', decimals);
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    return value.toString();
}

QString TResultTable::CellText(int row, int column) const
{
    const QVariantList &r = Rows.at(row);
    // A row shorter than Columns yields empty text for the missing cells. column must still be a
    // valid index into Columns.
    if (column >= r.size())
        return QString();
    return NumberText(r.at(column), Columns.at(column).Decimals);
}

QString TResultTable::RoundName(int round)
{
    switch (round) {
    case 4:
        return QStringLiteral("Sweet 16");
    case 5:
        return QStringLiteral("Elite 8");
    case 6:
        return QStringLiteral("Final 4");
    default:
        // Rounds are zero-based. 0 to 3 read "Round 1" to "Round 4", and 4 to 6 are the named
        // stages.
        return QStringLiteral("Round %1").arg(round + 1);
    }
}

TResultTable TResultTable::Roster(const TMeetData &data)
{
    TResultTable t;
    t.Title = QStringLiteral("Roster");
    // Only Driver ID is marked numeric here. The five flags are shown as Yes or No text.
    t.Columns = {{"Car ID"},   {"Last Name"}, {"First Name"},
                 {"Active"},   {"Dummy Car"}, {"Driver ID", 0, true},
                 {"Sweet 16"}, {"Elite 8"},   {"Final 4"}};
    for (const TResultRacer &r : data.Racers)
        t.Rows << QVariantList{
            r.CarId,          r.NameLast,      r.NameFirst,
            yesNo(r.Active),  yesNo(r.Dummy),  r.DriverId >= 0 ? QVariant(r.DriverId) : QVariant(),
            yesNo(r.Sweet16), yesNo(r.Elite8), yesNo(r.Final4)};
    return t;
}

TResultTable TResultTable::HeatResults(const TMeetData &data)
{
    TResultTable t;
    t.Title = QStringLiteral("Results by heat");
    t.Columns = {{"Round"},  {"Heat", 0, true}, {"Lane", 0, true},
                 {"Car ID"}, {"Driver Name"},   {"Place", 0, true}};
    if (data.HasTimes)
        t.Columns << TResultColumn{"Time", 3, true};
    // block counts changes of round and heat starting from 0. Because Lanes is read ordered by
    // round, heat and lane, each heat becomes one block.
    int block = -1, lastRound = -1, lastHeat = -1;
    for (const TLaneResult &l : data.Lanes) {
        if (l.Round != lastRound || l.Heat != lastHeat) {
            ++block;
            lastRound = l.Round;
            lastHeat = l.Heat;
        }
        // When the lane's driver is not an indexed active racer, RacerOf gives null and the row
        // keeps a blank car ID and name.
        const TResultRacer *r = data.RacerOf(l.DriverId);
        // Heat and lane are shown one-based: heat 0, lane 2 prints as heat 1, lane 3.
        QVariantList row{RoundName(l.Round),        l.Heat + 1,   l.Lane + 1, r ? r->CarId : QString(),
                         r ? r->Name() : QString(), finishCell(l)};
        if (data.HasTimes)
            row << opt(l.Time);
        t.Rows << row;
        t.Blocks << block;
    }
    return t;
}

TResultTable TResultTable::Standings(const TStandings &s, bool withTimes, bool forPrint)
{
    TResultTable t;
    t.Title = QStringLiteral("Standings");
    // The print layout folds the tie mark into the rank column and uses shorter titles.
    if (forPrint)
        t.Columns = {{"Rank", 0, true},  {"Car ID"},         {"Driver Name"},
                     {"Heats", 0, true}, {"Total", 0, true}, {"Avg Place", 2, true}};
    else
        t.Columns = {{"Rank", 0, true},
                     {"Tie"},
                     {"Car ID"},
                     {"Driver Name"},
                     {"Heats", 0, true},
                     {"Total", 0, true},
                     {"Average Place", 2, true}};
    if (withTimes)
        t.Columns << TResultColumn{"Best Time", 3, true}
                  << TResultColumn{forPrint ? "Avg Time" : "Average Time", 3, true};
    t.Columns << TResultColumn{"Stage"} << TResultColumn{"Cut"};
    for (const TStandingRow &r : s.Rows) {
        QVariantList row;
        if (forPrint)
            row << (r.Rank > 0 ? QString::number(r.Rank) + (r.SharedRank ? "=" : "") : QString());
        else
            row << (r.Rank > 0 ? QVariant(r.Rank) : QVariant())
                << (r.SharedRank ? QStringLiteral("=") : QString());
        // Total stays blank until the racer has run a heat, so a zero does not read as a score.
        row << r.CarId << r.Name << r.HeatsRun << (r.HeatsRun > 0 ? QVariant(r.Total) : QVariant())
            << opt(r.AveragePlace);
        if (withTimes)
            row << opt(r.BestTime) << opt(r.AverageTime);
        QString cut;
        switch (r.Cut) {
        case TCutMark::In:
            cut = QStringLiteral("In");
            break;
        case TCutMark::Tied:
            cut = QStringLiteral("Tied at cut");
            break;
        case TCutMark::Out:
            cut = QStringLiteral("Out");
            break;
        case TCutMark::None:
            break;
        }
        // On paper the line says who is in; only the ties need a mark, and a
        // blank stage is qualifying. The page then keeps room for long names.
        if (forPrint)
            row << (r.Stage == QLatin1String("Qualifying") ? QString() : r.Stage)
                << (r.Cut == TCutMark::Tied ? QStringLiteral("Tie") : QString());
        else
            row << r.Stage << cut;
        t.Rows << row;
    }
    if (!s.QualifyingComplete)
        t.Notes << QStringLiteral("Qualifying is still running: totals so far.");
    if (s.CutDrawn) {
        // The cut line is printed before row InCount, so the racers who are in must come first.
        // With InCount 16, the line sits above the 17th row.
        t.CutBeforeRow = s.InCount;
        t.CutText = QStringLiteral("Sweet 16 cut: total %1").arg(s.CutTotal);
        if (s.TiedCount > 0)
            t.CutText +=
                QStringLiteral(", %1 racers tied for the last %2 places").arg(s.TiedCount).arg(s.TiedPlaces);
        t.Notes << t.CutText;
    }
    return t;
}

TResultTable TResultTable::Stages(const TMeetData &data)
{
    TResultTable t;
    t.Title = QStringLiteral("Stage results");
    t.Columns = {{"Stage"}, {"Car ID"}, {"Driver Name"}, {"Heats", 0, true}, {"Total", 0, true}, {"Result"}};
    struct TStageDef
    {
        int round;
        bool TResultRacer::*flag;
    };
    // Each stage pairs its zero-based round with the racer flag that marks who reached it. The
    // member pointer lets one loop serve all three stages.
    const TStageDef stages[] = {
        {4, &TResultRacer::Sweet16}, {5, &TResultRacer::Elite8}, {6, &TResultRacer::Final4}};
    int block = 0;
    for (const TStageDef &stage : stages) {
        struct TEntry
        {
            const TResultRacer *racer;
            int heats = 0;
            int total = 0;
        };
        QList<TEntry> entries;
        for (const TResultRacer &r : data.Racers) {
            // Every active racer flagged for the stage is listed, even one with no lanes in it
            // yet.
            if (!r.Active || !(r.*stage.flag))
                continue;
            TEntry e{&r};
            for (const TLaneResult &l : data.Lanes)
                if (l.Round == stage.round && l.DriverId == r.DriverId && l.Run()) {
                    ++e.heats;
                    e.total += *l.Finish;
                }
            entries << e;
        }
        // Best stage total first; racers who have not raced the stage yet last.
        std::stable_sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) {
            if ((a.heats > 0) != (b.heats > 0))
                return a.heats > 0;
            return a.total < b.total;
        });
        for (const TEntry &e : entries) {
            QString result;
            // In the Final 4 the total is used as the place: a single heat finished 2nd gives
            // "Second place". A total above 4 gives "Finalist".
            if (stage.round == 6 && e.heats > 0)
                result = ordinalPlace(e.total);
            else if (stage.round == 4 && e.racer->Elite8)
                result = QStringLiteral("To Elite 8");
            else if (stage.round == 5 && e.racer->Final4)
                result = QStringLiteral("To Final 4");
            t.Rows << QVariantList{RoundName(stage.round),
                                   e.racer->CarId,
                                   e.racer->Name(),
                                   e.heats,
                                   e.heats > 0 ? QVariant(e.total) : QVariant(),
                                   result};
            // All rows of a stage share one block number, 0 to 2. The number advances even when a
            // stage has no entries.
            t.Blocks << block;
        }
        ++block;
    }
    return t;
}

TResultTable TResultTable::Awards(const TMeetData &data)
{
    TResultTable t;
    t.Title = QStringLiteral("Awards");
    t.Columns = {{"Award"}, {"Car ID"}, {"Driver Name"}, {"Detail"}};
    // Final places as stored: a place given twice gives two racers the award.
    QMultiMap<int, const TResultRacer *> byPlace;
    for (const TResultRacer &r : data.Racers) {
        if (!r.Active || !r.Final4)
            continue;
        // place ends as the finish of the last run round-6 lane in Lanes order. A finalist with
        // none is filed under 5, after places 1 to 4.
        int place = 0;
        for (const TLaneResult &l : data.Lanes)
            if (l.Round == 6 && l.DriverId == r.DriverId && l.Run())
                place = *l.Finish;
        byPlace.insert(place > 0 ? place : 5, &r);
    }
    // QMultiMap iterates by ascending key, so the champion comes first and racers sharing a place
    // sit together.
    for (auto it = byPlace.cbegin(); it != byPlace.cend(); ++it)
        t.Rows << QVariantList{ordinalPlace(it.key()), it.value()->CarId, it.value()->Name(),
                               it.key() <= 4 ? QStringLiteral("Final 4, place %1").arg(it.key())
                                             : QStringLiteral("Final 4")};

    std::optional<double> fastest;
    // The first pass finds the lowest time among run lanes of indexed, non-dummy racers. The
    // second pass lists every such lane with exactly that time, so a tie gives several rows.
    for (const TLaneResult &l : data.Lanes)
        if (l.Run() && l.Time && data.RacerOf(l.DriverId) && !data.RacerOf(l.DriverId)->Dummy &&
            (!fastest || *l.Time < *fastest))
            fastest = l.Time;
    if (fastest) {
        for (const TLaneResult &l : data.Lanes) {
            const TResultRacer *r = data.RacerOf(l.DriverId);
            if (l.Run() && l.Time == fastest && r && !r->Dummy)
                t.Rows << QVariantList{QStringLiteral("Fastest time"), r->CarId, r->Name(),
                                       QStringLiteral("%1 s, %2 heat %3 lane %4")
                                           .arg(*l.Time, 0, 'f', 3)
                                           .arg(RoundName(l.Round))
                                           .arg(l.Heat + 1)
                                           .arg(l.Lane + 1)};
        }
    }
    return t;
}
