/*
 * Qt Test cases that open the DNA generation windows against a fresh test race database and check
 * how each run ends. The checks cover the clock, the chart, the prompts collected by a scripted
 * prompter, and the rows left in HEATS. Each test builds its own TTestRaceDb and installs a
 * TScriptedPrompter through TPrompterScope, so any error prompt lands in prompter.errors instead
 * of a dialog. AddField and AddStageFixture fill the field. CheckQualifyingSchedule reads back the
 * written schedule and returns an empty string when it is valid, or the first fault found.
 * CheckPlot compares the chart series with the plotted totals.
 */
#include "environment.h"
#include "messages.h"
#include "random.h"
#include "rostertesting.h"
#include "tdmo.h"
#include "tdna16form.h"
#include "tdna4form.h"
#include "tdna8form.h"
#include "tdnaform.h"
#include "teditdriverform.h"
#include "testracedb.h"
#include "tmain.h"

#include <QAction>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>

#include <set>

class TstDnaForm : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so each test draws the same random sequence from seed 7.
    void init();
    void qualifyingEndsWithAWrittenSchedule_data();
    void qualifyingEndsWithAWrittenSchedule();
    void qualifyingRunsToZeroWithoutItsTimer();
    void qualifyingStopsAtTheLeastTotal();
    void stalledSearchOffersItsSchedule();
    void stageWindowsWriteTheirHeats_data();
    void stageWindowsWriteTheirHeats();
    void stageWindowRefusesAWrongField();
    void workerEndingWithoutFinishIsReported();
    void changedRosterOpensGenerateDna();
};

namespace {

// `count` active racers numbered 0..N-1 by the data module, dummy cars added.
void AddField(TTestRaceDb &db, int count)
{
    // The data module steps run in this order after the racers are added. The tests show 7 racers
    // giving a RacerCount of 8 and 22 giving 24, so the field is filled with dummy cars up to a
    // multiple of four.
    db.AddRacers(count);
    DMO->PrepareTables();
    DMO->AssignDriverIds();
    DMO->RefreshRacerCount();
}

// The stored qualifying schedule of race size n: four rounds, each a
// permutation of the racers, every racer once in every lane.
QString CheckQualifyingSchedule(TTestRaceDb &db, int n)
{
    // Reads through the database's side connection, so it sees what the form committed.
    QSqlQuery q(db.Side());
    q.prepare("SELECT ROUND, HEAT_NUMBER, LANE_NUMBER, DRIVER_ID, FINISH FROM HEATS WHERE RACERS = ?");
    q.addBindValue(n);
    if (!q.exec())
        return "query failed";
    // seen[round][driver] holds the lane that racer took in that round, with -1 meaning not yet
    // seen. A second row for the same racer in a round is caught at once.
    std::vector<std::vector<int>> seen(4, std::vector<int>(std::size_t(n), -1));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const int round = q.value(0).toInt(), heat = q.value(1).toInt(), lane = q.value(2).toInt();
        const int driver = q.value(3).toInt();
        // Heats run 0 to n/4 - 1; with n = 8 only heats 0 and 1 are allowed.
        if (round < 0 || round > 3 || heat < 0 || heat >= n / 4 || lane < 0 || lane > 3)
            return QString("row out of place: round %1 heat %2 lane %3").arg(round).arg(heat).arg(lane);
        if (driver < 0 || driver >= n)
            return QString("racer %1 out of range").arg(driver);
        // A freshly generated schedule carries no results, so FINISH must be NULL on every row.
        if (!q.value(4).isNull())
            return "a finish was stored";
        int &slot = seen[std::size_t(round)][std::size_t(driver)];
        if (slot >= 0)
            return QString("racer %1 twice in round %2").arg(driver).arg(round);
        slot = lane;
    }
    // Every row is in range and no racer repeats within a round, so exactly 4 * n rows (32 for 8
    // racers) means each racer appears once in each round.
    if (rows != 4 * n)
        return QString("%1 rows instead of %2").arg(rows).arg(4 * n);
    // Across the four rounds each racer's lanes must be exactly {0, 1, 2, 3}.
    for (int d = 0; d < n; ++d) {
        std::set<int> lanes;
        for (int r = 0; r < 4; ++r)
            lanes.insert(seen[std::size_t(r)][std::size_t(d)]);
        if (lanes != std::set<int>{0, 1, 2, 3})
            return QString("racer %1 does not run once in every lane").arg(d);
    }
    // An empty string is the only success value; callers pass it to QVERIFY2 as the message.
    return QString();
}

