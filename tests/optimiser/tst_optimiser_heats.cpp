/*
 * Drives the qualifying and Sweet 16 searches end to end against a test race database and checks
 * what lands in HEATS. Gather builds a race snapshot through the data module. Run launches a
 * worker on its own thread with a TLaneWriter and a TView, then waits until the view has seen the
 * finish step and the worker object is gone. The test then loads the written genes back through
 * the data module and rescores them, expecting Best's scores.
 */
#include "tdmo.h"
#include "testracedb.h"
#include "tfullfield.h"
#include "tdna16.h"
#include "tracefield16.h"
#include "tsweet16.h"

#include <QPointer>
#include <QSqlQuery>
#include <QTest>

// The search against a real race database: the snapshot is read through the
// data module on the GUI thread, the worker runs on its own thread, and the
// finish step writes through the lane writers in one transaction.
namespace {

using Scores = std::array<std::int32_t, 5>;

// For qualifying only the four racer flags are read. For a later stage it also loads the stored
// schedule genes, the status of each of the four rounds, and the driver ids in the order Sweet16Q
// returns them.
TRaceSnapshot Gather(TDMO &dmo, TStage stage)
{
    TRaceSnapshot s;
    const int n = dmo.RacerCount;
    s.RacerCount = n;
    for (int i = 0; i < n; ++i)
        s.Racers.push_back({dmo.IsDummyCar(i), dmo.IsSweet16Racer(i), dmo.IsElite8Racer(i), dmo.IsFinal4Racer(i)});
    if (stage == TStage::Qualifying)
        return s;
    // Sized for 4 genes per racer plus StageGeneCount. With n = 32 that is 128 qualifying genes
    // followed by the stage blocks, and LoadScheduleGenes fills the vector in place.
    std::vector<int> genes(std::size_t(4 * n + StageGeneCount), 0);
    dmo.LoadScheduleGenes(genes);
    s.StoredGenes.assign(genes.begin(), genes.end());
    for (int r = 0; r < 4; ++r)
        s.RoundStatus[r] = dmo.RoundStatus(r);
    dmo.Sweet16Q.Open();
    for (; !dmo.Sweet16Q.Eof(); dmo.Sweet16Q.Next())
        s.StageList.push_back(dmo.Sweet16Q.FieldByName("DRIVER_ID").toInt());
    dmo.Sweet16Q.Close();
    return s;
}

// Routes the worker's write steps to the data module. BeginSchedule opens one transaction, lanes
// are written by stage kind, and the schedule is then committed or rolled back.
class TLaneWriter : public TScheduleWriter
{
public:
    explicit TLaneWriter(TDMO &dmo) : Dmo(dmo) {}
    void BeginSchedule() override { Dmo.ImmediateTR.StartTransaction(); }
    void WriteLane(TStage kind, int racers, int position, int finish, int driver) override
    {
        if (kind == TStage::Qualifying)
            Dmo.WriteQualifyingLane(racers, position, finish, driver);
        else
            Dmo.WriteSweet16Lane(racers, position, finish, driver);
    }
    void CommitSchedule() override { Dmo.ImmediateTR.Commit(); }
    // The override is noexcept, so any exception from Rollback is swallowed here instead of
    // terminating the program.
    void RollbackSchedule() noexcept override
    {
        try {
            Dmo.ImmediateTR.Rollback();
        } catch (...) {
        }
    }
    TDMO &Dmo;
};

// Stops the search once CycleCount reaches StopAtCycle; a negative value never stops it. It also
// keeps the finish error and Best's scores for the test to compare.
class TView : public TOptimiserView
{
public:
    int StopAtCycle = -1;
    bool Finished = false;
    QString Error;
    Scores BestScores{};
    void UpdateProgress(TFullField &w) override
    {
        if (StopAtCycle >= 0 && w.CycleCount >= StopAtCycle)
            w.RequestStop();
    }
    void FinishDone(TFullField &w, const QString &error) override
    {
        Finished = true;
        Error = error;
        // Best's scores are copied only when the worker has a hive; otherwise BestScores keeps its
        // all-zero start.
        if (w.Hive)
            BestScores = w.Hive->Best->Scores;
    }
};

// Runs a worker on its own thread, as the windows do, until its finish step.
template <class Worker> TView Run(TDMO &dmo, const TRaceSnapshot &snapshot, int stopAtCycle)
{
    TView view;
    view.StopAtCycle = stopAtCycle;
    QObject window;
    TLaneWriter writer(dmo);
    // The window object is the worker's parent. QPointer becomes null when the worker is
    // destroyed, which the wait below depends on.
    QPointer<TFullField> worker = new Worker(snapshot, &view, &window);
    worker->Writer = &writer;
    worker->Launch();
    // Processes events for up to 240 seconds until both the finish step and the worker's
    // destruction have happened, and aborts the test otherwise.
    if (!QTest::qWaitFor([&] { return view.Finished && worker.isNull(); }, 240000))
        qFatal("the worker did not finish");
    return view;
}

}

