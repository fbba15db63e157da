#pragma once
#include "tfullfield.h"
#include "toptimiserdata.h"

#include <QDialog>
#include <QList>
#include <QPointF>
#include <QPointer>

#include <memory>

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
    const char *Name;       // objectName: the settings section
    const char *Caption;
    int TimeLimit;          // seconds
    int Timer1Interval;     // milliseconds
    int BottomMinimum;
};

// An optimiser window: starts its worker the moment it is shown, plots the
// progress, counts down the time limit and closes once the worker has written
// its schedule. It can close only while it holds no worker, so the schedule
// is always written before it goes away.
class TOptimiserForm : public QDialog, public TOptimiserView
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
    QWidget *Panel3;
    QLabel *Label2;
    QProgressBar *TimeLeft;
    QLabel *Panel2;
    QWidget *Panel1;
    QLineEdit *ACED;
    QLabel *Label1;
    QLineEdit *YearsED;
    QLineEdit *BestValueEd;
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
    // Pushes pending points into the chart now (they are batched for speed).
    void FlushChart();

    void FormShow();
    void OK1Click();
    void Stop1Click();
    void Close1Click();
    void FormCloseQuery(bool &canClose);
    void Timer1Timer();
    void ClockTimer();
    void StopAutomaticTimer1Click();

    // TOptimiserView: called on the GUI thread while the worker waits.
    void UpdateProgress(TFullField &worker) override;
    void ShowBestValue(TFullField &worker) override;
    void FinishStarted(TFullField &worker) override;
    void FinishDone(TFullField &worker, const QString &error) override;

    static QString FoundCaption();
    static QString DoneCaption();

protected:
    // The worker of this window's kind, not yet started.
    virtual TFullField *CreateWorker(const TRaceSnapshot &snapshot);
    // Deletes this window's heat rows and those of later rounds.
    void DeleteOwnRounds();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void WorkerEnded();
    void EndOfWorker();
    void SetLeftMaximum(double value);

    TDMOScheduleWriter m_writer;
    QPointer<TFullField> m_alive;
    QList<QPointF> m_plotted;
    QList<QPointF> m_pending;
    QTimer *m_flush;
    double m_leftMaximum = 10000;
    bool m_shown = false;
    bool m_closing = false;
    bool m_destroying = false;
    bool m_written = false;
};
