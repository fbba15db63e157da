#pragma once
#include "tfullfield.h"
#include "toptimiserdata.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <mutex>

class QAction;
class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QLogValueAxis;
class QMenuBar;
class QProgressBar;
class QTimer;
class QValueAxis;

// What tells the four optimiser windows apart.
struct TOptimiserWindowKind
{
    TStage Stage;
    const char *Name; // objectName: the settings section
    const char *Caption;
    int TimeLimit;      // seconds
    int Timer1Interval; // milliseconds
    int BottomMinimum;
};

class TProgressRelay;

// An optimiser window: starts its worker the moment it is shown, plots the
// progress, counts down the time limit and closes once the worker has written
// its schedule. It can close only while it holds no worker, so the schedule
// is always written before it goes away.
//
// The worker does not wait for the window once per cycle: its progress is
// collected on the worker's side and shown in batches, so a busy window (or
// a busy machine) never holds up the search. Its finish step still runs here
// on the GUI thread while the worker waits: the schedule is written by the
// data module on the thread that owns it.
class TOptimiserForm : public QDialog
{
    Q_OBJECT
public:
    TOptimiserForm(const TOptimiserWindowKind &kind, QWidget *parent = nullptr);
    ~TOptimiserForm() override;

    const TOptimiserWindowKind Kind;

    QMenuBar *MainMenu1;
    QAction *Close1;
    QAction *Stop1;
    QAction *OK1;
    QAction *StopAutomaticTimer1;
    // Offered once the best total has stood still for StallSeconds: ends the
    // search with the best schedule found, as Stop does.
    QAction *UseSchedule1;
    QLabel *StallLBL;
    int StallSeconds = 30;
    QWidget *Panel3;
    QLabel *Label2;
    QProgressBar *TimeLeft;
    QLabel *Panel2;
    QWidget *Panel1;
    QLineEdit *ACED;
    QLabel *Label1;
    QLineEdit *YearsED;
    QLineEdit *BestValueEd;
    QLineEdit *LeastED; // the least total any schedule of the racers can score
    QWidget *Panel4;
    QChartView *Chart1;
    QLineSeries *Series1;
    QLineSeries *Series2;
    QLineSeries *Series3;
    QLineSeries *Series4;
    QValueAxis *BottomAxis;
    QLogValueAxis *LeftAxis;
    QTimer *Timer1;
    QTimer *Clock;

    // The running worker; cleared only when its finish step has run (or its
    // thread ended without one).
    TFullField *Worker = nullptr;

    // True once a worker has written its schedule.
    bool ScheduleWritten() const { return m_written; }
    // The totals plotted so far, one per cycle from cycle 0, as the worker gave them.
    const QList<QPointF> &PlottedTotals() const { return m_plotted; }
    // Shows the progress the worker has reported so far, and pushes the
    // plotted points into the chart (both happen on timers otherwise).
    void DrainProgress();
    void FlushChart();

    void FormShow();
    void OK1Click();
    void Stop1Click();
    void Close1Click();
    void FormCloseQuery(bool &canClose);
    void Timer1Timer();
    void ClockTimer();
    void StopAutomaticTimer1Click();

    // What the worker reports, on the GUI thread.
    void UpdateProgress(int cycle, std::int32_t firstTotal);
    void ShowBestValue(std::int32_t bestTotal);
    void FinishStarted();
    void FinishDone(const QString &error);

    static QString FoundCaption();
    static QString DoneCaption();

protected:
    // The worker of this window's kind, not yet started, reporting to `view`
    // with no context object (its calls arrive on the worker thread).
    virtual TFullField *CreateWorker(const TRaceSnapshot &snapshot, TOptimiserView *view);
    // Deletes this window's heat rows and those of later rounds.
    void DeleteOwnRounds();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void WorkerEnded();
    void EndOfWorker();
    void SetBottomMaximum(double value);
    void SetLeftMaximum(double value);

    friend class TProgressRelay;
    std::unique_ptr<TProgressRelay> m_relay;
    TDMOScheduleWriter m_writer;
    QPointer<TFullField> m_alive;
    QList<QPointF> m_plotted;
    QList<QPointF> m_pending;
    QTimer *m_drain;
    QTimer *m_flush;
    double m_leftMaximum = 10000;
    bool m_shown = false;
    bool m_closing = false;
    bool m_destroying = false;
    bool m_written = false;
    // The best total seen so far and when it was first seen.
    std::int32_t m_bestSeen = -1;
    QElapsedTimer m_sinceBest;
    std::int32_t m_least = -1;
};
