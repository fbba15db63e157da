// Finish timers over a real serial line: every profile is played by the
// simulator on a pseudo-terminal and read by the heat's timer state machine.
#include "tlinesplitter.h"
#include "tptytimer.h"
#include "ttimerheat.h"
#include "ttimerprotocol.h"
#include "ttimersimulator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Registers TTimerHeatResult with Qt's meta-type system so a QVariant can hold it. The tests read
// it back from QSignalSpy arguments with value<TTimerHeatResult>().
Q_DECLARE_METATYPE(TTimerHeatResult)

namespace {
// Turns events into one comparable string: each event becomes its kind name, and results also list
// lane=time/place with the time to three decimals, so 1.2326 prints as 1.233. Events are joined by
// " | ".
QString describe(const QList<TTimerEvent> &events)
{
    // The array is indexed by e.kind, so its order must follow the kind values.
    static const char *const kinds[] = {"version", "start", "result", "reset", "ack", "unknown"};
    QStringList out;
    for (const TTimerEvent &e : events) {
        QString s = kinds[e.kind];
        if (e.kind == TTimerEvent::Result) {
            QStringList f;
            for (const TTimerFinish &x : e.finishes)
                f << QString("%1=%2/%3").arg(x.lane).arg(x.time, 0, 'f', 3).arg(x.place);
            s += " " + f.join(' ');
        }
        out << s;
    }
    return out.join(" | ");
}

// Prints a heat result as places, times and marks for four lanes, e.g. "2,1,4,3
// 3.015,3.001,-,3.041 ..m.". A time that is not above zero prints as "-".
QString describe(const TTimerHeatResult &r)
{
    QStringList places, times, marked;
    // Always reads indices 0 to 3, so the result arrays must hold at least four lanes.
    for (int k = 0; k < 4; ++k) {
        places << QString::number(r.place[k]);
        times << (r.time[k] > 0 ? QString::number(r.time[k], 'f', 3) : "-");
        marked << (r.marked[k] ? "m" : ".");
    }
    return places.join(',') + " " + times.join(',') + " " + marked.join("");
}
} // namespace

class TstTimer : public QObject
{
    Q_OBJECT
private slots:
    // The runtime registration lets QSignalSpy store ResultReady arguments of this type.
    void initTestCase() { qRegisterMetaType<TTimerHeatResult>(); }
    void lines_data();
    void lines();
    void splitter();
    void heat_data();
    void heat();
    void simulatorProgram();
    void simulatedTimer();

private:
    // Shared by all tests for pseudo-terminal link paths and the script file; it is removed with
    // the test object.
    QTemporaryDir m_dir;
};

