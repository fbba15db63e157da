#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class TDMO;

// One DRIVERS row as the results see it.
struct TResultRacer
{
    int Did = 0;
    int DriverId = -1;
    QString CarId;
    QString NameLast;
    QString NameFirst;
    bool Active = false;
    bool Dummy = false;
    bool Sweet16 = false;
    bool Elite8 = false;
    bool Final4 = false;

    // "First Last", trimmed: either part may be empty.
    QString Name() const;
};

// One HEATS row (a racer in a lane) of the current race size.
struct TLaneResult
{
    int Round = 0;
    int Heat = 0;
    int Lane = 0;
    int DriverId = -1;
    // The stored place; only 1 to 4 count as a finish (Accept stores nothing else).
    std::optional<int> Finish;
    // Seconds, as a timer gave it; absent when none did.
    std::optional<double> Time;

    bool Run() const { return Finish && *Finish > 0; }
};

// Everything the standings, the results and the exports are made from, read
// in one go so that all of them describe the same moment of the meet.
struct TMeetData
{
    int RaceSize = 0;
    // The database keeps lane times (schema version 2 or later).
    bool HasTimes = false;
    QList<TResultRacer> Racers; // every DRIVERS row, by last and first name
    QList<TLaneResult> Lanes;   // by round, heat, lane

    // The active racer holding a schedule index, or null.
    const TResultRacer *RacerOf(int driverId) const;
    void IndexRacers();

private:
    QHash<int, qsizetype> m_byDriverId;
};

// Reads the meet through the data module's connection and the data module's
// roster statement; reads only, so it is safe at any moment of the meet.
// Database errors throw TDatabaseError.
class TMeetReader
{
public:
    static TMeetData Read(TDMO &dmo);
};
