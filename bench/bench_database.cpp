// Prints how long the data module takes for the work the operator waits on:
// writing a whole qualifying schedule in one transaction (the optimiser's
// finish step), reading it back, numbering the roster, and a status write.
#include "environment.h"
#include "tdmo.h"
#include "testracedb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    for (const int racers : {16, 64, 128}) {
        TTestRaceDb db;
        if (!db.IsValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.Error()));
            return 1;
        }
        db.AddRacers(racers - 1);
        DMO->PrepareTables();
        QElapsedTimer t;
        t.start();
        // As the driver editor does it: inside its transaction.
        DMO->ImmediateTR.StartTransaction();
        DMO->AssignDriverIds();
        DMO->ImmediateTR.Commit();
        DMO->RefreshRacerCount();
        const double assign = ms(t);

        t.restart();
        DMO->ImmediateTR.StartTransaction();
        for (int p = 0; p < 4 * racers; ++p)
            DMO->WriteQualifyingLane(racers, p, -1, p % racers);
        DMO->ImmediateTR.Commit();
        const double write = ms(t);

        t.restart();
        for (int p = 0; p < 4 * racers; ++p)
            DMO->WriteQualifyingLane(racers, p, -1, p % racers);
        const double rewrite = ms(t);

        std::vector<int> genes(std::size_t(4 * racers + 28));
        t.restart();
        DMO->LoadScheduleGenes(genes);
        const double load = ms(t);

        t.restart();
        const int statusWrites = 50;
        for (int i = 0; i < statusWrites; ++i)
            DMO->SetRaceStatus(0, i, "Ready");
        const double status = ms(t) / statusWrites;

        std::printf("%3d racers: number roster %6.1f ms | write schedule (%3d rows, one transaction) %7.1f ms"
                    " | rewrite auto-commit %7.1f ms | load genes %5.1f ms | status write %4.2f ms\n",
                    racers, assign, 4 * racers, write, rewrite, load, status);
    }
    return 0;
}
