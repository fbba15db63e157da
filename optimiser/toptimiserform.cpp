#include "toptimiserform.h"

#include "schedulefaults.h"

#include "applog.h"
#include "messages.h"
#include "persistence.h"
#include "random.h"
#include "tdmo.h"
#include "tsweet16.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <QThread>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int LogLimit = 512000;
// The reported progress is shown every DrainInterval and the chart redrawn
// every FlushInterval: a cycle can take a few milliseconds, and drawing
// thousands of points once per cycle would take the processor from the search.
constexpr int DrainInterval = 100;
constexpr int FlushInterval = 500;
constexpr int MarkerLimit = 3000;

// The left axis is logarithmic and cannot show 0 or anything below its
// minimum of 1; such totals are drawn on that floor, which the zero line
// (Series2) marks. No total between 0 and 1 exists, so nothing else moves.
double Drawn(double total)
{
    return total < 1 ? 1 : total;
}

QLineEdit *LabelledEdit(const char *name, const QString &label, QVBoxLayout *box, QWidget *parent,
                        QLabel **labelOut = nullptr)
{
    auto *l = new QLabel(label, parent);
    l->setWordWrap(true);
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    box->addWidget(l);
    box->addWidget(e);
    if (labelOut)
        *labelOut = l;
    return e;
}

} // namespace

// The window's side of a running worker, called on the worker thread. Progress
// is collected under a lock and fetched by the window's timer; the finish step
// and the schedule write run on the GUI thread while the worker waits.
class TProgressRelay : public TOptimiserView, public TScheduleWriter
{
public:
    explicit TProgressRelay(TOptimiserForm *form) : Form(form) {}

    void UpdateProgress(TFullField &worker) override
    {
        const QPointF point(worker.CycleCount, worker.FirstTotal());
        // The words for a new best schedule are found here, where Best may be read.
        QString faults;
        const bool newBest = Form->Kind.Stage == TStage::Qualifying && worker.Hive && worker.RaceField &&
                             worker.Hive->Best->Total() != SummarisedTotal;
        if (newBest) {
            SummarisedTotal = worker.Hive->Best->Total();
            std::vector<bool> dummy;
            for (int i = 0; i < worker.RacerCount; ++i)
                dummy.push_back(worker.RaceField->Racer(i)->IsDummy);
            faults = ScheduleFaults(worker.Hive->Best->Genes, worker.RacerCount, dummy);
        }
        std::lock_guard lock(Mutex);
        Points.append(point);
        if (newBest)
            BestFaults = faults;
        if (Form->Kind.Stage == TStage::Qualifying && worker.Hive)
            LeastTotal = worker.Target;
    }
    void ShowBestValue(TFullField &worker) override
    {
        const std::int32_t best = worker.Hive->Best->Total();
        Run([best](TOptimiserForm &f) { f.ShowBestValue(best); }, Qt::QueuedConnection);
    }
    void FinishStarted(TFullField &) override
    {
        Run([](TOptimiserForm &f) { f.FinishStarted(); }, Qt::BlockingQueuedConnection);
    }
    void FinishDone(TFullField &, const QString &error) override
    {
        Run([error](TOptimiserForm &f) { f.FinishDone(error); }, Qt::BlockingQueuedConnection);
    }

    // The lanes are gathered here and written in one transaction by the data
    // module, which may only be used on the GUI thread.
    void BeginSchedule() override { Lanes.clear(); }
    void WriteLane(TStage kind, int racers, int position, int finish, int driver) override
    {
        Lanes.push_back({kind, racers, position, finish, driver});
    }
    void CommitSchedule() override
    {
        bool written = false;
        QString failure = QStringLiteral("the window has gone");
        Run(
            [&](TOptimiserForm &f) {
                TScheduleWriter &w = f.m_writer;
                try {
                    w.BeginSchedule();
                    // The old rows go in the same transaction: a failure or a
                    // kill leaves the old schedule, never none.
                    f.DeleteOwnRounds();
                    for (const Lane &l : Lanes)
                        w.WriteLane(l.Kind, l.Racers, l.Position, l.Finish, l.Driver);
                    w.CommitSchedule();
                    written = true;
                } catch (const std::exception &e) {
                    w.RollbackSchedule();
                    failure = QString::fromStdString(e.what());
                }
            },
            Qt::BlockingQueuedConnection);
        Lanes.clear();
        if (!written)
            throw TOptimiserError(failure);
    }
    void RollbackSchedule() noexcept override { Lanes.clear(); }

