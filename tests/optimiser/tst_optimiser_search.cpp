#include "fixtures.h"
#include "plainform.h"
#include "random.h"
#include "tdna16.h"
#include "tfullfield.h"
#include "thive.h"
#include "tracefield16.h"
#include "tsweet16.h"

#include <QDir>
#include <QPointer>
#include <QTest>

#include <cerrno>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

using Scores = std::array<std::int32_t, 5>;

namespace {

// Plays the optimiser window: records what the worker shows and asks.
class TRecordingView : public TOptimiserView
{
public:
    QList<int> Progress;
    QList<int> BestShownAt;
    int FinishesStarted = 0;
    QStringList Errors;
    bool Finished = false;
    bool OffGuiThread = false;
    int StopAtCycle = -1;
    bool PastLeast = false; // keeps the search going below its least total
    std::vector<std::int32_t> BestGenes;
    Scores BestScores{};
    // Captured when the view is built on the test's thread, so each callback can note whether it
    // arrived on another thread.
    QThread *Gui = QThread::currentThread();

    void UpdateProgress(TFullField &w) override
    {
        // The flag is sticky: once any progress or finish callback comes from a thread other than
        // Gui, it stays true.
        OffGuiThread = OffGuiThread || QThread::currentThread() != Gui;
        Progress << w.CycleCount;
        if (PastLeast)
            w.Target = -1;
        if (StopAtCycle >= 0 && w.CycleCount >= StopAtCycle)
            w.RequestStop();
    }
    void ShowBestValue(TFullField &w) override { BestShownAt << w.CycleCount; }
    void FinishStarted(TFullField &) override { ++FinishesStarted; }
    void FinishDone(TFullField &w, const QString &error) override
    {
        OffGuiThread = OffGuiThread || QThread::currentThread() != Gui;
        Errors << error;
        Finished = true;
        if (w.Hive) {
            BestGenes = w.Hive->Best->Genes;
            BestScores = w.Hive->Best->Scores;
        }
    }
};

// The heat rows as the data module would read them back: ROUND, HEAT, LANE order.
std::vector<std::int32_t> RowsInScheduleOrder(const Fixture::TRecordingWriter &writer)
{
    // Sized by the row count and indexed by each row's Position. A position outside that range
    // throws from at(), and a repeated position overwrites the earlier driver.
    std::vector<std::int32_t> genes(writer.Rows.size());
    for (const auto &row : writer.Rows)
        genes.at(row.Position) = row.Driver;
    return genes;
}

// The nice value of every thread of this process, by thread id.
std::map<int, int> ThreadNices()
{
    std::map<int, int> nices;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // errno is cleared first because getpriority may legitimately return -1. Only a set errno
        // marks a thread that ended or could not be read, and such a thread is left out.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(task.toInt()));
        if (errno == 0)
            nices[task.toInt()] = nice;
    }
    return nices;
}

}

class TestSearch : public QObject
{
    Q_OBJECT
private slots:
    void bestTakesOnlyALowerTotal();
    void restartAfterTwoHundredStalledCycles();
    void stopBeforeTheFirstCycleWritesTheSeed();
    void childrenCarryTheirTrueScores();
    void findsAPerfectScheduleOnItsThread();
    void searchThreadsRunBelowTheGuiThread();
    void workerErrorIsReportedAndFinishRuns();
    void failedWriteIsRolledBackAndReported();
    void stageRacerCount_data();
    void stageRacerCount();
    void stageWorkers_data();
    void stageWorkers();
};

void TestSearch::bestTakesOnlyALowerTotal()
{
    const TRaceSnapshot snapshot = Fixture::Snapshot(16);
    TRaceField field(snapshot);
    RandSeed(1);
    THive hive(&field, 6);
    // Six members get the totals 9, 5, 7, 5, 12 and 6, while Best starts at 5.
    const int totals[6] = {9, 5, 7, 5, 12, 6};
    for (int i = 0; i < 6; ++i)
        hive.Member(i)->Scores[4] = totals[i];
    hive.Best->Scores[4] = 5;
    hive.Best->Genes[0] = -7; // marks the old Best
    // After sorting, the members are in ascending total order. Best is not replaced, because the
    // lowest member only ties it at 5, so the marker gene -7 survives.
    hive.Sort();
    for (int i = 0; i + 1 < 6; ++i)
        QVERIFY(hive.Member(i)->Total() <= hive.Member(i + 1)->Total());
    QCOMPARE(hive.Best->Genes[0], -7);
    // Dropping member 4 to a total of 4 makes it the lowest. The sort puts it first, and Best
    // takes its total and genes.
    hive.Member(4)->Scores[4] = 4;
    hive.Sort();
    QCOMPARE(hive.Member(0)->Total(), 4);
    QCOMPARE(hive.Best->Total(), 4);
    QCOMPARE(hive.Best->Genes, hive.Member(0)->Genes);
    // Index 6 is one past the six members and must throw.
    QVERIFY_THROWS_EXCEPTION(TOptimiserError, hive.Member(6));
}

