// A qualifying round run by a finish timer, end to end: the real Velloran
// (offscreen) on a real race database, the timer simulator program on a
// pseudo-terminal and a real display station. No place is clicked.
#include "loopback.h"
#include "stationprocess.h"
#include "testracedb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
// Starts a program on construction, stops it on destruction, and keeps every byte the program has
// written so lines can be searched.
class TProgram
{
public:
    TProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
    }
    // Asks the program to end, waits up to 5 s, and kills it if it is still running.
    ~TProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The first line (standard output and error together) starting with prefix.
    QString WaitFor(const QString &prefix, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // The state is read before the last drain, so output written just before the program
            // exits is still scanned once before giving up.
            const bool ended = m_process.state() == QProcess::NotRunning;
            // m_text grows and is never trimmed, so repeated calls with one prefix return the
            // earliest matching line, not the newest.
            m_text += m_process.readAllStandardError() + m_process.readAllStandardOutput();
            for (const QByteArray &l : m_text.split('\n'))
                if (QString::fromUtf8(l).startsWith(prefix))
                    return QString::fromUtf8(l);
            // With ms = 0 the output already collected is scanned once and the search ends, as the
            // error check below uses it.
            if (ended || clock.elapsed() > ms) {
                qWarning("no '%s' line; output so far:\n%s", qPrintable(prefix), m_text.constData());
                return QString();
            }
            m_process.waitForReadyRead(100);
        }
    }
    void Send(const QByteArray &command)
    {
        // Commands are line-based: the newline ends each one.
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(5000);
    }
    QProcess &Process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_text;
};
} // namespace

class TstTimerMeet : public QObject
{
    Q_OBJECT
private slots:
    void qualifyingRoundWithoutAClick()
    {
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(12);
        db.Side().close(); // only one process may hold the file
        const QString program = db.Dir() + "Velloran";
        // The program under test runs from a copy inside the database directory.
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));

        // The timer, as the operator would set it in the "Timer" window.
        const QString link = db.Dir() + "timer";
        const QString settingsDir =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quendar";
        QVERIFY(QDir().mkpath(settingsDir));
        QFile ini(settingsDir + "/Velloran.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The timer settings point at the simulator's link, with lanes 1-4 in order, a minimum
        // time of 1 and auto-accept on.
        ini.write(QString("[Timer]\nProfile=Open Arduino timer\nDevice=%1\nLanes=1,2,3,4\nMinTime=1\n"
                          "AutoAccept=1\n")
                      .arg(link)
                      .toUtf8());
        ini.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With --auto the simulator runs each heat itself, 200 ms apart. It has to print "ready "
        // before the program opens the link.
        TProgram timer(VELLORAN_BIN_DIR "/velloran-timersim",
                       {"--profile", "Open Arduino timer", "--link", link, "--auto", "--auto-delay", "200"},
                       env);
        QVERIFY(timer.WaitFor("ready ").startsWith("ready "));

        const QHostAddress boardAddress = OwnLoopbackAddress();
        TStationProcess station;
        station.Start(OwnLoopbackAddress(), boardAddress);
        QVERIFY(station.WaitStarted());

        // Tells the program where the station listens and makes it run without a screen.
        env.insert("VELLORAN_TEST_CONTROL", boardAddress.toString());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        TProgram velloran(program, {}, env);
        QVERIFY(!velloran.WaitFor("ready: ").isEmpty());
        velloran.Send("board");
        // Shown means the board was sent out. The station's first applied update confirms that it
        // arrived.
        QCOMPARE(velloran.WaitFor("board: "), QString("board: shown"));
        QTRY_VERIFY_WITH_TIMEOUT(!station.Applied().isEmpty(), 15000);
        velloran.Send("run");
        // 12 racers on 4 lanes make 3 heats per round.
        QCOMPARE(velloran.WaitFor("run: "), QString("run: 3"));
        // Each heat is loaded by command, and the timer must accept it as round 0, heat N within
        // 20 s. Nothing is clicked.
        for (int heat = 0; heat < 3; ++heat) {
            velloran.Send("heat " + QByteArray::number(heat));
            QCOMPARE(velloran.WaitFor(QString("timer: accepted 0 %1").arg(heat), 20000),
                     QString("timer: accepted 0 %1").arg(heat));
        }
        // Scans only what has already been read: no error line may have appeared during the round.
        QVERIFY(velloran.WaitFor("error: ", 0).isEmpty());

        // The station shows the last heat's finish with its times.
        QString grid;
        QByteArray stationOut;
        // Reads the station's output on each retry and keeps the last "grid " line that carries a
        // Time column.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                stationOut += station.Process().readAllStandardOutput();
                for (const QString &l : QString::fromUtf8(stationOut).split('\n'))
                    if (l.startsWith("grid ") && l.contains("Time"))
                        grid = l;
                return !grid.isEmpty();
            }(),
            15000);
        // Needs a first place, then a tab, a field without '|', a tab and a time such as 3.015.
        QVERIFY2(QRegularExpression(R"(1st\t[^|]*\t\d\.\d{3})").match(grid).hasMatch(), qPrintable(grid));

        // The program must exit cleanly before the database is read, because only one process may
        // hold the file.
        velloran.Send("close");
        QVERIFY(velloran.Process().waitForFinished(20000));
        QCOMPARE(velloran.Process().exitCode(), 0);
        // Every finish and time of the round is stored.
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS WHERE RACERS = 12 AND ROUND = 0 AND FINISH > 0 AND "
                           "FINISH_TIME > 2")
                     .toInt(),
                 12);
        QCOMPARE(
            db.Scalar("SELECT COUNT(*) FROM HEATS WHERE RACERS = 12 AND ROUND <> 0 AND FINISH > 0").toInt(),
            0);
    }
};

QTEST_GUILESS_MAIN(TstTimerMeet)
#include "tst_timer_meet.moc"
