#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// A finish timer of any profile, as seen from its serial line: it takes the
// program's commands (Receive) and says what the real timer would (Output).
// A script, or the test, plays the track: the gate, cars finishing, a
// bouncing gate, a reset from the timer's own button, an echo landing in the
// middle of a result line, garbage.
class TTimerSimulator : public QObject
{
    Q_OBJECT
public:
    explicit TTimerSimulator(const QString &profile, QObject *parent = nullptr);

    QString Profile() const { return m_profile; }
    // The Champ's firmware generation (1 or 2); see the protocol.
    void SetGeneration(int generation) { m_generation = generation; }
    int Lanes() const { return 4; }
    // Arm-to-result rehearsal: after each reset, the gate opens after
    // delayMs and every running lane finishes with a random time.
    void SetAutoRace(bool on, int delayMs = 1000)
    {
        m_autoRace = on;
        m_autoDelay = delayMs;
    }

    void Receive(const QByteArray &bytes);

    // The track.
    void Gate();
    void Bounce(int starts);
    void Finish(int lane, double time);
    void SendResults(); // as the timer does when the last running car is in
    void ButtonReset(); // the timer's own reset: what it held is lost
    void SpliceNextEcho() { m_splice = true; }
    void Raw(const QByteArray &bytes) { emit Output(bytes); }

    // What the program asked of it, for tests.
    int Resets() const { return m_resets; }
    QList<int> Masked() const { return m_masked; }
    int Forces() const { return m_forces; }
    QByteArray Received() const { return m_received; }
    bool Armed() const { return m_armed; }
    QString Version() const;

    // One line of a script; false, with a message, for a line it does not know.
    // Timing lines ("sleep") are the script runner's; see RunScript.
    bool Do(const QString &line, QString *error);

signals:
    void Output(const QByteArray &bytes);
    void ArmedChanged(bool armed);

private:
    void command(const QByteArray &cmd);
    void reset();
    void echo(const QByteArray &cmd);
    void say(const QByteArray &line);
    QByteArray resultLine(bool forced) const;
    bool allIn() const;
    void force();
    void autoRace();

    QString m_profile;
    int m_generation = 2;
    QByteArray m_pending;
    QByteArray m_received;
    QList<int> m_masked;
    QList<QPair<int, double>> m_finishes; // finishing order
    QByteArray m_spliced;                 // echo to put into the next result line
    bool m_splice = false;
    bool m_armed = false;
    bool m_gateOpen = false;
    bool m_resultAsked = false; // the Champ's "rg"
    bool m_autoRace = false;
    int m_autoDelay = 1000;
    int m_resets = 0;
    int m_forces = 0;
};

// The script of events the simulator program and the tests play, one event a
// line ("#" starts a comment):
//   gate | bounce N | finish LANE TIME | results | reset | splice |
//   raw TEXT (\r \n \\ escapes) | garbage | long N | sleep MS |
//   wait-armed | unplug MS
// Returns the events in order; errors name the line.
struct TScriptStep
{
    QString line;
    int lineNumber = 0;
};
QList<TScriptStep> ParseTimerScript(const QString &text, QString *error);