// N = 4 can never improve: every cycle after the first stalls, so restarts
// come in cycles 201 and 401 (once told to search past its least total,
// where it would stop at once).
void TestSearch::restartAfterTwoHundredStalledCycles()
{
    TRecordingView view;
    view.StopAtCycle = 450;
    view.PastLeast = true;
    TFullField worker(Fixture::Snapshot(4), &view, nullptr);
    Fixture::TRecordingWriter writer;
    worker.Writer = &writer;
    worker.Execute();
    // A restart follows each run of 200 stalled cycles, so they come at cycles 201 and 401. The
    // stop at 450 arrives before a third restart could happen at 601.
    QCOMPARE(view.BestShownAt, (QList<int>{201, 401}));
    QCOMPARE(worker.Restarts, 2);
    QCOMPARE(view.Errors, QStringList{QString()});
    // The schedule is still written once, with 4 * 4 = 16 rows for N = 4.
    QCOMPARE(int(writer.Rows.size()), 16);
}

void TestSearch::stopBeforeTheFirstCycleWritesTheSeed()
{
    RandSeed(21);
    TRecordingView view;
    TFullField worker(Fixture::Snapshot(20, {18, 19}), &view, nullptr);
    Fixture::TRecordingWriter writer;
    QStringList log;
    worker.Writer = &writer;
    worker.Log = [&](const QString &line) { log << line; };
    // Stopping before Execute means no cycle runs and progress is shown once, at cycle 0. The seed
    // is still written and committed exactly once.
    worker.RequestStop();
    worker.Execute();
    QCOMPARE(worker.CycleCount, 0);
    QCOMPARE(view.Progress, QList<int>{0});
    QCOMPARE(view.FinishesStarted, 1);
    QCOMPARE(view.Errors, QStringList{QString()});
    QCOMPARE(writer.Committed, 1);
    // The seed: its rounds are rotations of round 0, so it is never perfect.
    QVERIFY(view.BestScores[4] > 0);
    // Only the first 80 genes are compared: 4 lanes times 20 racers, which are the qualifying rows
    // written.
    QCOMPARE(RowsInScheduleOrder(writer), std::vector<std::int32_t>(view.BestGenes.begin(), view.BestGenes.begin() + 80));
    QCOMPARE(log.size(), 4);
    QVERIFY(log[0].startsWith("Gene - "));
}

// Children are scored along their elite's walk, on two lanes; after the
// cycles every child of the last cycle must carry the plain form's scores.
void TestSearch::childrenCarryTheirTrueScores()
{
    RandSeed(33);
    const TRaceSnapshot snapshot = Fixture::Snapshot(24, {22, 23});
    TFullField worker(snapshot, nullptr, nullptr);
    // Two breeding lanes, so the children checked below come from the lanes' walks rather than
    // from one sequence.
    worker.BreedLanes = 2;
    worker.Prepare();
    for (int c = 0; c < 25; ++c)
        worker.Cycle();
    TPlainField plain(snapshot);
    Scores reference;
    int checked = 0;
    for (int i = 0; i < worker.Hive->MemberCount(); ++i) {
        const TDNA &member = *worker.Hive->Member(i);
        QCOMPARE(Fixture::RoundsProblem(member), QString());
        // Only members bred in the final cycle are compared with the plain form.
        if (member.Cycle != worker.CycleCount)
            continue;
        plain.EvaluateQualifying(member.Genes, reference);
        QCOMPARE(member.Scores, reference);
        ++checked;
    }
    // More than 4000 last-cycle children must have been compared, so the check covers a large part
    // of the hive and not a few members.
    QVERIFY(checked > 4000);
    plain.EvaluateQualifying(worker.Hive->Best->Genes, reference);
    QCOMPARE(worker.Hive->Best->Scores, reference);
}

