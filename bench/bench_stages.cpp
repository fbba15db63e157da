// What the operator waits for between the rounds: opening the Sweet 16
// window (clearing, one total per candidate, marking, count, tie list) with
// OK, and the "Four Rounds" simulation, on an embedded race database for
// meets of several sizes. Prints milliseconds.
#include "messages.h"
#include "simulation.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tsweet16form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>

namespace {
void run(int racers)
{
    TTestRaceDb db;
    if (!db.IsValid()) {
        std::printf("no database: %s\n", qPrintable(db.Error()));
        return;
    }
    db.AddSeededRace(racers);
    DMO->PrepareTables();

    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    QElapsedTimer t;
    t.start();
    RunSimulation(TSimulation::FourRounds, nullptr);
    const double simMs = t.nsecsElapsed() / 1e6;

    double openMs = 0, okMs = 0;
    const int runs = 3;
    for (int i = 0; i < runs; ++i) {
        TSweet16Form form;
        form.resize(560, 560);
        t.restart();
        form.show();
        openMs += t.nsecsElapsed() / 1e6;
        t.restart();
        QTest::mouseClick(form.OKBTN, Qt::LeftButton);
        okMs += t.nsecsElapsed() / 1e6;
    }
    std::printf("  %4d racers: Four Rounds %8.1f ms   Sweet 16 window open %8.1f ms   OK %6.1f ms\n", racers,
                simMs, openMs / runs, okMs / runs);
}
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("Stage selection and simulation (embedded Firebird):\n");
    for (int racers : {32, 64, 128})
        run(racers);
    return 0;
}