class TestHeats : public QObject
{
    Q_OBJECT
private slots:
    void qualifyingScheduleRoundTrip();
};

void TestHeats::qualifyingScheduleRoundTrip()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    TDMO &dmo = *db.Dmo();
    db.AddRacers(30);
    dmo.PrepareTables();
    dmo.AssignDriverIds();
    dmo.RefreshRacerCount();
    // Adding 30 racers gives a count of 32, and the check below confirms that entries 30 and 31
    // are dummy cars.
    QCOMPARE(dmo.RacerCount, 32);
    const int n = dmo.RacerCount;

    const TRaceSnapshot snapshot = Gather(dmo, TStage::Qualifying);
    QVERIFY(snapshot.Racers[30].IsDummy && snapshot.Racers[31].IsDummy && !snapshot.Racers[29].IsDummy);
    const TView qualifying = Run<TFullField>(dmo, snapshot, 400);
    QCOMPARE(qualifying.Error, QString());
    // Four lanes per racer gives 4 * 32 = 128 rows, and none of them has a finish yet.
    QCOMPARE(db.Scalar(QString("SELECT COUNT(*) FROM HEATS WHERE RACERS = %1").arg(n)).toInt(), 4 * n);
    QCOMPARE(db.Scalar(QString("SELECT COUNT(*) FROM HEATS WHERE RACERS = %1 AND FINISH IS NOT NULL").arg(n)).toInt(),
             0);

    // Loaded back through the data module, the schedule scores what Best scored.
    std::vector<int> genes(std::size_t(4 * n + StageGeneCount), 0);
    dmo.LoadScheduleGenes(genes);
    TRaceField field(snapshot);
    TDNA loaded(n, &field);
    std::copy(genes.begin(), genes.end(), loaded.Genes.begin());
    field.Evaluate(loaded);
    QCOMPARE(loaded.Scores, qualifying.BestScores);

    // Rounds 1 and 2 run, the top 16 marked: the Sweet 16 block goes to round 4.
    QSqlQuery side(db.Side());
    // A second connection fakes results for rounds 0 and 1, setting each finish to lane number
    // plus one.
    QVERIFY(side.exec(QString("UPDATE HEATS SET FINISH = LANE_NUMBER + 1 WHERE RACERS = %1 AND ROUND < 2").arg(n)));
    QVERIFY(side.exec("UPDATE DRIVERS SET SWEET16 = 'T' WHERE DRIVER_ID >= 0 AND DRIVER_ID < 16"));
    dmo.ResetRoundStatus();
    const TRaceSnapshot stage = Gather(dmo, TStage::Sweet16);
    // Rounds 0 and 1 now have finishes and report status 1; rounds 2 and 3 report status 2.
    QCOMPARE(stage.RoundStatus, (std::array<int, 4>{1, 1, 2, 2}));
    QCOMPARE(int(stage.StageList.size()), 16);
    const TView sweet = Run<TSweet16>(dmo, stage, 5);
    QCOMPARE(sweet.Error, QString());
    QCOMPARE(db.Scalar(QString("SELECT COUNT(*) FROM HEATS WHERE RACERS = %1 AND ROUND = 4").arg(n)).toInt(), 16);
    std::fill(genes.begin(), genes.end(), 0);
    dmo.LoadScheduleGenes(genes);
    TRaceSnapshot back = stage;
    // The stored genes are replaced with those just read back, so the stage field scores the block
    // the worker wrote.
    back.StoredGenes.assign(genes.begin(), genes.end());
    TRaceField16 stageField(back);
    TDNA16 stageGenome(n, &stageField);
    std::copy(genes.begin(), genes.end(), stageGenome.Genes.begin());
    stageField.Evaluate(stageGenome);
    QCOMPARE(stageGenome.Scores, sweet.BestScores);
}

QTEST_MAIN(TestHeats)
#include "tst_optimiser_heats.moc"
