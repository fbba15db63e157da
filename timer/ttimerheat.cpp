/*
 * Runs the timer for the heat on the track. Start picks a protocol from the profile and opens the
 * link to a device or an in-process simulator. Each received line is fed to the protocol, whose
 * events move a state machine through Connected, Armed and Running to ResultsReceived or Held. Arm
 * records which track slots hold a car and which run, Rearm sends the arm commands with idle lanes
 * masked, and result turns the finishes into places per slot and emits ResultReady. Each setState
 * emits StatusChanged with the new text.
 */
#include "ttimerheat.h"

#include "ttimersimulator.h"

#include <algorithm>

TTimerHeat::TTimerHeat(QObject *parent) : QObject(parent)
{
    // On connecting, the version is asked for, and a heat armed while the line was down is offered
    // for re-arming.
    connect(&m_link, &TTimerLink::Connected, this, [this] {
        m_log.Add(TTimerLog::Note, heatName(), "connected " + m_link.Device());
        setState(Connected);
        if (m_protocol)
            send(m_protocol->VersionCommands());
        if (m_heatArmed)
            emit RearmOffered("The line to the timer was down while the heat was armed.");
    });
    connect(&m_link, &TTimerLink::Disconnected, this, [this](const QString &why) {
        m_log.Add(TTimerLog::Note, heatName(), "disconnected: " + why);
        setState(Disconnected, why);
    });
    connect(&m_link, &TTimerLink::LineReceived, this, &TTimerHeat::line);
    connect(&m_link, &TTimerLink::LineTooLong, this,
            [this] { m_log.Add(TTimerLog::Note, heatName(), "a line without end was cut off and dropped"); });
}

TTimerHeat::~TTimerHeat()
{
    Stop();
}

void TTimerHeat::Start(const TTimerSettings &settings)
{
    // Stops first, so a restart drops the old link, simulator and protocol.
    Stop();
    m_settings = settings;
    m_protocol = MakeTimerProtocol(settings.profile);
    // An unknown profile leaves the timer Off, with places entered by hand.
    if (!m_protocol) {
        setState(Off);
        return;
    }
    setState(Disconnected);
    if (settings.profile == kSimulatedProfile) {
        m_simulator = std::make_unique<TTimerSimulator>(settings.profile);
        m_simulator->SetAutoRace(true, 1500);
        m_link.OpenSimulator(m_simulator.get());
    } else {
        m_link.OpenDevice(settings.device, m_protocol->Serial());
    }
}

void TTimerHeat::Stop()
{
    // The link is closed before the simulator is destroyed, since the link was given a raw pointer
    // to it.
    m_link.Close();
    m_simulator.reset();
    m_protocol.reset();
    m_heatArmed = false;
    m_version.clear();
    setState(Off);
}

QString TTimerHeat::heatName() const
{
    // Round and heat are zero-based, so round 0 heat 1 is named "Round 1 Heat 2". Before any Arm
    // the name is empty.
    if (m_round < 0)
        return QString();
    return QString("Round %1 Heat %2").arg(m_round + 1).arg(m_heat + 1);
}

QString TTimerHeat::StatusText() const
{
    switch (m_state) {
    case Off:
        return "Timer: none (places are clicked in)";
    case Disconnected:
        return m_detail.isEmpty() ? "Timer: disconnected" : "Timer: disconnected (" + m_detail + ")";
    case Connected:
        return m_version.isEmpty() ? "Timer: connected" : "Timer: connected (" + m_version + ")";
    case Armed:
        return "Timer: armed, waiting for the gate" + (m_detail.isEmpty() ? QString() : " - " + m_detail);
    case Running:
        return "Timer: gate opened, cars running";
    case ResultsReceived:
        return "Timer: results received";
    case Held:
        return "Timer: results held - " + m_detail;
    }
    return QString();
}

void TTimerHeat::setState(State s, const QString &detail)
{
    m_state = s;
    m_detail = detail;
    emit StatusChanged(StatusText());
}

void TTimerHeat::send(const QList<QByteArray> &commands)
{
    for (const QByteArray &c : commands) {
        m_log.Add(TTimerLog::Out, heatName(), QString::fromLatin1(c));
        m_link.Write(c);
    }
}

// Slot k maps to timer lane laneOrder[k]. Lanes above 0 whose slot does not run are masked and
// sorted: laneOrder {2,1,4,3} with runs {true,true,false,true} masks lane 4.
QList<int> TTimerHeat::maskedTimerLanes() const
{
    QList<int> masked;
    for (int k = 0; k < 4; ++k) {
        const int lane = m_settings.laneOrder.value(k);
        if (lane > 0 && !m_runs.value(k))
            masked << lane;
    }
    std::sort(masked.begin(), masked.end());
    return masked;
}

void TTimerHeat::Arm(int round, int heat, const QList<bool> &present, const QList<bool> &runs)
{
    if (!m_protocol)
        return;
    m_round = round;
    m_heat = heat;
    m_present = present;
    m_runs = runs;
    Rearm();
}

void TTimerHeat::Rearm()
{
    // Needs an earlier Arm to set the round.
    if (!m_protocol || m_round < 0)
        return;
    m_heatArmed = true;
    m_forced = false;
    // Clears the last start so the first gate opening after arming is never taken for a bounce.
    m_lastStart.invalidate();
    QList<int> running;
    for (int k = 0; k < 4; ++k)
        if (m_runs.value(k) && m_settings.laneOrder.value(k) > 0)
            running << m_settings.laneOrder.value(k);
    m_protocol->SetRunningLanes(running);
    m_log.Add(TTimerLog::Note, heatName(), "armed");
    send(m_protocol->ArmCommands(maskedTimerLanes()));
    // If the link is down, the heat stays armed but shows Disconnected with the last reason; the
    // Connected handler then offers a re-arm.
    setState(m_link.IsOpen() ? Armed : Disconnected, m_link.IsOpen() ? QString() : m_detail);
}