    QList<QPointF> Take()
    {
        std::lock_guard lock(Mutex);
        return std::exchange(Points, {});
    }
    // What the best schedule so far still has, in words (empty: nothing).
    QString Faults()
    {
        std::lock_guard lock(Mutex);
        return BestFaults;
    }
    // The least total the search can reach; -1 until the worker knows it.
    std::int32_t Least()
    {
        std::lock_guard lock(Mutex);
        return LeastTotal;
    }

private:
    struct Lane
    {
        TStage Kind;
        int Racers, Position, Finish, Driver;
    };

    void Run(const std::function<void(TOptimiserForm &)> &routine, Qt::ConnectionType type)
    {
        TOptimiserForm *form = Form;
        if (QThread::currentThread() == form->thread())
            routine(*form);
        else
            QMetaObject::invokeMethod(
                form, [form, routine] { routine(*form); }, type);
    }

    // The window outlives its worker: it waits for it before it is destroyed.
    TOptimiserForm *const Form;
    std::mutex Mutex;
    QList<QPointF> Points;
    QString BestFaults;
    std::int32_t LeastTotal = -1;
    std::int32_t SummarisedTotal = -1;  // worker thread only
    std::vector<Lane> Lanes;
};

TOptimiserForm::TOptimiserForm(const TOptimiserWindowKind &kind, QWidget *parent)
    : QDialog(parent), Kind(kind), m_relay(std::make_unique<TProgressRelay>(this)), m_writer(*DMO)
{
    setObjectName(kind.Name);
    setWindowTitle(kind.Caption);
    resize(752, 480);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    Close1 = MainMenu1->addAction("Close");
    Close1->setObjectName("Close1");
    Stop1 = MainMenu1->addAction("Stop");
    Stop1->setObjectName("Stop1");
    OK1 = MainMenu1->addAction("Start");
    OK1->setObjectName("OK1");
    StopAutomaticTimer1 = MainMenu1->addAction("Stop Automatic Timer");
    StopAutomaticTimer1->setObjectName("StopAutomaticTimer1");
    UseSchedule1 = MainMenu1->addAction("Use this schedule");
    UseSchedule1->setObjectName("UseSchedule1");
    UseSchedule1->setVisible(false);

    Panel3 = new QWidget(this);
    Panel3->setObjectName("Panel3");
    Panel3->setFixedHeight(25);
    Label2 = new QLabel("Time Remaining:", Panel3);
    Label2->setObjectName("Label2");
    TimeLeft = new QProgressBar(Panel3);
    TimeLeft->setObjectName("TimeLeft");
    TimeLeft->setRange(0, 360);
    TimeLeft->setValue(360);
    TimeLeft->setTextVisible(false);
    TimeLeft->setStyleSheet("QProgressBar::chunk { background-color: red; }");
    auto *limitBox = new QHBoxLayout(Panel3);
    limitBox->setContentsMargins(4, 2, 4, 2);
    limitBox->addWidget(Label2);
    limitBox->addWidget(TimeLeft, 1);

    Panel2 = new QLabel(FoundCaption(), this);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(33);
    Panel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->hide();

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(73);
    auto *side = new QVBoxLayout(Panel1);
    side->setContentsMargins(4, 4, 4, 4);
    ACED = LabelledEdit("ACED", "Active Racers", side, Panel1);
    YearsED = LabelledEdit("YearsED", "Cycles", side, Panel1, &Label1);
    Label1->setObjectName("Label1");
    BestValueEd = LabelledEdit("BestValueEd", "Best Value", side, Panel1);
    LeastED = LabelledEdit("LeastED", "Least Possible", side, Panel1);
    LeastED->setToolTip("No schedule the search can build scores lower; it ends when it reaches this total.");
    side->addStretch(1);

    Series1 = new QLineSeries;
    Series1->setObjectName("Series1");
    Series1->setColor(Qt::red);
    Series1->setPointsVisible(true);
    Series1->setMarkerSize(2);
    Series2 = new QLineSeries;
    Series2->setObjectName("Series2");
    Series2->setColor(Qt::green);
    Series3 = new QLineSeries;
    Series3->setObjectName("Series3");
    Series3->setColor(Qt::yellow);
    Series3->setPointsVisible(true);
    Series3->setPointLabelsVisible(true);
    Series3->setPointLabelsFormat("@yPoint");
    Series4 = new QLineSeries;
    Series4->setObjectName("Series4");
    Series4->setColor(Qt::blue);

    auto *chart = new QChart;
    chart->setTitle("Optimization Results<br>(Zero is fully optimized)");
    chart->legend()->hide();
    BottomAxis = new QValueAxis(chart);
    BottomAxis->setLabelFormat("%d");
    BottomAxis->setTickType(QValueAxis::TicksDynamic);
    BottomAxis->setTickAnchor(0);
    BottomAxis->setRange(kind.Stage == TStage::Qualifying ? -10 : 0, 1000);
    LeftAxis = new QLogValueAxis(chart);
    LeftAxis->setLabelFormat("%.0f");
    LeftAxis->setBase(10);
    m_leftMaximum = kind.Stage == TStage::Qualifying ? 10000 : 10;
    LeftAxis->setRange(1, m_leftMaximum);
    chart->addAxis(BottomAxis, Qt::AlignBottom);
    chart->addAxis(LeftAxis, Qt::AlignLeft);
    for (QLineSeries *s : {Series2, Series4, Series1, Series3}) {
        chart->addSeries(s);
        s->attachAxis(BottomAxis);
        s->attachAxis(LeftAxis);
    }

    Panel4 = new QWidget(this);
    Panel4->setObjectName("Panel4");
    Chart1 = new QChartView(chart, Panel4);
    Chart1->setObjectName("Chart1");
    Chart1->hide();
    auto *chartBox = new QVBoxLayout(Panel4);
    chartBox->setContentsMargins(0, 0, 0, 0);
    chartBox->addWidget(Chart1);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(Panel1);
    body->addWidget(Panel4, 1);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->setMenuBar(MainMenu1);
    top->addWidget(Panel3);
    top->addWidget(Panel2);
    StallLBL = new QLabel(this);
    StallLBL->setObjectName("StallLBL");
    StallLBL->setWordWrap(true);
    StallLBL->hide();
    top->addWidget(StallLBL);
    top->addLayout(body, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kind.Timer1Interval);
    Clock = new QTimer(this);
    Clock->setObjectName("Clock");
    Clock->setInterval(1000);
    m_drain = new QTimer(this);
    m_drain->setInterval(DrainInterval);
    m_flush = new QTimer(this);
    m_flush->setSingleShot(true);
    m_flush->setInterval(FlushInterval);

    connect(Close1, &QAction::triggered, this, &TOptimiserForm::Close1Click);
    connect(Stop1, &QAction::triggered, this, &TOptimiserForm::Stop1Click);
    connect(UseSchedule1, &QAction::triggered, this, &TOptimiserForm::Stop1Click);
    connect(OK1, &QAction::triggered, this, &TOptimiserForm::OK1Click);
    connect(StopAutomaticTimer1, &QAction::triggered, this, &TOptimiserForm::StopAutomaticTimer1Click);
    connect(Timer1, &QTimer::timeout, this, &TOptimiserForm::Timer1Timer);
    connect(Clock, &QTimer::timeout, this, &TOptimiserForm::ClockTimer);
    connect(m_drain, &QTimer::timeout, this, &TOptimiserForm::DrainProgress);
    connect(m_flush, &QTimer::timeout, this, &TOptimiserForm::FlushChart);
}

