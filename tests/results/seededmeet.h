#pragma once
#include "tdmo.h"
#include "testracedb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <optional>

// A small meet with everything the results must get right: race size 24,
// real racers 0..20 (car IDs "21" down to "1"), dummy cars 21..23, an inactive
// racer, and a heat row of another race size. Qualifying totals:
//   racer 0: 4; 1, 2: 5; 3, 4: 6; 5, 6: 7; 7..9: 8; 10..13: 9;
//   14..17: 10 (tied across the Sweet 16 cut: two places for four racers);
//   18: 11; 19: 12; racer 20 has no place at all.
// Times: 2.500 + 0.010 * racer + 0.002 * round (averages 0.003 above round 1), except racer 5 (no timer),
// racer 6 in round 2 (0: no time), racer 20 in round 1 (1.5 without a place,
// so no result) and dummy car 21 in round 0 (1.9: the fastest, but a dummy).
// Stages: Sweet 16 = racers 0..15, Elite 8 = 0..7, Final 4 = 0..3; the final
// gives places 2, 1, 3, 4 to racers 0..3, so racer 1 (car "20") is champion.
namespace SeededMeet {

constexpr int RaceSize = 24;
constexpr int RealRacers = 21;
constexpr int NoFinishRacer = 20;

inline int Total(int racer)
{
    static const int totals[] = {4, 5, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 12};
    return racer < 20 ? totals[racer] : 0;
}

// Car IDs run against the racer numbers, so listing by car ID is seen to
// differ from listing by racer, and "8" lists before "10" as numbers do.
inline QString CarId(int racer)
{
    return QString::number(racer >= RealRacers ? 970 + racer : RealRacers - racer);
}

inline QString First(int racer)
{
    return racer == 3 ? QStringLiteral("Zoë") : QStringLiteral("First%1").arg(racer);
}

inline QString Last(int racer)
{
    if (racer == 3)
        return QStringLiteral("Ørsted-Müller");
    if (racer == 4)
        return QStringLiteral("O\"Brien, Jr");
    return racer >= RealRacers ? QStringLiteral("Dummy") : QStringLiteral("Last%1").arg(racer);
}

inline QString Name(int racer)
{
    return First(racer) + ' ' + Last(racer);
}

// The place of a real racer in a qualifying round: the total spread over four rounds.
inline QVariant Place(int racer, int round)
{
    if (racer == NoFinishRacer)
        return QVariant();
    if (racer >= RealRacers)
        return 4;
    const int t = Total(racer);
    return t / 4 + (round < t % 4 ? 1 : 0);
}

inline QVariant Time(int racer, int round)
{
    if (racer == 5)
        return QVariant();
    if (racer == 6 && round == 2)
        return 0.0;
    if (racer == NoFinishRacer && round == 1)
        return 1.5;
    if (racer == 21 && round == 0)
        return 1.9;
    if (racer >= RealRacers || racer == NoFinishRacer)
        return QVariant();
    return 2.5 + 0.01 * racer + 0.002 * round;
}

// The qualifying heat and lane of a racer: each round shifts the field by five.
inline int Slot(int racer, int round)
{
    return (racer + 5 * round) % RaceSize;
}

inline void SetTime(TTestRaceDb &db, int round, int driverId, const QVariant &time)
{
    QSqlQuery q(db.Side());
    q.prepare("UPDATE HEATS SET FINISH_TIME = ? WHERE RACERS = ? AND ROUND = ? AND DRIVER_ID = ?");
    q.addBindValue(time);
    q.addBindValue(RaceSize);
    q.addBindValue(round);
    q.addBindValue(driverId);
    if (!q.exec())
        qWarning("SetTime: %s", qPrintable(q.lastError().text()));
}

inline void Seed(TTestRaceDb &db)
{
    db.Side().transaction();
    for (int i = 0; i < RaceSize; ++i)
        db.AddRacer(CarId(i), Last(i), i >= RealRacers ? QString::number(i - RealRacers + 1) : First(i), true,
                    i, i >= RealRacers ? "T" : "F");
    db.AddRacer("99", "Gone", "Inactive", false, -1);
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < RaceSize; ++i)
            db.AddHeat(RaceSize, round, Slot(i, round) / 4, Slot(i, round) % 4, i, Place(i, round));
    for (int k = 0; k < 16; ++k)
        db.AddHeat(RaceSize, 4, k / 4, k % 4, k, k % 4 + 1);
    for (int k = 0; k < 8; ++k)
        db.AddHeat(RaceSize, 5, k / 4, k % 4, k, k % 4 + 1);
    const int finals[] = {2, 1, 3, 4};
    for (int k = 0; k < 4; ++k)
        db.AddHeat(RaceSize, 6, 0, k, k, finals[k]);
    db.AddHeat(16, 0, 0, 0, 0, 1);
    QSqlQuery flags(db.Side());
    for (const char *sql : {"UPDATE DRIVERS SET SWEET16 = 'T' WHERE DRIVER_ID BETWEEN 0 AND 15",
                            "UPDATE DRIVERS SET ELITE8 = 'T' WHERE DRIVER_ID BETWEEN 0 AND 7",
                            "UPDATE DRIVERS SET FINAL4 = 'T' WHERE DRIVER_ID BETWEEN 0 AND 3"})
        if (!flags.exec(QLatin1String(sql)))
            qWarning("Seed: %s", qPrintable(flags.lastError().text()));
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < RaceSize; ++i)
            if (!Time(i, round).isNull())
                SetTime(db, round, i, Time(i, round));
    db.Side().commit();
    db.Dmo()->RefreshRacerCount();
}
} // namespace SeededMeet