// What each profile makes of the lines it may be sent, one after another.
void TstTimer::lines_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("input"); // lines split at "|"; "<cmd" feeds nothing but sends cmd first
    QTest::addColumn<QString>("expected");

    QTest::newRow("fast track places") << kFastTrackProfile << "A=3.001! B=3.015\" C=3.028# D=3.041$"
                                       << "result 1=3.001/1 2=3.015/2 3=3.028/3 4=3.041/4";
    QTest::newRow("fast track places differ from lane order")
        << kFastTrackProfile << "A=3.041$ B=3.001! C=3.028# D=3.015\""
        << "result 1=3.041/4 2=3.001/1 3=3.028/3 4=3.015/2";
    QTest::newRow("fast track unfinished lane has no mark")
        << kFastTrackProfile << "A=3.001! B=0.000 C=3.028\" D=3.041#"
        << "result 1=3.001/1 2=0.000/0 3=3.028/2 4=3.041/3";
    // Lanes 1 and 2 both carry "!", so both take place 1 and the next lane takes place 3.
    QTest::newRow("fast track tie shares a mark")
        << kFastTrackProfile << "A=3.001! B=3.001! C=3.028# D=3.041$"
        << "result 1=3.001/1 2=3.001/1 3=3.028/3 4=3.041/4";
    // "<RA" is not v, V or R, so it calls ForceCommands; the expected result shows the RA spliced
    // into B's time removed, leaving 3.015.
    QTest::newRow("fast track echo spliced into the result")
        << kFastTrackProfile << "<RA|A=3.001! B=3.0RA15\" C=3.028# D=3.041$"
        << "result 1=3.001/1 2=3.015/2 3=3.028/3 4=3.041/4";
    // No command was sent here, so the whole line is rejected rather than repaired.
    QTest::newRow("fast track splice of a command never sent stays garbage")
        << kFastTrackProfile << "A=3.001! B=3.0XY15\" C=3.028# D=3.041$"
        << "unknown";
    QTest::newRow("fast track nothing finished: reset")
        << kFastTrackProfile << "A=0.000 B=0.000 C=0.000 D=0.000"
        << "reset";
    // The letters give the places (c=3, b=2, a=1), and 9.9999 stands for an unfinished lane,
    // reported as 0.000 with place 0.
    QTest::newRow("champ new firmware")
        << kChampProfile << "<v|v|eTek Champ v20.06|A=0.851c B=0.497b C=0.266a D=9.9999"
        << "ack | version | result 1=0.851/3 2=0.497/2 3=0.266/1 4=0.000/0";
    QTest::newRow("champ old firmware marks")
        << kChampProfile << "<v|1.13|A=3.0010! B=3.0150\" C=9.9999 D=3.0410#"
        << "version | result 1=3.001/1 2=3.015/2 3=0.000/0 4=3.041/3";
    QTest::newRow("champ lane count is no version") << kChampProfile << "4"
                                                    << "ack";
    QTest::newRow("champ question mark") << kChampProfile << "?"
                                         << "unknown";
    // Each single-lane line is only acknowledged until all four running lanes are in. The places
    // follow the order the lines arrive: lane 2 comes first and gets 1, though lane 1's time is
    // lower.
    QTest::newRow("newbold one lane a line")
        << kNewBoldProfile << "2 3.0150|1 3.0010|4 0.0000|3 3.0410"
        << "ack | ack | ack | result 2=3.015/1 1=3.001/2 4=0.000/0 3=3.041/3";
    QTest::newRow("newbold all lanes on one line")
        << kNewBoldProfile << "2 0.8984  1 1.2326  4 1.3283  3 1.5339"
        << "result 2=0.898/1 1=1.233/2 4=1.328/3 3=1.534/4";
    QTest::newRow("newbold garbage") << kNewBoldProfile << "1 3.0x|lane"
                                     << "unknown | unknown";
    // "B" reports the start and "E" closes the race; lane 4 never appears, so the result holds
    // three lanes.
    QTest::newRow("open timer race") << kOpenTimerProfile << "B|3 2.8820|1 3.5109|2 0.0000|E"
                                     << "start | ack | ack | ack | result 3=2.882/1 1=3.511/2 2=0.000/0";
    // The first RESET answers the reset asked for by ArmCommands and counts as an ack; only the
    // second, unasked one is reported.
    QTest::newRow("open timer reset asked and unasked") << kOpenTimerProfile << "<R|RESET|RESET"
                                                        << "ack | reset";
    QTest::newRow("open timer version") << kOpenTimerProfile << "<V|Open Timer 3.10"
                                        << "version";
}

// Plays each "|"-separated piece into a fresh protocol: pieces starting with "<" only make the
// protocol issue commands, and the rest are fed as Latin-1 bytes. All events are collected and
// compared as text.
void TstTimer::lines()
{
    QFETCH(QString, profile);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The test stops here if no protocol is made for the profile.
    auto protocol = MakeTimerProtocol(profile);
    QVERIFY(protocol);
    QList<TTimerEvent> events;
    for (const QString &line : input.split('|')) {
        if (line.startsWith('<')) {
            const QString cmd = line.mid(1);
            if (cmd == "v" || cmd == "V")
                protocol->VersionCommands();
            else if (cmd == "R")
                protocol->ArmCommands({});
            else
                protocol->ForceCommands();
            continue;
        }
        // NewBold is told before every feed that lanes 1 to 4 run, so it knows how many lane lines
        // make a result.
        if (profile == kNewBoldProfile)
            protocol->SetRunningLanes({1, 2, 3, 4});
        events << protocol->Feed(line.toLatin1());
    }
    QCOMPARE(describe(events), expected);
}

// CR, LF and CRLF each end a line, and empty lines between them yield nothing.
void TstTimer::splitter()
{
    TLineSplitter s;
    QCOMPARE(s.Feed("A=1\rB=2\nC=3\r\n\r\nD"), (QList<QByteArray>{"A=1", "B=2", "C=3"}));
    // The unfinished "D" is kept and joined with the next chunk.
    QCOMPARE(s.Feed("=4\n"), QList<QByteArray>{"D=4"});
    // A line without end is dropped whole, the buffer stays bounded, and the
    // next line is read again.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(s.Feed(QByteArray(1000, 'Z')).isEmpty());
    QVERIFY(s.Buffered() <= TLineSplitter::MaxLine);
    // A million bytes without a line end count as a single overflow, not one per chunk.
    QCOMPARE(s.Overflows(), 1);
    // "tail" ends the overlong line and is dropped with it; only "E" comes out.
    QCOMPARE(s.Feed("tail\r\nE\r\n"), QList<QByteArray>{"E"});
}