// Cycle 0 and every cycle after it, in order, each plotted once.
void CheckPlot(const TOptimiserForm &form)
{
    // The x value of each point is the cycle number, so point i must sit at x = i with no gaps.
    const QList<QPointF> &points = form.PlottedTotals();
    QVERIFY(!points.isEmpty());
    for (int i = 0; i < points.size(); ++i)
        QCOMPARE(points[i].x(), double(i));
    // The cycle counter shows the last cycle plotted, one less than the number of points.
    QCOMPARE(form.YearsED->text(), QString::number(points.size() - 1));
    QCOMPARE(form.Series1->count(), points.size());
    // Series3 marks only the latest point.
    QCOMPARE(form.Series3->count(), 1);
    QCOMPARE(form.Series3->at(0).x(), points.last().x());
    // Series2 is a fixed horizontal line at y = 1 across the first 500 cycles.
    QCOMPARE(form.Series2->points(), (QList<QPointF>{{0, 1}, {500, 1}}));
    // The axis maximum rounds the last cycle up to a multiple of 500. For example, 4 points give
    // 500, 500 points give 500, and 501 points give 1000.
    QCOMPARE(form.BottomAxis->max(), 500.0 * (1 + (points.size() - 1) / 500));
}

} // namespace

void TstDnaForm::init()
{
    RandSeed(7);
}

void TstDnaForm::qualifyingEndsWithAWrittenSchedule_data()
{
    QTest::addColumn<QString>("how");
    // With 8 racers no schedule scores 0: the search runs until it is ended.
    QTest::newRow("Stop") << "stop";
    QTest::newRow("Close") << "close";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("time limit") << "clock";
}

void TstDnaForm::qualifyingEndsWithAWrittenSchedule()
{
    QFETCH(QString, how);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddField(db, 7);
    QCOMPARE(DMO->RacerCount, 8);
    // AddHeat takes race size, round, heat, lane and driver; this row stands for an earlier
    // schedule that the form must replace.
    db.AddHeat(8, 0, 0, 0, 3); // an old schedule row: replaced
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    TDNAForm form;
    // Constructing the form sets the global DNAForm pointer to it.
    QCOMPARE(DNAForm, &form);
    QCOMPARE(form.windowTitle(), QString("Generate DNA"));
    form.show();
    // Started without any click; a second start is impossible.
    QVERIFY(form.Worker);
    QVERIFY(!form.OK1->isVisible());
    QCOMPARE(form.ACED->text(), QString("8"));
    // The qualifying time limit is 300 ticks, counted down one per ClockTimer call.
    QCOMPARE(form.TimeLeft->maximum(), 300);
    QCOMPARE(form.TimeLeft->value(), 300);
    QVERIFY(form.Clock->isActive());
    QVERIFY(form.Chart1->isVisibleTo(&form));
    QCOMPARE(form.BottomAxis->min(), -20.0);
    // The old schedule stays until the new one replaces it.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 1);
    // Waits for at least four plotted cycles, so the chart checks at the end have several points
    // to compare.
    QTRY_VERIFY_WITH_TIMEOUT(form.PlottedTotals().size() >= 4, 30000);

    if (how == "stop") {
        // No total of 0 exists for 8 racers: after 200 stalled cycles the
        // search restarts and shows the best total found so far.
        QTRY_VERIFY_WITH_TIMEOUT(!form.BestValueEd->text().isEmpty(), 60000);
        const double best = form.BestValueEd->text().toDouble();
        // Drained before the plotted totals are scanned for the best total shown in BestValueEd.
        form.DrainProgress();
        bool plotted = false;
        for (const QPointF &p : form.PlottedTotals())
            plotted = plotted || p.y() == best;
        QVERIFY(plotted);
        // Stop does not close the window at once; the test only checks that it is still shown, and
        // closing is awaited below.
        form.Stop1->trigger();
        QVERIFY(form.isVisible());
    } else if (how == "close" || how == "escape") {
        if (how == "close")
            form.Close1->trigger();
        else
            QTest::keyClick(&form, Qt::Key_Escape);
        // Refused while the worker runs; the worker ends its cycle, writes, closes.
        QVERIFY(form.isVisible());
        // Timer1 running is how the pending close shows while the worker finishes.
        QVERIFY(form.Timer1->isActive());
    } else {
        // 299 ticks take the count from 300 to 1 without ending anything; the 300th tick starts
        // Timer1, which then closes the window.
        for (int s = 0; s < 299; ++s)
            form.ClockTimer();
        QCOMPARE(form.TimeLeft->value(), 1);
        QVERIFY(form.isVisible());
        QVERIFY(!form.Timer1->isActive());
        form.ClockTimer();
        QVERIFY(form.Timer1->isActive());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);

    // After the close the worker pointer is cleared and the schedule flag is set.
    QVERIFY(!form.Worker);
    QVERIFY(form.ScheduleWritten());
    QCOMPARE(form.Panel2->text(), QString("Done -- Closing"));
    QVERIFY(!form.Panel3->isVisibleTo(&form));
    QVERIFY(prompter.errors.isEmpty());
    const QString fault = CheckQualifyingSchedule(db, 8);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    CheckPlot(form);
    // The written genome is also logged; "Gene - " is the prefix LogGenes gives the qualifying
    // genes.
    QFile log(LogFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains("Gene - "));
}

