#pragma once
#include <QList>
#include <QString>
#include <array>

// The places of one heat while the operator enters them, without any window:
// which lanes still need a place, which places the empty lanes (a dummy car's
// or an absent racer's) take by themselves, the lane a typed place goes to and
// which places were given twice. Lanes are 0 to 3; a place is 1 to 4, 0 for none.
class TcsHeatEntry
{
public:
    struct Lane
    {
        bool HoldsCar = false;
        bool Dummy = false;
        // The racer has left the meet: the lane runs empty.
        bool Absent = false;
        int Place = 0;
    };
    std::array<Lane, 4> Lanes;

    // Lanes the operator places: they hold a car that is not a dummy, of a
    // racer who is not absent.
    bool IsRaced(int lane) const;
    // Lanes that hold a car but run empty: a dummy car's or an absent racer's.
    bool RunsEmpty(int lane) const;
    // Raced lanes without a place, in lane order.
    QList<int> MissingLanes() const;
    // Places not given to any lane, ascending.
    QList<int> FreePlaces() const;
    // The lane the next typed place goes to: the first raced lane without a
    // place; -1 when every raced lane has one.
    int NextTypedLane() const;
    // Gives the empty lanes without a place the last free places, in lane
    // order. Returns the lanes it placed.
    QList<int> FillDummyLanes();
    // When one raced lane alone lacks a place and, after the empty lanes
    // have taken the last free places, exactly one place is left, gives it
    // that place and the empty lanes theirs. Returns the lanes it placed.
    QList<int> FillLastLane();
    // A place given to two or more lanes (a dead heat), with those lanes.
    struct Shared
    {
        int Place;
        QList<int> Lanes;
    };
    QList<Shared> SharedPlaces() const;

    // "Lane 2", "Lanes 2 and 4", "Lanes 1, 2 and 4" (lanes counted from 1).
    static QString LaneList(const QList<int> &lanes);
};
