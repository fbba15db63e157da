// What an automatic backup costs the operator: Accept on the heats page with
// no backup, Accept that starts one, and Accept while one is running, at 152
// racers with four rounds stored; and how long a backup takes on its thread.
// Prints milliseconds.
#include "heatspage.h"
#include "messages.h"
#include "tbackupscheduler.h"
#include "tdmo.h"
#include "testracedb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {
// Collects the timings of one case; Print sorts them, reports the middle element as the median
// (the 8th smallest of 15 runs) and the last as the maximum.
struct TFigures
{
    QList<double> ms;
    void Add(double v) { ms << v; }
    void Print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("  %-36s median %8.2f ms   max %8.2f ms   (%lld runs)\n", what, ms[ms.size() / 2], ms.last(),
                    qsizetype(ms.size()));
    }
};
}

int main(int argc, char *argv[])
{
    // The offscreen platform lets the widgets run without a display, and the temporary XDG folders
    // keep this run's settings and data out of the user's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QApplication app(argc, argv);
    const int racers = 152;
    // At least 3 runs when a count is given, 15 otherwise.
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;

    TTestRaceDb db;
    if (!db.IsValid()) {
        std::printf("no database: %s\n", qPrintable(db.Error()));
        return 1;
    }
    db.AddSeededRace(racers);
    // Gives every stored heat row a FINISH value before the side connection is closed.
    QSqlQuery(db.Side()).exec("UPDATE HEATS SET FINISH = LANE_NUMBER + 1");
    db.Side().close();
    DMO->RefreshRacerCount();
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    THeatsPage page;
    page.show();
    page.RunRace1Click();
    TBackupScheduler &backups = RaceBackups();
    backups.Folder = home.path() + "/backups";
    QTabBar *heats = page.HeatPC->tabBar();

    QElapsedTimer t;
    const auto accept = [&](int i) {
        // Cycles through heat tab i % 38, since 152 racers fill 38 heats of four lanes.
        QTest::mouseClick(heats, Qt::LeftButton, {}, heats->tabRect(i % (racers / 4)).center());
        QTest::mouseClick(page.ReadyBTN, Qt::LeftButton);
        for (int lane = 0; lane < 4; ++lane)
            QTest::mouseClick(page.PlaceButtons[lane * 4 + (lane + i) % 4], Qt::LeftButton);
        // Only the Accept click is timed, not the tab, Ready and place clicks before it.
        t.start();
        QTest::mouseClick(page.AcceptBTN, Qt::LeftButton);
        return t.nsecsElapsed() / 1e6;
    };
    const auto idle = [&] {
        while (backups.Running())
            QTest::qWait(5);
    };

    TFigures plain, starting, during, backup;
    // An interval of 2^30 ms keeps any further Accept from starting a backup, so the plain case
    // measures Accept alone.
    backups.IntervalMs = 1 << 30;
    backups.HeatAccepted();  // the first one, so the interval holds the others back
    idle();
    for (int i = 0; i < runs; ++i)
        plain.Add(accept(i));
    // With no interval, each Accept may start a backup.
    backups.IntervalMs = 0;
    QSignalSpy done(&backups, &TBackupScheduler::BackupDone);
    for (int i = 0; i < runs; ++i) {
        idle();
        QElapsedTimer whole;
        starting.Add(accept(i));
        // The wall time starts after the Accept that starts a backup and ends once the scheduler
        // is idle, so it also covers the backup queued by the second Accept.
        whole.start();
        // An Accept while that backup is still running (it queues the next).
        during.Add(accept(i + 1));
        idle();
        backup.Add(whole.nsecsElapsed() / 1e6);
    }
    std::printf("%d racers, %lld heat rows, backup file %lld KiB:\n", racers, qsizetype(4 * racers),
                QFileInfo(backups.LastFile()).size() / 1024);
    plain.Print("Accept, no backup");
    starting.Print("Accept that starts a backup");
    during.Print("Accept while a backup runs");
    backup.Print("backup on its thread (wall clock)");
    if (!prompter.errors.isEmpty())
        std::printf("  errors: %s\n", qPrintable(prompter.errors.join("; ")));
    if (!backups.LastError().isEmpty())
        std::printf("  backup error: %s\n", qPrintable(backups.LastError()));
    return 0;
}