TOptimiserForm::~TOptimiserForm()
{
    m_destroying = true;
    // Normally the worker is long gone. If the window is destroyed under a
    // running worker (the program ends), stop it and let its blocking calls
    // through until its thread has ended: they run on this window.
    if (m_alive && m_alive->isRunning()) {
        m_alive->RequestStop();
        while (m_alive && !m_alive->wait(20))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    SaveWindow(this);
}

QString TOptimiserForm::FoundCaption()
{
    return QStringLiteral("     Found a Solution.  Writing to Database");
}

QString TOptimiserForm::DoneCaption()
{
    return QStringLiteral("Done -- Closing");
}

void TOptimiserForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TOptimiserForm::FormShow()
{
    RestoreWindow(this);
    ACED->setText(QString::number(DMO->RacerCount));
    OK1Click();
    TimeLeft->setRange(0, Kind.TimeLimit);
    TimeLeft->setValue(Kind.TimeLimit);
    Clock->start();
}

TFullField *TOptimiserForm::CreateWorker(const TRaceSnapshot &snapshot, TOptimiserView *view)
{
    switch (Kind.Stage) {
    case TStage::Sweet16:
        return new TSweet16(snapshot, view, nullptr);
    case TStage::Elite8:
        return new TElite8(snapshot, view, nullptr);
    case TStage::Final4:
        return new TFinal4(snapshot, view, nullptr);
    case TStage::Qualifying:
        break;
    }
    return new TFullField(snapshot, view, nullptr);
}

void TOptimiserForm::DeleteOwnRounds()
{
    const int n = DMO->RacerCount;
    if (Kind.Stage == TStage::Qualifying) {
        for (int round = 0; round <= 3; ++round)
            DMO->DeleteHeatsFromRound(round, n);
    } else {
        DMO->DeleteHeatsFromRound(StageBlock(Kind.Stage).Round, n);
    }
}

void TOptimiserForm::OK1Click()
{
    if (Worker)
        return;
    Randomize();
    OK1->setVisible(false);
    TFullField *worker = nullptr;
    try {
        // A stage needs exactly its number of marked racers.
        if (Kind.Stage != TStage::Qualifying) {
            const QString refused = CheckStageRacers(Kind.Stage, CountStageRacers(*DMO, Kind.Stage));
            if (!refused.isEmpty()) {
                Panel2->setText(refused);
                Panel2->show();
                ShowError(refused);
                return;
            }
        }
        worker = CreateWorker(TakeRaceSnapshot(*DMO, Kind.Stage), m_relay.get());
    } catch (const std::exception &e) {
        OK1->setVisible(true);
        ShowError(QString::fromStdString(e.what()));
        return;
    }
    worker->Writer = m_relay.get();
    worker->Log = [](const QString &line) { AddLogLine(line, LogLimit); };
    Worker = worker;
    m_alive = worker;
    // Queued: the thread's end is signalled from the worker thread; it tells
    // the window when the worker ended without its finish step.
    connect(worker, &QThread::finished, this, &TOptimiserForm::WorkerEnded, Qt::QueuedConnection);
    worker->Launch();
    m_drain->start();

    Series2->replace(QList<QPointF>{{0, Drawn(0)}, {500, Drawn(0)}});
    BottomAxis->setMin(Kind.BottomMinimum);
    SetBottomMaximum(BottomAxis->max());
    if (Kind.Stage == TStage::Qualifying)
        SetLeftMaximum(10000);
    LeftAxis->setMin(1);
    Chart1->show();
}

void TOptimiserForm::Stop1Click()
{
    if (Worker && m_alive)
        m_alive->RequestStop();
}

void TOptimiserForm::Close1Click()
{
    close();
}

void TOptimiserForm::FormCloseQuery(bool &canClose)
{
    if (Worker) {
        if (m_alive)
            m_alive->RequestStop();
        canClose = false;
        if (!Timer1->isActive())
            Timer1->start();
        return;
    }
    canClose = true;
}

void TOptimiserForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}