void TTimerHeat::Force()
{
    if (!m_protocol || !m_heatArmed)
        return;
    m_forced = true;
    m_log.Add(TTimerLog::Note, heatName(), "force finish");
    const QList<QByteArray> c = m_protocol->ForceCommands();
    // Protocols with force commands ask the timer. Otherwise the protocol makes the events itself,
    // and they go through handle as if received.
    if (!c.isEmpty()) {
        send(c);
        return;
    }
    for (const TTimerEvent &e : m_protocol->ForceLocally())
        handle(e);
}

void TTimerHeat::Disarm()
{
    m_heatArmed = false;
    // Only the heat states fall back; Off, Disconnected and Connected stay as they are.
    if (m_state == Armed || m_state == Running || m_state == ResultsReceived || m_state == Held)
        setState(m_link.IsOpen() ? Connected : Disconnected);
}

void TTimerHeat::line(const QByteArray &bytes)
{
    m_log.Add(TTimerLog::In, heatName(), QString::fromLatin1(bytes));
    // Lines are logged even when no protocol is set.
    if (!m_protocol)
        return;
    for (const TTimerEvent &e : m_protocol->Feed(bytes))
        handle(e);
}

void TTimerHeat::handle(const TTimerEvent &e)
{
    switch (e.kind) {
    case TTimerEvent::Version:
        m_version = e.text;
        // The status shows the version at once only when Connected; otherwise StatusText shows it
        // the next time the timer is Connected.
        if (m_state == Connected)
            setState(Connected);
        break;
    case TTimerEvent::Started:
        // A gate opening outside Armed or Running is only logged.
        if (m_state != Armed && m_state != Running) {
            m_log.Add(TTimerLog::Note, heatName(), "gate opened with no heat armed");
            break;
        }
        // A start within BounceMs of the last one is a bounce. A later start restarts Running and
        // the bounce clock.
        if (m_lastStart.isValid() && m_lastStart.elapsed() < BounceMs) {
            m_log.Add(TTimerLog::Note, heatName(), "gate bounce ignored");
            break;
        }
        m_lastStart.start();
        setState(Running);
        break;
    case TTimerEvent::Reset:
        // A reset while armed or running loses the pending results, so the heat stays armed and a
        // re-arm is offered.
        if (m_heatArmed && (m_state == Armed || m_state == Running)) {
            m_log.Add(TTimerLog::Note, heatName(), "the timer was reset before its results were read");
            setState(Armed, "results lost, re-arm");
            emit RearmOffered("The timer was reset before its results were read.");
        }
        break;
    case TTimerEvent::Result:
        result(e);
        break;
    case TTimerEvent::Unknown:
        m_log.Add(TTimerLog::Note, heatName(), "not understood");
        break;
    case TTimerEvent::Ack:
        break;
    }
}

void TTimerHeat::result(const TTimerEvent &e)
{
    // Results count only while the heat is armed and the timer is Armed or Running; after a result
    // m_heatArmed is cleared, so repeats are dropped.
    if (!m_heatArmed || !(m_state == Armed || m_state == Running)) {
        m_log.Add(TTimerLog::Note, heatName(), "result with no heat armed: not applied");
        return;
    }
    TTimerHeatResult r;
    r.round = m_round;
    r.heat = m_heat;
    r.forced = m_forced;
    // Timer places of the track lanes that ran and have a time.
    int timerPlace[4] = {0, 0, 0, 0};
    // Maps timer lanes back to track slots, taking only running slots with a time above 0. A
    // finish without a place gets 99, so it sorts after the placed ones.
    for (int k = 0; k < 4; ++k) {
        const int lane = m_settings.laneOrder.value(k);
        if (lane <= 0 || !m_runs.value(k))
            continue;
        for (const TTimerFinish &f : e.finishes)
            if (f.lane == lane && f.time > 0) {
                r.time[k] = f.time;
                timerPlace[k] = f.place > 0 ? f.place : 99;
            }
    }
    int timed = 0;
    for (int k = 0; k < 4; ++k) {
        if (r.time[k] <= 0)
            continue;
        ++timed;
        // Ties keep one place, as the timer marked them.
        int place = 1;
        for (int j = 0; j < 4; ++j)
            if (r.time[j] > 0 &&
                (timerPlace[j] < timerPlace[k] ||
                 (timerPlace[j] == timerPlace[k] && timerPlace[k] == 99 && r.time[j] < r.time[k])))
                ++place;
        r.place[k] = place;
        // A single time below minTime makes the whole result implausible.
        if (r.time[k] < m_settings.minTime)
            r.plausible = false;
    }
    // Cars with no time (stopped on the track, dummy cars) take the last places in lane order.
    int next = timed;
    // Present cars with no time follow the timed ones in slot order and are marked. With 2 timed
    // cars, untimed slots 2 and 3 get places 3 and 4; absent slots get no place.
    for (int k = 0; k < 4; ++k)
        if (r.time[k] <= 0 && m_present.value(k)) {
            r.place[k] = ++next;
            r.marked[k] = true;
        }
    // Disarms before emitting, so a later result line is not applied a second time.
    m_heatArmed = false;
    if (!r.plausible) {
        m_log.Add(TTimerLog::Note, heatName(), "held: a time below the shortest believable one");
        setState(Held, QString("a time below %1 s").arg(m_settings.minTime, 0, 'f', 3));
    } else {
        setState(ResultsReceived);
    }
    // The second argument asks for automatic acceptance only when the result is plausible and
    // autoAccept is set.
    emit ResultReady(r, r.plausible && m_settings.autoAccept);
}