// A heat run through the state machine against the simulator on a
// pseudo-terminal. Lane 3 holds a dummy car in every case. Script lines
// starting with "!" are the operator's (arm, force, rearm); "unplug MS"
// pulls the cable for a while; the rest are the simulator's events.
void TstTimer::heat_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected"); // the result, or "none"
    QTest::addColumn<QString>("state");    // the state machine's state at the end
    QTest::addColumn<bool>("autoAccept");  // as applied (the setting is on)
    QTest::addColumn<bool>("rearmOffered");
    QTest::addColumn<QString>("logged"); // a note the log must hold, or empty

    // Cars cross the line in time order; places differ from lane order.
    const QString finishes = "finish 2 3.001\nfinish 1 3.015\nfinish 4 3.041\n";
    // Lane 2 at 3.001 takes place 1, lane 1 place 2 and lane 4 place 3. Dummy lane 3 has no time,
    // takes place 4 and is marked.
    const QString normalResult = "2,1,4,3 3.015,3.001,-,3.041 ..m.";
    // One profile's traits; each flag decides whether the rows that need that behaviour are added
    // for it.
    struct P
    {
        const char *tag;
        QString profile;
        int generation;
        bool echoes, resetNotice, startMessage, forceCommand;
    };
    const P profiles[] = {
        {"fast track", kFastTrackProfile, 2, true, true, false, true},
        {"champ v2", kChampProfile, 2, true, true, false, true},
        {"champ v1", kChampProfile, 1, false, true, false, true},
        {"newbold", kNewBoldProfile, 2, false, false, false, false},
        {"open timer", kOpenTimerProfile, 2, false, true, true, true},
    };
    // Every profile gets the common rows, plus those its flags allow.
    for (const P &p : profiles) {
        // The NewBold reports once its own time-out has passed for the dummy car's lane.
        const QString normal = finishes + (p.forceCommand ? "" : "results\n");
        // Prefixes each row name with the profile tag so the names stay unique across profiles. It
        // returns a pointer so the chained << reaches the new row.
        auto row = [&](const char *name) {
            return &QTest::newRow(QString("%1: %2").arg(p.tag, name).toUtf8());
        };
        *row("arm and result") << p.profile << p.generation << "!arm\n" + normal << normalResult
                               << "ResultsReceived" << true << false << QString();
        // A car stopped on the track: Force finish; it and the dummy take the
        // last places in lane order.
        const QString forced = p.forceCommand ? "1,2,3,4 3.001,3.015,-,- ..mm"
                                              // Reports nothing before every car is in.
                                              : "1,2,3,4 -,-,-,- mmmm";
        *row("car never finishes, force")
            << p.profile << p.generation << "!arm\nfinish 1 3.001\nfinish 2 3.015\n!force\n"
            << forced << "ResultsReceived" << true << false << QString();
        // Only timers that echo commands can have an echo spliced into their output.
        if (p.echoes)
            *row("echo spliced into the result")
                << p.profile << p.generation << "!arm\nfinish 1 3.001\nfinish 2 3.015\nsplice\n!force\n"
                << "1,2,3,4 3.001,3.015,-,- ..mm"
                << "ResultsReceived" << true << false << QString();
        // A reset after one finish loses the heat: no result, the machine stays Armed, and a rearm
        // is offered.
        if (p.resetNotice)
            *row("gate re-set before results were read")
                << p.profile << p.generation << "!arm\ngate\nfinish 1 3.001\nreset\n"
                << "none"
                << "Armed" << false << true << "reset before its results";
        if (p.resetNotice)
            *row("re-armed after lost results")
                << p.profile << p.generation << "!arm\nfinish 1 3.001\nreset\n!rearm\n" + normal
                << normalResult << "ResultsReceived" << true << true << QString();
        // Only a timer that reports the start can show a gate bounce.
        if (p.startMessage)
            *row("gate bounce counts once")
                << p.profile << p.generation << "!arm\nbounce 4\n" + normal << normalResult
                << "ResultsReceived" << true << false << "gate bounce ignored";
        *row("implausibly short time is held")
            << p.profile << p.generation
            << "!arm\nfinish 1 0.512\nfinish 2 3.015\nfinish 4 3.041\n" + normal.mid(finishes.size())
            << "1,2,4,3 0.512,3.015,-,3.041 ..m."
            << "Held" << false << false << "held";
        *row("result with no heat armed") << p.profile << p.generation << normal + "results\n"
                                          << "none"
                                          << "Connected" << false << false << "no heat armed";
        *row("garbage and a partial line")
            << p.profile << p.generation << "!arm\ngarbage\nraw A=3.0\\r\\n1 2\\r\\n\n" + normal
            << normalResult << "ResultsReceived" << true << false << "not understood";
        *row("line that never ends") << p.profile << p.generation << "!arm\nlong 70000\nraw \\r\\n\n" + normal
                                     << normalResult << "ResultsReceived" << true << false << "cut off";
        *row("cable unplugged and back")
            << p.profile << p.generation << "!arm\nunplug 700\n!rearm\n" + normal << normalResult
            << "ResultsReceived" << true << true << "disconnected";
    }
}

