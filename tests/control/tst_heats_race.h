#pragma once
// A race of named racers with a stored schedule, for the heats page and board
// tests. Racer i has DRIVER_ID i, car number 101 + i and the i-th name below;
// last names sort in racer order.
#include "tdmo.h"
#include "testracedb.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace TestRace {

inline const QStringList &FirstNames()
{
    static const QStringList names = {
        "Ava", "Ben", "Cleo", "Dan", "Eve", "Finn", "Gia", "Hal", "Ida", "Jon", "Kay", "Lou",
        "Mia", "Ned", "Ola", "Pat", "Quin", "Rae", "Sam", "Tia", "Uma", "Vic", "Wes", "Xia"};
    return names;
}

inline const QStringList &LastNames()
{
    static const QStringList names = {
        "Abbott", "Baker", "Carver", "Dalton", "Ellison", "Fairbanks", "Garrison", "Holloway",
        "Ingram", "Jennings", "Kowalski", "Lindqvist", "Montgomery", "Nakamura", "Olsen", "Pemberton",
        "Quigley", "Rasmussen", "Sutherland", "Thornton", "Underwood", "Vasquez", "Whitfield", "Yamamoto"};
    return names;
}

inline QString CarId(int racer)
{
    return QString::number(101 + racer);
}

inline QString FullName(int racer)
{
    return FirstNames()[racer % 24] + ' ' + LastNames()[racer % 24];
}

// Racer in lane l of heat h of qualifying round r: every round a permutation.
inline int QualifyingRacer(int racers, int round, int heat, int lane)
{
    return (4 * heat + lane + round) % racers;
}

// racers active racers (at most 24), all four qualifying rounds scheduled, the
// three stage rounds scheduled from the first 16, 8 and 4 racers, and the
// data module's race size refreshed.
inline void Build(TTestRaceDb &db, int racers)
{
    // One commit for the whole set-up: a commit per row costs seconds.
    db.Side().transaction();
    for (int i = 0; i < racers; ++i)
        db.AddRacer(CarId(i), LastNames()[i], FirstNames()[i], true, i);
    for (int r = 0; r < 4; ++r)
        for (int h = 0; h < racers / 4; ++h)
            for (int l = 0; l < 4; ++l)
                db.AddHeat(racers, r, h, l, QualifyingRacer(racers, r, h, l));
    const int stageHeats[] = {4, 2, 1};
    for (int s = 0; s < 3; ++s)
        for (int h = 0; h < stageHeats[s] && 4 * h + 3 < racers; ++h)
            for (int l = 0; l < 4; ++l)
                db.AddHeat(racers, 4 + s, h, l, 4 * h + l);
    db.Side().commit();
    DMO->RefreshRacerCount();
}

// Marks the first count racers with a stage flag (SWEET16, ELITE8 or FINAL4).
inline void MarkStage(TTestRaceDb &db, const char *flag, int count)
{
    QSqlQuery q(db.Side());
    q.exec(QString("UPDATE DRIVERS SET %1 = 'T' WHERE DRIVER_ID < %2").arg(flag).arg(count));
}

inline void SetFinish(TTestRaceDb &db, int racers, int round, int heat, int lane, const QVariant &finish)
{
    QSqlQuery q(db.Side());
    q.prepare("UPDATE HEATS SET FINISH = ? WHERE RACERS = ? AND ROUND = ? AND HEAT_NUMBER = ? AND LANE_NUMBER = ?");
    for (const QVariant &v : {finish, QVariant(racers), QVariant(round), QVariant(heat), QVariant(lane)})
        q.addBindValue(v);
    q.exec();
}

inline QVariant Finish(TTestRaceDb &db, int racers, int round, int heat, int lane)
{
    QSqlQuery q(db.Side());
    q.prepare("SELECT FINISH FROM HEATS WHERE RACERS = ? AND ROUND = ? AND HEAT_NUMBER = ? AND LANE_NUMBER = ?");
    for (const QVariant &v : {QVariant(racers), QVariant(round), QVariant(heat), QVariant(lane)})
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return QVariant(QStringLiteral("missing"));
    return q.value(0).isNull() ? QVariant() : q.value(0);
}

// The status row as "round,heat,status,racers".
inline QString StatusRow(TTestRaceDb &db)
{
    QSqlQuery q(db.Side());
    if (!q.exec("SELECT ROUND_NUMBER, HEAT_NUMBER, CS_STATUS, RACERS FROM SYSTEM") || !q.next())
        return QString();
    return QString("%1,%2,%3,%4").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toString())
        .arg(q.value(3).toInt());
}

}
