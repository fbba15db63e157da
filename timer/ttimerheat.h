#pragma once
#include "ttimerlink.h"
#include "ttimerlog.h"
#include "ttimerprotocol.h"
#include "ttimersettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>

class TTimerSimulator;

// A heat's result as the timer gave it, on the track's lanes 1..4 (index 0..3).
struct TTimerHeatResult
{
    int round = -1;
    int heat = -1;
    int place[4] = {0, 0, 0, 0};                   // 0: no car in the lane
    double time[4] = {0, 0, 0, 0};                 // seconds; 0: no time
    bool marked[4] = {false, false, false, false}; // a last place given for want of a time
    bool plausible = true;                         // no time below the shortest believable one
    bool forced = false;
};

// The timer's side of running heats: keeps the link up, arms the timer for a
// heat, turns what it sends into places and times on the track's lanes and
// logs every line. It never touches the database or a window: the heats page
// applies ResultReady through its own place entry.
class TTimerHeat : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        Off,
        Disconnected,
        Connected,
        Armed,   // reset and masked, waiting for the gate
        Running, // the gate opened
        ResultsReceived,
        Held // a time below the shortest believable one: for the operator only
    };
    Q_ENUM(State)
    // Starts within this time of the one before are the gate bouncing.
    static constexpr int BounceMs = 500;

    explicit TTimerHeat(QObject *parent = nullptr);
    ~TTimerHeat() override;

    void Start(const TTimerSettings &settings);
    void Stop();
    const TTimerSettings &Settings() const { return m_settings; }

    // present: a car (racer or dummy) stands in the lane; runs: a racer's car
    // that will run. Lanes present but not running are masked.
    void Arm(int round, int heat, const QList<bool> &present, const QList<bool> &runs);
    void Rearm();
    void Force();
    void Disarm();

    State CurrentState() const { return m_state; }
    QString StatusText() const;
    QString Version() const { return m_version; }
    bool IsArmed() const { return m_state == Armed || m_state == Running; }
    TTimerLink *Link() { return &m_link; }
    TTimerLog *Log() { return &m_log; }
    // The simulator inside the program (the "Simulated timer" profile only).
    TTimerSimulator *Simulator() { return m_simulator.get(); }

signals:
    void StatusChanged(const QString &text);
    void ResultReady(const TTimerHeatResult &result, bool autoAccept);
    // The timer lost a heat's results or the line was down while it ran.
    void RearmOffered(const QString &why);

private:
    void setState(State s, const QString &detail = QString());
    void send(const QList<QByteArray> &commands);
    void line(const QByteArray &line);
    void handle(const TTimerEvent &e);
    void result(const TTimerEvent &e);
    QString heatName() const;
    QList<int> maskedTimerLanes() const;

    TTimerSettings m_settings;
    TTimerLink m_link;
    TTimerLog m_log;
    std::unique_ptr<TTimerProtocol> m_protocol;
    std::unique_ptr<TTimerSimulator> m_simulator;
    State m_state = Off;
    QString m_detail;
    QString m_version;
    int m_round = -1;
    int m_heat = -1;
    bool m_heatArmed = false; // a heat waits for its results (kept across a lost line)
    bool m_forced = false;
    QList<bool> m_present;
    QList<bool> m_runs;
    QElapsedTimer m_lastStart;
};