// With 20 racers a total of 0 is reachable, so the window must close by itself once the automatic
// clock is switched off.
void TstDnaForm::qualifyingRunsToZeroWithoutItsTimer()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddField(db, 20);
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    TDNAForm form;
    form.show();
    // Stopping the clock also hides the action itself and Panel3.
    form.StopAutomaticTimer1->trigger();
    QVERIFY(!form.Clock->isActive());
    QVERIFY(!form.Panel3->isVisibleTo(&form));
    QVERIFY(!form.StopAutomaticTimer1->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 120000);

    QVERIFY(form.ScheduleWritten());
    // The last plotted total is the 0 that ended the search.
    QCOMPARE(form.PlottedTotals().last().y(), 0.0);
    // A zero total stays on the chart: drawn on the axis floor, labelled 0.
    QCOMPARE(form.Series3->at(0).y(), 1.0);
    QCOMPARE(form.Series3->pointLabelsFormat(), QString("0"));
    const QString fault = CheckQualifyingSchedule(db, 20);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    CheckPlot(form);
}

// 22 racers and 2 dummy cars: some racers must meet both dummy cars, so 0 is
// out of reach; the window ends by itself once the least total is reached.
void TstDnaForm::qualifyingStopsAtTheLeastTotal()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddField(db, 22);
    QCOMPARE(DMO->RacerCount, 24);
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    TDNAForm form;
    form.show();
    // The least total of 16000 is shown within seconds of opening; 16000 is 4 * 4000, as the bound
    // for 24 racers with 2 dummy cars by lane.
    QTRY_COMPARE_WITH_TIMEOUT(form.LeastED->text(), QString("16000"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 120000);
    QVERIFY(form.ScheduleWritten());
    QCOMPARE(form.PlottedTotals().last().y(), 16000.0);
    // The search ended at its bound, so it never stalled and the use-schedule offer never
    // appeared.
    QVERIFY(!form.UseSchedule1->isVisible());
    const QString fault = CheckQualifyingSchedule(db, 24);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(prompter.errors.isEmpty());
}

// 7 racers and a dummy car have no schedule of total 0: once the best total
// stands still the operator is offered to end the search with it.
void TstDnaForm::stalledSearchOffersItsSchedule()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddField(db, 7);
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    TDNAForm form;
    // Set before show, so the stall wait is 2 seconds and the label below must quote "2 seconds".
    form.StallSeconds = 2;
    form.show();
    QVERIFY(!form.UseSchedule1->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(form.UseSchedule1->isVisible(), 90000);
    QVERIFY2(form.StallLBL->text().startsWith("The best total, "), qPrintable(form.StallLBL->text()));
    // 7 racers and a dummy car: some racers meet twice in every schedule.
    QVERIFY2(form.StallLBL->text().contains(QRegularExpression("has not improved for 2 seconds: \\d+ racers meet a racer more than once")),
             qPrintable(form.StallLBL->text()));
    QVERIFY(form.isVisible());
    // Accepting the offer ends the search and writes the best schedule found, which must still be
    // a valid 8-racer schedule.
    form.UseSchedule1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
    QVERIFY(form.ScheduleWritten());
    const QString fault = CheckQualifyingSchedule(db, 8);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(prompter.errors.isEmpty());
}