void TestSearch::findsAPerfectScheduleOnItsThread()
{
    RandSeed(5);
    const int n = 100;
    const TRaceSnapshot snapshot = Fixture::Snapshot(n, {n - 2, n - 1});
    TRecordingView view;
    QObject window;
    Fixture::TRecordingWriter writer;
    QStringList log;
    QPointer<TFullField> worker = new TFullField(snapshot, &view, &window);
    worker->Writer = &writer;
    worker->Log = [&](const QString &line) { log << line; };
    worker->Launch();
    QTRY_VERIFY_WITH_TIMEOUT(view.Finished, 240000);
    QTRY_VERIFY(worker.isNull()); // freed itself when it ended
    QVERIFY(!view.OffGuiThread);
    QCOMPARE(view.Errors, QStringList{QString()});
    // With 98 racers and 2 dummy cars, the search is expected to reach a perfect schedule, with
    // every score at 0.
    QCOMPARE(view.BestScores, (Scores{0, 0, 0, 0, 0}));
    // Exactly 4N rows, every position once, as qualifying lanes with no finish.
    QCOMPARE(int(writer.Rows.size()), 4 * n);
    for (const auto &row : writer.Rows) {
        QCOMPARE(row.Kind, TStage::Qualifying);
        QCOMPARE(row.Racers, n);
        QCOMPARE(row.Finish, -1);
    }
    // Read back, the schedule scores what Best scored.
    TRaceSnapshot stored = snapshot;
    stored.StoredGenes = RowsInScheduleOrder(writer);
    TRaceField field(stored);
    TDNA loaded(n, &field);
    // Rebuilds genes from the stored rows, as the data module's read-back would, before rescoring
    // with both forms.
    loaded.LoadSchedule(stored);
    field.Evaluate(loaded);
    QCOMPARE(loaded.Scores, view.BestScores);
    TPlainField plain(stored);
    Scores reference;
    plain.EvaluateQualifying(loaded.Genes, reference);
    QCOMPARE(reference, view.BestScores);
    QCOMPARE(log.size(), 4);
}

void TestSearch::searchThreadsRunBelowTheGuiThread()
{
    // gettid gives this thread's id. Passing it to getpriority with PRIO_PROCESS reads that single
    // thread's nice value on Linux.
    const int guiNice = getpriority(PRIO_PROCESS, id_t(gettid()));
    // At nice 19 no thread can run lower, so the comparison below would be meaningless.
    if (guiNice >= 19)
        QSKIP("the test runs at the highest nice value already");
    // Threads present before launch are recorded, so the threads that appear afterwards must
    // belong to the search.
    const std::map<int, int> before = ThreadNices();
    // 29 racers and 3 dummy cars: no schedule scores 0, the search runs until stopped.
    TRecordingView view;
    QObject window;
    Fixture::TRecordingWriter writer;
    QPointer<TFullField> worker = new TFullField(Fixture::Snapshot(32, {29, 30, 31}), &view, &window);
    worker->Writer = &writer;
    worker->BreedLanes = 3; // breeding threads even on a single core
    worker->Launch();
    QTRY_VERIFY(view.Progress.size() >= 3);
    std::map<int, int> search;
    for (const auto &[tid, nice] : ThreadNices())
        if (!before.count(tid))
            search[tid] = nice;
    worker->RequestStop();
    QTRY_VERIFY(view.Finished);
    QTRY_VERIFY(worker.isNull());

    QCOMPARE(int(search.size()), 3); // the worker and two breeding threads
    for (const auto &[tid, nice] : search)
        QVERIFY2(nice > guiNice,
                 qPrintable(QString("thread %1: nice %2, GUI thread %3").arg(tid).arg(nice).arg(guiNice)));
    // Lowering the search threads must not change the GUI thread's own nice value.
    QCOMPARE(getpriority(PRIO_PROCESS, id_t(gettid())), guiNice);
}

