// Cycles per second of the qualifying search headless and with its window
// open, alternating the two so that a busy machine weighs on both alike.
//   bench_optimiserwindow [seconds per run] [rounds] [--screenshot file.png]
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "messages.h"
#include "random.h"
#include "tdmo.h"
#include "tdnaform.h"
#include "testracedb.h"
#include "toptimiserdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times the cycles on the worker's side from the tenth on, so that neither the
// window's start-up nor the costliest first cycles weigh on a short run, and
// stops the run at the limit; calls go on to the window's own view, if any.
class TTimingView : public TOptimiserView
{
public:
    TTimingView(double seconds, TOptimiserView *next) : Limit(seconds), Next(next) {}
    void UpdateProgress(TFullField &worker) override
    {
        if (!Clock.isValid()) {
            if (++Seen < Skip) {
                if (Next)
                    Next->UpdateProgress(worker);
                return;
            }
            Clock.start();
            First = worker.CycleCount;
        }
        Cycles = worker.CycleCount - First;
        Seconds = Clock.nsecsElapsed() / 1e9;
        if (Seconds >= Limit)
            worker.RequestStop();
        if (Next)
            Next->UpdateProgress(worker);
    }
    void ShowBestValue(TFullField &worker) override
    {
        if (Next)
            Next->ShowBestValue(worker);
    }
    void FinishStarted(TFullField &worker) override
    {
        if (Next)
            Next->FinishStarted(worker);
    }
    void FinishDone(TFullField &worker, const QString &error) override
    {
        if (Next)
            Next->FinishDone(worker, error);
    }

    double Limit;
    TOptimiserView *Next;
    QElapsedTimer Clock;
    int Skip = 10;
    int Seen = 0;
    int First = 0;
    int Cycles = 0;
    double Seconds = 0;
};

struct TRun
{
    int Cycles = 0;
    double Seconds = 0;
};

TRun Headless(double seconds)
{
    TTimingView view(seconds, nullptr);
    TFullField worker(TakeRaceSnapshot(*DMO, TStage::Qualifying), &view, nullptr);
    worker.Execute();
    return {view.Cycles, view.Seconds};
}

double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The GUI thread's processor time per second of the last windowed run.
double GuiLoad = 0;

// The real qualifying window, its worker timed like the headless one.
class TTimedDNAForm : public TDNAForm
{
public:
    explicit TTimedDNAForm(double seconds) : Limit(seconds) {}
    std::unique_ptr<TTimingView> Timing;

protected:
    TFullField *CreateWorker(const TRaceSnapshot &snapshot, TOptimiserView *view) override
    {
        Timing = std::make_unique<TTimingView>(Limit, view);
        return new TFullField(snapshot, Timing.get(), nullptr);
    }

private:
    double Limit;
};

TRun Windowed(double seconds, const QString &screenshot)
{
    const double cpuBefore = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    TTimedDNAForm form(seconds);
    QEventLoop loop;
    QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(int(seconds * 500), &form, [&form, screenshot] {
            form.DrainProgress();
            form.FlushChart();
            if (!form.grab().save(screenshot))
                std::fprintf(stderr, "could not save %s\n", qPrintable(screenshot));
        });
    }
    form.show();
    loop.exec();
    GuiLoad = (ThreadCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
    return form.Timing ? TRun{form.Timing->Cycles, form.Timing->Seconds} : TRun{};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Nobody answers message boxes here: record them and print them.
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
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
        // Three dummy cars, as a race of N - 3 racers gets them. At N = 32 no
        // schedule then scores 0 (a real racer may meet one dummy car, and
        // 12 x 3 > 29), so a run lasts its full time unless it reaches the
        // least total (40000); at N = 100 a run ends at its zero. The rate is
        // taken over the run.
        db.AddRacers(n - 3);
        DMO->PrepareTables();
        DMO->AssignDriverIds();
        DMO->RefreshRacerCount();
        if (DMO->RacerCount != n) {
            std::fprintf(stderr, "race size %d instead of %d\n", DMO->RacerCount, n);
            return 1;
        }
        TRun headless, windowed;
        double gui = 0;
        // A run at N = 100 lasts well under a second: take many.
        const int runs = n >= 100 ? rounds * 10 : rounds;
        for (int r = 0; r < runs; ++r) {
            // Alternate which of the two goes first.
            for (int k = 0; k < 2; ++k) {
                RandSeed(11 + r);
                if ((k == 0) == (r % 2 == 0)) {
                    const TRun h = Headless(seconds);
                    headless.Cycles += h.Cycles;
                    headless.Seconds += h.Seconds;
                } else {
                    const TRun w = Windowed(seconds, n == 32 && r == 0 ? screenshot : QString());
                    windowed.Cycles += w.Cycles;
                    windowed.Seconds += w.Seconds;
                    gui += GuiLoad;
                }
            }
            for (const QString &e : std::as_const(prompter.errors))
                std::printf("  window reported: %s\n", qPrintable(e));
            prompter.errors.clear();
        }
        const double h = headless.Cycles / headless.Seconds;
        const double w = windowed.Cycles / windowed.Seconds;
        std::printf("N=%d runs=%d headless: %d cycles in %.1f s = %.1f/s; window: %d cycles in %.1f s = %.1f/s; "
                    "ratio=%.3f gui_thread_cpu=%.1f%%\n",
                    n, runs, headless.Cycles, headless.Seconds, h, windowed.Cycles, windowed.Seconds, w, w / h,
                    100 * gui / runs);
        std::fflush(stdout);
    }
    return 0;
}
