// Cycles per second of the qualifying search headless and with its window
// open, alternating the two so that a busy machine weighs on both alike.
//   bench_optimiserwindow [seconds per run] [rounds] [--screenshot file.png]
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "random.h"
#include "tdmo.h"
#include "tdnaform.h"
#include "testracedb.h"
#include "toptimiserdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Counts the cycles between the first progress call (cycle 0) and the limit.
class TCountingView : public TOptimiserView
{
public:
    explicit TCountingView(double seconds) : Limit(seconds) {}
    void UpdateProgress(TFullField &worker) override
    {
        if (!Clock.isValid()) {
            Clock.start();
            First = worker.CycleCount;
        }
        Cycles = worker.CycleCount - First;
        Seconds = Clock.nsecsElapsed() / 1e9;
        if (Seconds >= Limit)
            worker.RequestStop();
    }
    void FinishDone(TFullField &, const QString &) override {}

    double Limit;
    QElapsedTimer Clock;
    int First = 0;
    int Cycles = 0;
    double Seconds = 0;
};

double Headless(double seconds)
{
    TCountingView view(seconds);
    TFullField worker(TakeRaceSnapshot(*DMO, TStage::Qualifying), &view, nullptr);
    worker.Execute();
    return view.Cycles / view.Seconds;
}

double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The GUI thread's processor time per second of the last windowed run.
double GuiLoad = 0;

double Windowed(double seconds, const QString &screenshot)
{
    const double cpuBefore = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    TDNAForm form;
    form.show();
    QElapsedTimer clock;
    int first = -1;
    int cycles = 0;
    double elapsed = 0;
    bool shot = screenshot.isEmpty();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        const int plotted = int(form.PlottedTotals().size());
        if (plotted == 0)
            return;
        const int cycle = int(form.PlottedTotals().last().x());
        if (first < 0) {
            first = cycle;
            clock.start();
            return;
        }
        cycles = cycle - first;
        elapsed = clock.nsecsElapsed() / 1e9;
        if (!shot && elapsed >= seconds / 2) {
            form.DrainProgress();
            form.FlushChart();
            if (!form.grab().save(screenshot))
                std::fprintf(stderr, "could not save %s\n", qPrintable(screenshot));
            shot = true;
        }
        if (elapsed >= seconds) {
            poll.stop();
            form.Stop1Click();
        }
    });
    QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    GuiLoad = (ThreadCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
    return cycles / elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString screenshot;
    const int shotAt = int(args.indexOf("--screenshot"));
    if (shotAt >= 0 && shotAt + 1 < args.size()) {
        screenshot = args[shotAt + 1];
        args.remove(shotAt, 2);
    }
    const double seconds = args.value(0, "20").toDouble();
    const int rounds = args.value(1, "2").toInt();
    QList<int> sizes{32, 100};
    if (args.size() > 2)
        sizes = {args[2].toInt()};

    for (int n : sizes) {
        TTestRaceDb db;
        if (!db.IsValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.Error()));
            return 1;
        }
        // Dummy cars enough that no schedule scores 0 (a real racer may meet
        // one dummy car, so 12 d > N - d), so every run lasts its full time:
        // N = 32 is 29 racers padded with 3 dummy cars; N = 100 gets 8 racers
        // marked as dummy cars.
        const int dummies = n == 32 ? 3 : 8;
        db.AddRacers(n == 32 ? 29 : n);
        DMO->PrepareTables();
        DMO->AssignDriverIds();
        DMO->RefreshRacerCount();
        if (n != 32) {
            QSqlQuery mark(db.Side());
            mark.exec(QString("UPDATE DRIVERS SET DUMMY_CAR = 'T' WHERE DRIVER_ID >= %1").arg(n - dummies));
        }
        if (DMO->RacerCount != n) {
            std::fprintf(stderr, "race size %d instead of %d\n", DMO->RacerCount, n);
            return 1;
        }
        double headless = 0, windowed = 0;
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r) {
            // Alternate which of the two goes first.
            double h = 0, w = 0;
            for (int k = 0; k < 2; ++k) {
                RandSeed(11 + r);
                if ((k == 0) == (r % 2 == 0))
                    h = Headless(seconds);
                else
                    w = Windowed(seconds, n == 32 && r == 0 ? screenshot : QString());
            }
            std::printf("N=%d round=%d headless_cycles_per_s=%.2f window_cycles_per_s=%.2f ratio=%.3f "
                        "gui_thread_cpu=%.1f%%\n",
                        n, r, h, w, w / h, GuiLoad * 100);
            std::fflush(stdout);
            headless += h;
            windowed += w;
            ratios.push_back(w / h);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("N=%d mean headless_cycles_per_s=%.2f window_cycles_per_s=%.2f ratio_of_means=%.3f "
                    "median_ratio=%.3f\n",
                    n, headless / rounds, windowed / rounds, windowed / headless, ratios[ratios.size() / 2]);
        std::fflush(stdout);
    }
    return 0;
}