void TestSearch::workerErrorIsReportedAndFinishRuns()
{
    // Eight dummy cars and nothing else: the seed's score overflows.
    TRecordingView view;
    TFullField worker(Fixture::Snapshot(8, Fixture::Range(0, 8)), &view, nullptr);
    Fixture::TRecordingWriter writer;
    worker.Writer = &writer;
    worker.Execute();
    QVERIFY(view.Finished);
    // The overflow error arrives as exactly one finish message, which also states that nothing was
    // written.
    QCOMPARE(view.Errors.size(), 1);
    QVERIFY2(view.Errors[0].contains("Score overflow"), qPrintable(view.Errors[0]));
    QVERIFY(view.Errors[0].contains("No schedule was written"));
    // The writer was never begun, so no transaction is left open after the failure.
    QCOMPARE(writer.Begun, 0);
}

void TestSearch::failedWriteIsRolledBackAndReported()
{
    TRecordingView view;
    TFullField worker(Fixture::Snapshot(12), &view, nullptr);
    Fixture::TRecordingWriter writer;
    // FailAt set to 5 makes the recording writer fail partway through the write. The worker must
    // then begin once, roll back once, never commit, and leave no rows.
    writer.FailAt = 5;
    worker.Writer = &writer;
    // The stop is requested first, so only the seed is written.
    worker.RequestStop();
    worker.Execute();
    QCOMPARE(writer.Begun, 1);
    QCOMPARE(writer.RolledBack, 1);
    QCOMPARE(writer.Committed, 0);
    QVERIFY(writer.Rows.empty());
    QVERIFY2(view.Errors.value(0).contains("could not be written: lost connection"), qPrintable(view.Errors.value(0)));
}

void TestSearch::stageRacerCount_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("flagged");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Sweet 16 of 16") << int(TStage::Sweet16) << 16 << true;
    QTest::newRow("Sweet 16 of 15") << int(TStage::Sweet16) << 15 << false;
    QTest::newRow("Sweet 16 of 17") << int(TStage::Sweet16) << 17 << false;
    QTest::newRow("Elite 8 of 8") << int(TStage::Elite8) << 8 << true;
    QTest::newRow("Elite 8 of 0") << int(TStage::Elite8) << 0 << false;
    QTest::newRow("Final 4 of 5") << int(TStage::Final4) << 5 << false;
}

// A stage with the wrong number of marked racers is refused with a message;
// the worker refuses it as well and writes nothing.
void TestSearch::stageRacerCount()
{
    QFETCH(int, stage);
    QFETCH(int, flagged);
    QFETCH(bool, accepted);
    // An empty message means the count is accepted. Only 16 for Sweet 16, 8 for Elite 8 and 4 for
    // Final 4 are expected to pass.
    const QString message = CheckStageRacers(TStage(stage), flagged);
    QCOMPARE(message.isEmpty(), accepted);
    if (accepted)
        return;
    // The refusal message names the wrong count, for example 15 or 17.
    QVERIFY(message.contains(QString::number(flagged)));
    TRaceSnapshot snapshot = Fixture::Snapshot(20);
    const std::vector<std::int32_t> perfect = Fixture::PerfectSixteen();
    for (int i = 0; i < flagged; ++i)
        snapshot.StageList.push_back(i);
    TRecordingView view;
    Fixture::TRecordingWriter writer;
    std::unique_ptr<TFullField> worker;
    if (TStage(stage) == TStage::Sweet16)
        worker = std::make_unique<TSweet16>(snapshot, &view, nullptr);
    else if (TStage(stage) == TStage::Elite8)
        worker = std::make_unique<TElite8>(snapshot, &view, nullptr);
    else
        worker = std::make_unique<TFinal4>(snapshot, &view, nullptr);
    worker->Writer = &writer;
    worker->Execute();
    // The worker's finish error must carry the same message CheckStageRacers gave, and the writer
    // must never begin.
    QVERIFY(view.Errors.value(0).contains(message));
    QCOMPARE(writer.Begun, 0);
}

void TestSearch::stageWorkers_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("Sweet 16") << int(TStage::Sweet16);
    QTest::newRow("Elite 8") << int(TStage::Elite8);
    QTest::newRow("Final 4") << int(TStage::Final4);
}