void TOptimiserForm::reject()
{
    // Escape and the window's close box take the same road as "Close".
    if (!m_closing) {
        close();
        return;
    }
    QDialog::reject();
}

void TOptimiserForm::Timer1Timer()
{
    if (!Worker)
        close();
}

void TOptimiserForm::ClockTimer()
{
    TimeLeft->setValue(TimeLeft->value() - 1);
    if (TimeLeft->value() < 1)
        Close1Click();
}

void TOptimiserForm::StopAutomaticTimer1Click()
{
    Clock->stop();
    Panel3->hide();
    StopAutomaticTimer1->setVisible(false);
}

void TOptimiserForm::SetBottomMaximum(double value)
{
    BottomAxis->setMax(value);
    // Ticks on round numbers, about five of them.
    double step = 100;
    while (value / step > 6)
        step *= value / step > 12 ? 5 : 2;
    BottomAxis->setTickInterval(step);
}

void TOptimiserForm::SetLeftMaximum(double value)
{
    m_leftMaximum = value;
    LeftAxis->setMax(value);
}

void TOptimiserForm::DrainProgress()
{
    if (m_least < 0 && (m_least = m_relay->Least()) >= 0)
        LeastED->setText(QString::number(m_least));
    for (const QPointF &p : m_relay->Take())
        UpdateProgress(int(p.x()), std::int32_t(p.y()));
}