void TstDnaForm::stageWindowsWriteTheirHeats_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("round");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("timeLimit");
    QTest::addColumn<int>("timer1");
    // Each stage has its own round (4, 5, 6), caption, time limit and Timer1 interval in
    // milliseconds.
    QTest::newRow("Sweet 16") << "SWEET16" << 16 << 4 << "Generate Sweet 16 DNA" << 30 << 1000;
    QTest::newRow("Elite 8") << "ELITE8" << 8 << 5 << "Generate Elite 8 DNA" << 15 << 2000;
    QTest::newRow("Final 4") << "FINAL4" << 4 << 6 << "Generate Final 4 DNA" << 15 << 1000;
}

namespace {

// A complete qualifying schedule of race size n (rounds 0..3) and the first
// `flagged` racers marked with the stage flag.
void AddStageFixture(TTestRaceDb &db, int n, const QString &flag, int flagged)
{
    AddField(db, n);
    for (int r = 0; r < 4; ++r)
        for (int p = 0; p < n; ++p)
            db.AddHeat(n, r, p / 4, p % 4, (p + 5 * r) % n);
    QSqlQuery q(db.Side());
    // The flag column name is put into the SQL text; drivers 0 to flagged - 1 are marked 'T'.
    QVERIFY(q.exec(QString("UPDATE DRIVERS SET %1 = 'T' WHERE DRIVER_ID >= 0 AND DRIVER_ID < %2")
                       .arg(flag)
                       .arg(flagged)));
}

std::unique_ptr<TOptimiserForm> StageForm(int size)
{
    // Any size other than 16 or 8 gives the Final 4 form.
    if (size == 16)
        return std::make_unique<TDNA16Form>();
    if (size == 8)
        return std::make_unique<TDNA8Form>();
    return std::make_unique<TDNA4Form>();
}

} // namespace

void TstDnaForm::stageWindowsWriteTheirHeats()
{
    QFETCH(QString, flag);
    QFETCH(int, size);
    QFETCH(int, round);
    QFETCH(QString, caption);
    QFETCH(int, timeLimit);
    QFETCH(int, timer1);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    // Exactly `size` racers are flagged, which is the field the stage window accepts.
    AddStageFixture(db, 24, flag, size);
    db.AddHeat(24, round, 0, 0, 23); // a stale row of this stage: replaced
    db.AddHeat(24, 6, 0, 0, 22);     // a later stage: removed
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    auto form = StageForm(size);
    QCOMPARE(form->windowTitle(), caption);
    QCOMPARE(form->Timer1->interval(), timer1);
    form->show();
    QCOMPARE(form->TimeLeft->maximum(), timeLimit);
    // Stage windows start the cycle axis at 0, where the qualifying window starts it at -20.
    QCOMPARE(form->BottomAxis->min(), 0.0);
    // Finished by itself (nothing run yet: any line-up scores 0), then
    // closed by Timer1 rather than by the worker.
    QTRY_VERIFY_WITH_TIMEOUT(!form->Worker, 30000);
    QVERIFY(form->isVisible());
    QVERIFY(form->Timer1->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 10000);
    QVERIFY(form->ScheduleWritten());
    QVERIFY(prompter.errors.isEmpty());

    QSqlQuery q(db.Side());
    QVERIFY(
        q.exec(QString("SELECT HEAT_NUMBER, LANE_NUMBER, DRIVER_ID, ROUND FROM HEATS WHERE RACERS = 24 AND "
                       "ROUND >= 4 ORDER BY HEAT_NUMBER, LANE_NUMBER")));
    std::set<int> racers;
    int rows = 0;
    while (q.next()) {
        // Every stage row must be of this stage's round. For Sweet 16 and Elite 8 the round-6 row
        // must therefore be gone, and for Final 4 the stale row must have been replaced.
        QCOMPARE(q.value(3).toInt(), round);
        // heat * 4 + lane equals the row index, so the stage rows fill heats and lanes in order
        // with no gap.
        QCOMPARE(q.value(0).toInt() * 4 + q.value(1).toInt(), rows);
        racers.insert(q.value(2).toInt());
        ++rows;
    }
    QCOMPARE(rows, size);
    // Exactly `size` distinct racers, the largest being size - 1, so the stage holds just the
    // flagged racers 0 to size - 1.
    QCOMPARE(int(racers.size()), size);
    QCOMPARE(*racers.rbegin(), size - 1);
    // The qualifying schedule of 4 * 24 rows is left untouched.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS WHERE ROUND < 4").toInt(), 4 * 24);
}