// The perfect 16 schedule has been run; the stage's racers get their block.
// Elite 8 cannot reach 0 (every pair of racers 0..7 has met once already).
void TestSearch::stageWorkers()
{
    QFETCH(int, stage);
    const TStage kind = TStage(stage);
    RandSeed(17);
    TRaceSnapshot snapshot =
        Fixture::Snapshot(16, {}, Fixture::Range(0, 16), Fixture::Range(0, 8), Fixture::Range(0, 4));
    const std::vector<std::int32_t> perfect = Fixture::PerfectSixteen();
    const TStageBlock block = StageBlock(kind);
    snapshot.StoredGenes.assign(perfect.begin(), perfect.begin() + 64);
    // Earlier stage blocks follow the 64 qualifying genes. Positions 0 to 15 hold racers 0 to 15,
    // and positions 16 to 23 hold racers 0 to 7, so a Final 4 block at offset 24 sees both earlier
    // blocks.
    for (int i = 0; i < block.Offset; ++i) // the earlier stages, in racer order
        snapshot.StoredGenes.push_back(i < 16 ? i : i - 16);
    // The stage list is in reverse order (for Size 8 it runs 7 down to 0), so the worker cannot
    // rely on list order.
    for (int i = 0; i < block.Size; ++i)
        snapshot.StageList.push_back(block.Size - 1 - i);

    TRecordingView view;
    view.StopAtCycle = 20;
    Fixture::TRecordingWriter writer;
    QStringList log;
    std::unique_ptr<TFullField> worker;
    if (kind == TStage::Sweet16)
        worker = std::make_unique<TSweet16>(snapshot, &view, nullptr);
    else if (kind == TStage::Elite8)
        worker = std::make_unique<TElite8>(snapshot, &view, nullptr);
    else
        worker = std::make_unique<TFinal4>(snapshot, &view, nullptr);
    worker->Writer = &writer;
    worker->Log = [&](const QString &line) { log << line; };
    worker->Execute();

    QCOMPARE(view.Errors, QStringList{QString()});
    if (kind == TStage::Elite8)
        QVERIFY(view.BestScores[2] > 0);
    // Exactly one row per block position, each of the stage kind, in position order and with no
    // finish.
    QCOMPARE(int(writer.Rows.size()), block.Size);
    QStringList ids;
    std::vector<std::int32_t> stored = snapshot.StoredGenes;
    for (int i = 0; i < block.Size; ++i) {
        QCOMPARE(writer.Rows[i].Kind, kind);
        QCOMPARE(writer.Rows[i].Position, i);
        QCOMPARE(writer.Rows[i].Finish, -1);
        ids << QString::number(writer.Rows[i].Driver);
        stored.push_back(writer.Rows[i].Driver);
    }
    // The last block.Size entries are the drivers just written. Sorted, they must equal the sorted
    // stage list, so each stage racer appears exactly once.
    std::vector<std::int32_t> racers(stored.end() - block.Size, stored.end());
    std::sort(racers.begin(), racers.end());
    std::vector<std::int32_t> list = snapshot.StageList;
    std::sort(list.begin(), list.end());
    QCOMPARE(racers, list);
    // The log: the population's genes (Sweet 16, Final 4), the block's ids
    // after the write, and the final genes (Sweet 16).
    QVERIFY(log.contains(ids.join(',')));
    // Sweet 16 logs 9 lines, Final 4 logs 5, and Elite 8 logs only the block's ids.
    QCOMPARE(int(log.size()), kind == TStage::Sweet16 ? 9 : kind == TStage::Final4 ? 5 : 1);

    // Read back with the rows just written, the schedule scores what Best scored.
    TRaceSnapshot back = snapshot;
    back.StoredGenes = stored;
    std::unique_ptr<TRaceField16> field;
    if (kind == TStage::Sweet16)
        field = std::make_unique<TRaceField16>(back);
    else if (kind == TStage::Elite8)
        field = std::make_unique<TRaceField8>(back);
    else
        field = std::make_unique<TRaceField4>(back);
    // A plain TDNA is scored by the stage field after loading the full stored schedule, including
    // the block just written.
    TDNA loaded(16, field.get());
    loaded.LoadSchedule(back);
    field->Evaluate(loaded);
    QCOMPARE(loaded.Scores, view.BestScores);
}

QTEST_MAIN(TestSearch)
#include "tst_optimiser_search.moc"