void TOptimiserForm::UpdateProgress(int cycle, std::int32_t t)
{
    if (m_destroying)
        return;
    YearsED->setText(QString::number(cycle));
    // A total of 0 cannot always be reached (dummy cars, small races): a
    // search that has stopped improving is offered to the operator to end.
    if (m_bestSeen < 0 || t < m_bestSeen) {
        m_bestSeen = t;
        m_sinceBest.start();
        UseSchedule1->setVisible(false);
        StallLBL->hide();
    } else if (t > 0 && !UseSchedule1->isVisible() && m_sinceBest.elapsed() >= qint64(StallSeconds) * 1000) {
        UseSchedule1->setVisible(true);
        const QString faults = m_relay->Faults();
        StallLBL->setText(QString("The best total, %1, has not improved for %2 seconds%3. No schedule the search "
                                  "can build scores below %4. \"Use this schedule\" ends the search with it; the "
                                  "search goes on otherwise.")
                              .arg(m_bestSeen)
                              .arg(StallSeconds)
                              .arg(faults.isEmpty() ? QString() : ": " + faults)
                              .arg(std::max(m_least, 0)));
        StallLBL->show();
    }
    if (cycle % 500 == 0)
        SetBottomMaximum(cycle + 500);
    if (Kind.Stage == TStage::Qualifying && t > m_leftMaximum)
        SetLeftMaximum(double(t) + 100);
    const QPointF point(cycle, t);
    m_plotted.append(point);
    m_pending.append(point);
    if (!m_flush->isActive())
        m_flush->start();
}

void TOptimiserForm::FlushChart()
{
    m_flush->stop();
    if (m_pending.isEmpty() || m_destroying)
        return;
    double highest = 0;
    QList<QPointF> drawn = Series1->points();
    drawn.reserve(drawn.size() + m_pending.size());
    for (const QPointF &p : std::as_const(m_pending)) {
        drawn.append({p.x(), Drawn(p.y())});
        highest = std::max(highest, p.y());
    }
    const QPointF last = m_pending.last();
    m_pending.clear();
    // Beyond a few thousand points the markers only thicken the line, and
    // drawing each costs time the search could use.
    if (drawn.size() > MarkerLimit)
        Series1->setPointsVisible(false);
    // One replace redraws once; appending point by point would lay out the
    // whole line again for every point.
    Series1->replace(drawn);
    Series3->setPointLabelsFormat(last.y() < 1 ? QStringLiteral("0") : QStringLiteral("@yPoint"));
    Series3->replace(QList<QPointF>{{last.x(), Drawn(last.y())}});
    // The stage windows keep the left maximum automatic.
    if (Kind.Stage != TStage::Qualifying && highest * 1.5 > m_leftMaximum)
        SetLeftMaximum(highest * 2);
}

void TOptimiserForm::ShowBestValue(std::int32_t bestTotal)
{
    if (m_destroying)
        return;
    BestValueEd->setText(QString::number(bestTotal));
}

void TOptimiserForm::FinishStarted()
{
    if (m_destroying)
        return;
    DrainProgress();
    FlushChart();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Panel3->hide();
    Panel2->setText(FoundCaption());
    Panel2->show();
    Panel2->repaint();
}

void TOptimiserForm::FinishDone(const QString &error)
{
    m_drain->stop();
    if (m_destroying) {
        Worker = nullptr;
        return;
    }
    QApplication::restoreOverrideCursor();
    DrainProgress();
    FlushChart();
    m_written = error.isEmpty();
    Panel2->setText(m_written ? DoneCaption() : error);
    Worker = nullptr;
    if (!m_written)
        ShowError(error);
    EndOfWorker();
}

void TOptimiserForm::WorkerEnded()
{
    if (!Worker || m_destroying)
        return;
    // The thread ended and its finish step never ran: nothing was written.
    m_drain->stop();
    DrainProgress();
    FlushChart();
    Worker = nullptr;
    const QString text = QStringLiteral(
        "The optimiser ended without writing a schedule. The heat table holds no new schedule.");
    Panel3->hide();
    Panel2->setText(text);
    Panel2->show();
    ShowError(text);
    EndOfWorker();
}

void TOptimiserForm::EndOfWorker()
{
    if (Kind.Stage == TStage::Qualifying)
        close();
    else if (!Timer1->isActive())
        Timer1->start();
}
