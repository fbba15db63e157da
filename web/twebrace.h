#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>

struct TBoardContent;

// One lane of one heat as the race database holds it.
struct TWebLane
{
    int Round = 0;
    int Heat = 0;
    int Lane = 0; // 0-based
    int DriverId = -1;
    QString CarId;
    QString Name;
    int Finish = 0;   // the place, 0 while the heat is not run
    double Time = -1; // seconds, < 0 when no timer gave one
};

// An active racer of the roster.
struct TWebRacer
{
    int DriverId = -1;
    QString CarId;
    QString Name;
    bool Dummy = false;
};

// What the race pages show, read in one go: the status row, every lane of
// the race in running order (round, heat, lane) and the active roster.
struct TWebRace
{
    bool Connected = false;
    bool HasStatus = false;
    int Round = 0;
    int Heat = 0;
    QString Status;
    int RaceSize = 0;
    QList<TWebLane> Lanes;
    QList<TWebRacer> Racers;
};

// The pages' data as JSON, worked out from a TWebRace (no database here).
namespace WebRace {
// Qualifying rounds are 0..3; the Sweet 16 takes this many.
constexpr int QualifyingRounds = 4;
constexpr int Sweet16Size = 16;

// "Round 2 · Heat 3", "Sweet 16 · Heat 1", "Elite 8 · Heat 2", "Final 4".
QString HeatTitle(int round, int heat);

// The board as a push carries it: status, title, grid rows (the first a
// header for a line-up or a result) or memo lines.
QJsonObject Board(const TBoardContent &content, const QString &status);
// The heat on the track and the next two.
QJsonObject Now(const TWebRace &race);
// Racers ranked by qualifying total (sum of places so far, lower is better).
QJsonObject Standings(const TWebRace &race);
// One racer's heats and next heat; an empty object when no active racer has
// that car number (compared without case and surrounding blanks).
QJsonObject Racer(const TWebRace &race, const QString &carId);
// Racers whose car number starts with the text or whose name contains it.
QJsonObject Search(const TWebRace &race, const QString &text, int limit = 20);
} // namespace WebRace
