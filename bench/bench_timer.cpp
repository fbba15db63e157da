// Finish timer to board and station, on loopback: from the timer simulator
// writing a heat's last result line on a pseudo-terminal to the board window
// showing the accepted heat (automatic accept) and to a VelloranDisplay
// having applied it. Prints median and worst over the heats.
//
//   build/bin/bench_timer [heats]
#include "heatspage.h"
#include "messages.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "theatstimer.h"
#include "tptytimer.h"
#include "tstationpusher.h"
#include "ttimerprotocol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Sleeps in an event loop as the program does (a busy loop would lose the
// processor to every other process exactly when the timer's line arrives).
// The figures are taken in the slots, not here.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    // waitUntil polls done every 5 ms inside a nested event loop and quits once it holds or ms
    // have passed; with a condition that is never true it is a plain sleep of ms that keeps events
    // flowing.
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= ms)
            loop.quit();
    });
    poll.start();
    // The loop is skipped when the condition already holds, so a satisfied wait returns at once.
    if (!done())
        loop.exec();
    // The result is read again after the loop, so a timeout returns false.
    return done();
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // The rank is p*(n-1) rounded half up and clamped to the last index; for 100 values and p 0.5
    // it is 49.5+0.5, giving index 50.
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The heat count is at least 1, and 100 when none is given.
    const int heats = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    // 12 racers make 3 heats per round, which h % 3 cycles through below.
    const int racers = 12;
    TTestRaceDb db;
    if (!db.IsValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db.Error()));
        return 1;
    }
    db.AddSeededRace(racers);
    DMO->RefreshRacerCount();

    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    // The base is random from 1 to 199; the board listens on 127.base.7.2, and the station listens
    // on .3 and announces itself to the board's address.
    const int base = QRandomGenerator::system()->bounded(1, 200);
    const QHostAddress pushAddress(QString("127.%1.7.2").arg(base));
    TDisplayMain::ListenAddress = pushAddress;
    TDisplayMain board;
    THeatsPage page;
    THeatsTimer timer(&page, db.Dir() + "TimerLog.txt");
    page.show();
    page.RunRace1Click();

    QTemporaryDir dir;
    TPtyTimer pty(kOpenTimerProfile, dir.filePath("timer"));
    QString error;
    if (!pty.Plug(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TTimerSettings settings;
    settings.profile = kOpenTimerProfile;
    settings.device = pty.LinkPath();
    settings.autoAccept = true;
    timer.Apply(settings);

    QElapsedTimer clock;
    clock.start();
    qint64 sentAt = 0, readAt = 0, boardAt = 0, stationAt = 0;
    QString boardId;
    // Only simulator output that begins with E sets sentAt, the zero from which all three figures
    // are measured.
    QObject::connect(pty.Simulator(), &TTimerSimulator::Output, &app, [&](const QByteArray &bytes) {
        if (bytes.startsWith("E"))
            sentAt = clock.nsecsElapsed();
    });
    // Emitted before the page gets the result: the line read and understood.
    QObject::connect(timer.Timer(), &TTimerHeat::StatusChanged, &app, [&](const QString &text) {
        if (text == "Timer: results received")
            readAt = clock.nsecsElapsed();
    });
    // The board's UpdateId is kept at the accept, so that the station's applied line can be
    // matched to this heat's push.
    QObject::connect(&timer, &THeatsTimer::ResultApplied, &app, [&](bool accepted) {
        if (accepted) {
            boardAt = clock.nsecsElapsed();
            boardId = board.UpdateId;
        }
    });
    QProcess station;
    QByteArray pending;
    // Output can arrive in pieces: pending holds any partial line, and the time is taken when the
    // chunk arrives, before parsing; only "applied <id> Done" with this heat's id sets stationAt.
    QObject::connect(&station, &QProcess::readyReadStandardOutput, &app, [&] {
        const qint64 now = clock.nsecsElapsed();
        pending += station.readAllStandardOutput();
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(eol).split(' ');
            pending.remove(0, eol + 1);
            if (words.size() >= 3 && words[0] == "applied" && words[2] == "Done" &&
                QString::fromLatin1(words[1]) == boardId)
                stationAt = now;
        }
    });
    station.start(QStringLiteral(VELLORAN_BIN_DIR "/VelloranDisplay"),
                  {"--print-applied", "--listen", QString("127.%1.7.3").arg(base), "--announce-to",
                   pushAddress.toString()});
    // The wait gives the station up to 60 s to appear in the board's station list, then the timer
    // 10 s to reach Connected.
    if (!waitUntil([&] { return board.Pusher->StationList().size() == 1; }, 60000) ||
        !waitUntil([&] { return timer.Timer()->CurrentState() == TTimerHeat::Connected; }, 10000)) {
        std::fprintf(stderr, "the station or the timer did not come up\n");
        return 1;
    }

    std::vector<double> toRead, toBoard, toStation;
    for (int h = 0; h < heats; ++h) {
        page.HeatPC->setCurrentIndex(h % (racers / 4));
        // After the heat changes there is a 100 ms pause with events running, before Ready is
        // pressed.
        waitUntil([] { return false; }, 100);
        page.ReadyBTN->click();
        if (!waitUntil([&] { return pty.Simulator()->Armed(); }, 5000)) {
            std::fprintf(stderr, "heat %d: the timer was not armed\n", h);
            return 1;
        }
        // The cars take seconds to run: Ready's own board push is long done
        // when the result comes.
        pty.Simulator()->Gate();
        waitUntil([] { return false; }, 400);
        // The stamps are cleared just before the finishes, so nothing from Ready or from an
        // earlier heat counts, and stationAt > 0 then means this heat arrived.
        sentAt = readAt = boardAt = stationAt = 0;
        boardId.clear();
        // Lane 1 varies by h%7 hundredths (heat 9 gives 3.12), so consecutive heats carry
        // different results.
        pty.Simulator()->Finish(1, 3.1 + h % 7 * 0.01);
        pty.Simulator()->Finish(2, 3.2);
        pty.Simulator()->Finish(3, 3.3);
        pty.Simulator()->Finish(4, 3.05);
        if (!waitUntil([&] { return stationAt > 0; }, 10000)) {
            std::fprintf(stderr, "heat %d: the station did not apply the heat\n", h);
            return 1;
        }
        // Each span runs from sentAt, converted from nanoseconds to milliseconds.
        toRead.push_back((readAt - sentAt) / 1e6);
        toBoard.push_back((boardAt - sentAt) / 1e6);
        toStation.push_back((stationAt - sentAt) / 1e6);
    }
    std::printf("heats=%d result_read_ms median=%.1f worst=%.1f result_to_board_ms median=%.1f worst=%.1f "
                "result_to_station_ms median=%.1f worst=%.1f\n",
                heats, percentile(toRead, 0.5), *std::max_element(toRead.begin(), toRead.end()),
                percentile(toBoard, 0.5), *std::max_element(toBoard.begin(), toBoard.end()),
                percentile(toStation, 0.5), *std::max_element(toStation.begin(), toStation.end()));
    // The display process is stopped, with up to 5 s allowed for it to exit.
    station.terminate();
    station.waitForFinished(5000);
    return 0;
}
