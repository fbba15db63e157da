#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One lane of a result as the timer numbers it (1 = lane "A" / "1").
// Time 0 means the lane has no time (did not finish or was masked); place 0
// means the timer gave no place.
struct TTimerFinish
{
    int lane = 0;
    double time = 0;
    int place = 0;
};

struct TTimerEvent
{
    enum Kind
    {
        Version, // text: the timer's own version text
        Started, // the start gate opened
        Result,  // finishes: every lane the timer reported
        Reset,   // the timer reset itself (or was reset) without results
        Ack,     // a reply or echo that carries nothing for the heat
        Unknown  // garbage, a partial line, a line no rule knows
    };
    Kind kind = Unknown;
    QString text;
    QList<TTimerFinish> finishes;
};

// Serial line settings of a profile.
struct TSerialSettings
{
    int baud = 9600;
    int dataBits = 8;
    int stopBits = 1;
    char parity = 'N';
};

// The command set and reply parser of one family of finish timers. A
// protocol is fed whole lines (without their ends) and turns them into events;
// it remembers the commands it produced so their echoes can be told apart
// from what the timer says.
class TTimerProtocol
{
public:
    virtual ~TTimerProtocol() = default;
    virtual QString Name() const = 0;
    virtual TSerialSettings Serial() const { return {}; }
    virtual QList<QByteArray> VersionCommands() { return {}; }
    // Reset the timer for a heat and mask the given timer lanes (1-based).
    virtual QList<QByteArray> ArmCommands(const QList<int> &maskedLanes) = 0;
    // Ask for the results now, cars still on the track or not. Empty when the
    // timer has no such command: ForceLocally() then gives what was received.
    virtual QList<QByteArray> ForceCommands() = 0;
    virtual QList<TTimerEvent> ForceLocally() { return {}; }
    // Lanes of the coming heat whose cars run (timer numbering), for protocols
    // that report a lane per line and must know when a heat is complete.
    virtual void SetRunningLanes(const QList<int> &lanes) { m_running = lanes; }
    virtual bool HasStartMessage() const { return false; }

    QList<TTimerEvent> Feed(QByteArray line);

protected:
    virtual QList<TTimerEvent> parse(const QByteArray &line) = 0;
    QList<QByteArray> sent(QList<QByteArray> commands);

    QList<int> m_running;

private:
    // Commands sent and not yet seen echoed back, newest last. Timers that
    // echo may splice an echo into a line they are sending.
    QList<QByteArray> m_pendingEchoes;
};

// Result lines of the form "A=3.001! B=3.015\" ...": a lane letter, its time,
// and a mark giving its place. firstMarks lists the characters a timer may
// use for first place (each following place is the next character).
QList<TTimerFinish> ParseLetterResult(const QByteArray &line, const QByteArray &firstMarks, double noTime,
                                      bool *ok);

// Places in finishing order for lanes reported one after another ("3 2.882").
void PlaceInOrder(QList<TTimerFinish> &finishes);

QStringList TimerProfileNames();
// nullptr for an unknown name.
std::unique_ptr<TTimerProtocol> MakeTimerProtocol(const QString &name);

extern const char *const kFastTrackProfile;
extern const char *const kChampProfile;
extern const char *const kNewBoldProfile;
extern const char *const kOpenTimerProfile;
extern const char *const kSimulatedProfile;
