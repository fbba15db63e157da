/*
 * Works out one heat's places from its four lanes, with no window. It finds which raced lanes
 * still lack a place, which places are free, and which places the empty lanes take by themselves.
 * FillLastLane tries its changes on a copy and keeps them only when exactly one completion is
 * left. SharedPlaces reports ties for the caller to confirm.
 */
#include "heatentry.h"

#include <QStringList>

bool TcsHeatEntry::IsRaced(int lane) const
{
    return Lanes[lane].HoldsCar && !Lanes[lane].Dummy && !Lanes[lane].Absent;
}

bool TcsHeatEntry::RunsEmpty(int lane) const
{
    return Lanes[lane].HoldsCar && (Lanes[lane].Dummy || Lanes[lane].Absent);
}

QList<int> TcsHeatEntry::MissingLanes() const
{
    QList<int> missing;
    for (int l = 0; l < 4; ++l)
        if (IsRaced(l) && Lanes[l].Place == 0)
            missing << l;
    return missing;
}

QList<int> TcsHeatEntry::FreePlaces() const
{
    QList<int> free;
    for (int p = 1; p <= 4; ++p) {
        bool used = false;
        // A place counts as used only by a lane that holds a car.
        for (const Lane &l : Lanes)
            used = used || (l.HoldsCar && l.Place == p);
        if (!used)
            free << p;
    }
    return free;
}

int TcsHeatEntry::NextTypedLane() const
{
    const QList<int> missing = MissingLanes();
    return missing.isEmpty() ? -1 : missing.first();
}

QList<int> TcsHeatEntry::FillDummyLanes()
{
    QList<int> dummies;
    for (int l = 0; l < 4; ++l)
        if (RunsEmpty(l) && Lanes[l].Place == 0)
            dummies << l;
    const QList<int> free = FreePlaces();
    // The last free places, in lane order: an empty lane never beats a car.
    const qsizetype first = qMax<qsizetype>(0, free.size() - dummies.size());
    QList<int> placed;
    // With free places {2, 3, 4} and one empty lane, first = 2, so that lane gets 4; two empty
    // lanes get 3 and 4 in lane order. With more empty lanes than free places, first is 0 and the
    // loop stops at the end of the list, leaving the rest unplaced.
    for (qsizetype i = 0; i < dummies.size() && first + i < free.size(); ++i) {
        Lanes[dummies[i]].Place = free[first + i];
        placed << dummies[i];
    }
    return placed;
}

QList<int> TcsHeatEntry::FillLastLane()
{
    const QList<int> missing = MissingLanes();
    if (missing.size() != 1)
        return {};
    // Worked on a copy, so this entry is unchanged whenever the result is empty.
    TcsHeatEntry trial = *this;
    QList<int> placed = trial.FillDummyLanes();
    const QList<int> left = trial.FreePlaces();
    // Two places left means a place was given twice: which one is meant is
    // the operator's call.
    if (left.size() != 1)
        return {};
    // Example: lanes 1 and 2 placed 1 and 2, lane 3 raced without a place, lane 4 a dummy. The
    // dummy takes 4, place 3 is left for lane 3, and the result is indexes 2 then 3.
    trial.Lanes[missing.first()].Place = left.first();
    placed.prepend(missing.first());
    *this = trial;
    return placed;
}

QList<TcsHeatEntry::Shared> TcsHeatEntry::SharedPlaces() const
{
    QList<Shared> shared;
    for (int p = 1; p <= 4; ++p) {
        QList<int> lanes;
        for (int l = 0; l < 4; ++l)
            if (Lanes[l].HoldsCar && Lanes[l].Place == p)
                lanes << l;
        if (lanes.size() > 1)
            shared << Shared{p, lanes};
    }
    return shared;
}

QString TcsHeatEntry::LaneList(const QList<int> &lanes)
{
    QStringList numbers;
    for (int l : lanes)
        numbers << QString::number(l + 1);
    // One lane gives "Lane 3"; with more, the last is joined by "and".
    if (numbers.size() <= 1)
        return "Lane " + numbers.join(QString());
    const QString last = numbers.takeLast();
    return "Lanes " + numbers.join(", ") + " and " + last;
}
