#pragma once
#include <QList>
#include <QString>

class TIniFile;

// What the operator chose in the timer settings, kept in the per-user
// settings file, section "Timer".
struct TTimerSettings
{
    QString profile; // empty: no timer, places are clicked in
    QString device;  // serial device path (unused by the simulated timer)
    // The timer's lane for each track lane 1..4 (0: the timer does not see it).
    QList<int> laneOrder{1, 2, 3, 4};
    double minTime = 1.0; // seconds; a shorter time is held for the operator
    bool autoAccept = false;

    bool Enabled() const { return !profile.isEmpty(); }
    static TTimerSettings Load(const TIniFile &ini);
    void Save(TIniFile &ini) const;
    // "1,2,3,4" and back; nullopt-like: false for a text that is no lane order.
    static QString LaneOrderText(const QList<int> &order);
    static bool ParseLaneOrder(const QString &text, QList<int> *order);
};