void TstTimer::heat()
{
    QFETCH(QString, profile);
    QFETCH(int, generation);
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(QString, state);
    QFETCH(bool, autoAccept);
    QFETCH(bool, rearmOffered);
    QFETCH(QString, logged);

    // TPtyTimer serves the simulator on a pseudo-terminal reachable at this path inside the
    // temporary directory.
    const QString link = m_dir.filePath("timer");
    TPtyTimer pty(profile, link);
    pty.Simulator()->SetGeneration(generation);
    QString error;
    QVERIFY2(pty.Plug(&error), qPrintable(error));

    TTimerHeat heat;
    // Short retries let the heat reconnect within the QTRY waits after an unplug.
    heat.Link()->SetRetryMs(100);
    QSignalSpy results(&heat, &TTimerHeat::ResultReady);
    QSignalSpy rearm(&heat, &TTimerHeat::RearmOffered);
    TTimerSettings settings;
    settings.profile = profile;
    settings.device = link;
    // Auto-accept is always requested; the autoAccept column says whether the result reports it as
    // applied.
    settings.autoAccept = true;
    heat.Start(settings);
    QTRY_COMPARE(heat.CurrentState(), TTimerHeat::Connected);
    // Only non-NewBold profiles are expected to report a version before the script runs.
    if (profile != kNewBoldProfile)
        QTRY_VERIFY(!heat.Version().isEmpty());

    const QList<bool> present{true, true, true, true};
    // Lane 3 (index 2) does not run; it is the dummy car that must end up masked and marked.
    const QList<bool> runs{true, true, false, true};
    for (const QString &line : script.split('\n', Qt::SkipEmptyParts)) {
        if (line == "!arm" || line == "!rearm") {
            // Waiting for the simulator's reset count to rise by one ensures the arm reached the
            // timer before the next script line.
            const int resets = pty.Simulator()->Resets();
            if (line == "!arm")
                heat.Arm(0, 2, present, runs);
            else
                heat.Rearm();
            QTRY_COMPARE(pty.Simulator()->Resets(), resets + 1);
            QTest::qWait(30); // the masks follow the reset on some timers
        } else if (line == "!force") {
            heat.Force();
            QTest::qWait(100);
        } else if (line.startsWith("unplug")) {
            // Pulls the cable, requires Disconnected within a second, waits the given
            // milliseconds, then replugs and waits for Connected.
            pty.Unplug();
            QTRY_COMPARE_WITH_TIMEOUT(heat.CurrentState(), TTimerHeat::Disconnected, 1000);
            QTest::qWait(line.section(' ', 1).toInt());
            QVERIFY(pty.Plug(&error));
            QTRY_COMPARE(heat.CurrentState(), TTimerHeat::Connected);
        } else {
            // Any other line is a simulator event; a line it rejects fails the test with its error
            // text.
            QVERIFY2(pty.Simulator()->Do(line, &error), qPrintable(error));
            QTest::qWait(15);
        }
    }
    // With no result expected, 300 ms pass and the spy must still be empty.
    if (expected == "none") {
        QTest::qWait(300);
        QCOMPARE(results.size(), 0);
    } else {
        // Exactly one ResultReady: argument 0 is the result, argument 1 is whether it was
        // auto-accepted.
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(describe(results[0][0].value<TTimerHeatResult>()), expected);
        QCOMPARE(results[0][1].toBool(), autoAccept);
        QCOMPARE(results[0][0].value<TTimerHeatResult>().heat, 2);
    }
    // Compares the state by its enum key name so a failure prints a readable state.
    QCOMPARE(QString(QMetaEnum::fromType<TTimerHeat::State>().valueToKey(heat.CurrentState())), state);
    QCOMPARE(!rearm.isEmpty(), rearmOffered);
    // Dummy-car lanes are masked where the timer can mask.
    if (script.contains("!arm") && profile != kNewBoldProfile)
        QCOMPARE(pty.Simulator()->Masked(), QList<int>{3});
    if (!logged.isEmpty()) {
        bool found = false;
        for (const TTimerLog::Entry &e : heat.Log()->Entries())
            found = found || e.text.contains(logged);
        QVERIFY2(found, qPrintable("no log entry with " + logged));
    }
    // Every line the timer sent once the heat was armed is logged with that heat.
    bool armed = false;
    // From the first "armed" entry on, every incoming line must carry the heat's name.
    for (const TTimerLog::Entry &e : heat.Log()->Entries()) {
        armed = armed || e.text == "armed";
        if (armed && e.direction == TTimerLog::In)
            QCOMPARE(e.heat, QString("Round 1 Heat 3"));
    }
}