void TstDnaForm::stageWindowRefusesAWrongField()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    // Only 15 racers carry the Sweet 16 flag, so the 16-racer stage must refuse to start.
    AddStageFixture(db, 24, "SWEET16", 15);
    db.AddHeat(24, 4, 0, 0, 3);
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    TDNA16Form form;
    form.show();
    QVERIFY(!form.Worker);
    QCOMPARE(prompter.errors.size(), 1);
    // The refusal is both prompted once and shown in Panel2.
    QCOMPARE(form.Panel2->text(), prompter.errors.first());
    // Nothing was deleted, and the window closes at once.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 4 * 24 + 1);
    // With no worker running, Close1 closes the window at once.
    form.Close1->trigger();
    QVERIFY(!form.isVisible());
}

namespace {

// A worker whose thread ends without its finish step.
class TLostWorker : public TFullField
{
public:
    using TFullField::TFullField;

protected:
    // Left empty, so the worker's thread ends without the finish step writing anything.
    void Finish() override {}
};

class TLostWorkerForm : public TDNAForm
{
protected:
    // Overridden so the form runs a TLostWorker in place of its usual worker.
    TFullField *CreateWorker(const TRaceSnapshot &snapshot, TOptimiserView *view) override
    {
        return new TLostWorker(snapshot, view, nullptr);
    }
};

} // namespace

void TstDnaForm::workerEndingWithoutFinishIsReported()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    AddField(db, 8);
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);

    TLostWorkerForm form;
    form.show();
    // Two plotted cycles show the worker is running before Close1 is triggered.
    QTRY_VERIFY_WITH_TIMEOUT(form.PlottedTotals().size() >= 2, 30000);
    form.Close1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
    // The form reports the lost finish once, writes no schedule, and leaves HEATS empty.
    QVERIFY(!form.ScheduleWritten());
    QCOMPARE(prompter.errors.size(), 1);
    QVERIFY(prompter.errors.first().contains("without writing a schedule"));
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 0);
}

void TstDnaForm::changedRosterOpensGenerateDna()
{
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    // 21 racers; the editor below drops one to leave 20.
    db.AddRacers(21);
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    TMain main;
    main.show();

    // The editor drops one racer: 20 remain and "Generate DNA" opens.
    WhenModal<TEditDriverForm>([](TEditDriverForm *f) {
        // Finds car 1 and clicks its IS_ACTIVE cell to make it inactive, then closes the editor
        // through its menu.
        f->DriverGD->LocateRow("CAR_ID", "1");
        QTest::mouseClick(f->DriverGD->viewport(), Qt::LeftButton, {},
                          f->DriverGD->CellRect(f->DriverGD->CurrentRow(), "IS_ACTIVE").center());
        ClickMenu(f->MainMenu, f->Close1);
    });
    bool started = false;
    // The state is recorded inside the handler because the modal form is gone when ClickMenu
    // returns.
    WhenModal<TDNAForm>([&](TDNAForm *f) {
        started = f->Worker && !f->OK1->isVisible() && f->windowTitle() == "Generate DNA" &&
                  f->ACED->text() == "20" && f->TimeLeft->value() == 300;
        // Waits for three plotted cycles unless the search has already closed the window; it is
        // stopped only if still open.
        QTRY_VERIFY_WITH_TIMEOUT(f->PlottedTotals().size() >= 3 || !f->isVisible(), 30000);
        if (f->isVisible())
            f->Stop1->trigger();
    });
    // Opening the driver editor sets off the whole chain: edit, close, then Generate DNA.
    ClickMenu(main.menuBar(), main.EditDrivers1);
    QVERIFY(started);
    // The global DNAForm pointer is cleared once the window has gone.
    QVERIFY(!DNAForm);
    QVERIFY(prompter.errors.isEmpty());
    const QString fault = CheckQualifyingSchedule(db, 20);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// QTEST_MAIN creates a full application object, which the widgets and charts need.
QTEST_MAIN(TstDnaForm)
#include "tst_dnaform.moc"