// The program the operator rehearses with: a script on its pseudo-terminal.
void TstTimer::simulatorProgram()
{
    const QString link = m_dir.filePath("prog-timer");
    QFile script(m_dir.filePath("race.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // After waiting for the arm, the script opens the gate and lets lane 4 finish first at 3.050.
    script.write(
        "wait-armed\ngate\nfinish 4 3.050\nfinish 1 3.100\nfinish 2 3.200\nfinish 3 3.300\nsleep 200\n");
    script.close();
    QProcess sim;
    // --exit makes the program quit after the script; the test later checks exit code 0 and that
    // the link is gone.
    sim.start(QString(VELLORAN_BIN_DIR) + "/velloran-timersim",
              {"--profile", kOpenTimerProfile, "--link", link, "--script", script.fileName(), "--exit"});
    // The "ready " line is read before connecting to the link.
    QVERIFY(sim.waitForReadyRead(5000));
    QVERIFY(sim.readLine().startsWith("ready "));

    TTimerHeat heat;
    QSignalSpy results(&heat, &TTimerHeat::ResultReady);
    TTimerSettings settings;
    settings.profile = kOpenTimerProfile;
    settings.device = link;
    heat.Start(settings);
    QTRY_COMPARE(heat.CurrentState(), TTimerHeat::Connected);
    heat.Arm(0, 0, {true, true, true, true}, {true, true, true, true});
    QTRY_COMPARE(results.size(), 1);
    // Lane 4 at 3.050 takes place 1, then lanes 1, 2 and 3, giving "2,3,4,1". No lane is marked
    // because all four ran.
    QCOMPARE(describe(results[0][0].value<TTimerHeatResult>()), "2,3,4,1 3.100,3.200,3.300,3.050 ....");
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFile::exists(link));
}

// The "Simulated timer" inside the program races each armed heat by itself.
void TstTimer::simulatedTimer()
{
    // The simulated profile needs no device; the heat races itself once armed.
    TTimerHeat heat;
    QSignalSpy results(&heat, &TTimerHeat::ResultReady);
    TTimerSettings settings;
    settings.profile = kSimulatedProfile;
    settings.autoAccept = true;
    heat.Start(settings);
    QTRY_VERIFY(heat.Version().startsWith("Simulated"));
    // Lane 2 (index 1) does not run, so it must come last and be marked.
    heat.Arm(1, 0, {true, true, true, true}, {true, false, true, true});
    // The simulated race takes time, so the wait is longer than the QTRY default.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
    const auto r = results[0][0].value<TTimerHeatResult>();
    QCOMPARE(r.place[1], 4); // the dummy car's lane
    QVERIFY(r.marked[1]);
    QList<int> places{r.place[0], r.place[2], r.place[3]};
    // The running lanes' order is not fixed, so only the set of places 1 to 3 is checked.
    std::sort(places.begin(), places.end());
    QCOMPARE(places, (QList<int>{1, 2, 3}));
    QVERIFY(results[0][1].toBool());
}

// Runs the tests on a QCoreApplication event loop, which the QTRY waits and signal spies rely on.
QTEST_GUILESS_MAIN(TstTimer)
#include "tst_timer.moc"
