#include "theatstimer.h"

#include "heatspage.h"
#include "messages.h"
#include "tdmo.h"
#include "tstringgrid.h"
#include "ttimerlogform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

THeatsTimer::THeatsTimer(THeatsPage *page, const QString &logFileName) : QObject(page), m_page(page)
{
    m_timer.Log()->SetFileName(logFileName);
    TimerPNL = new QWidget(page->HeatPNL);
    TimerPNL->setObjectName("TimerPNL");
    auto *row = new QHBoxLayout(TimerPNL);
    row->setContentsMargins(0, 0, 0, 0);
    TimerLBL = new QLabel(TimerPNL);
    TimerLBL->setObjectName("TimerLBL");
    TimerLBL->setMinimumWidth(300);
    row->addWidget(TimerLBL, 1);
    ForceBTN = new QPushButton("Force finish", TimerPNL);
    ForceBTN->setObjectName("ForceBTN");
    ForceBTN->setToolTip("Ask the timer for the results now, when a car stopped on the track.");
    row->addWidget(ForceBTN);
    RearmBTN = new QPushButton("Re-arm", TimerPNL);
    RearmBTN->setObjectName("RearmBTN");
    row->addWidget(RearmBTN);
    TimerLogBTN = new QPushButton("Timer Log", TimerPNL);
    TimerLogBTN->setObjectName("TimerLogBTN");
    row->addWidget(TimerLogBTN);
    // Below the place entry, above the page's stretch.
    if (auto *l = qobject_cast<QVBoxLayout *>(page->HeatPNL->layout()))
        l->insertWidget(2, TimerPNL);
    TimerPNL->setFixedWidth(page->HeatSG->width());
    TimerPNL->hide();

    connect(ForceBTN, &QPushButton::clicked, this, [this] { m_timer.Force(); });
    connect(RearmBTN, &QPushButton::clicked, this, [this] { m_timer.Rearm(); });
    connect(TimerLogBTN, &QPushButton::clicked, this, &THeatsTimer::showLog);
    connect(&m_timer, &TTimerHeat::StatusChanged, this, [this](const QString &text) {
        TimerLBL->setText(text);
        updateButtons();
    });
    connect(&m_timer, &TTimerHeat::RearmOffered, this, [this](const QString &why) {
        TimerLBL->setText(m_timer.StatusText() + " - " + why);
        RearmBTN->setEnabled(true);
    });
    connect(&m_timer, &TTimerHeat::ResultReady, this, &THeatsTimer::resultReady);
    connect(page, &THeatsPage::HeatReady, this, &THeatsTimer::heatReady);
    // Another heat on the page, or this one accepted: the timer waits for none.
    connect(page, &THeatsPage::HeatLoaded, this, [this] { m_timer.Disarm(); });
    connect(page, &THeatsPage::HeatAccepted, this, [this] { m_timer.Disarm(); });
    updateButtons();
}

THeatsTimer::~THeatsTimer()
{
    // The page's controls may be gone already; the timer stops without telling them.
    m_timer.disconnect(this);
}

void THeatsTimer::Apply(const TTimerSettings &settings)
{
    if (settings.Enabled())
        m_timer.Start(settings);
    else
        m_timer.Stop();
    TimerPNL->setVisible(settings.Enabled());
    TimerLBL->setText(m_timer.StatusText());
    updateButtons();
}

void THeatsTimer::updateButtons()
{
    ForceBTN->setEnabled(m_timer.IsArmed());
    RearmBTN->setEnabled(m_timer.IsArmed() && m_timer.CurrentState() != TTimerHeat::Running);
}

void THeatsTimer::heatReady()
{
    if (!m_timer.Settings().Enabled())
        return;
    QList<bool> present, runs;
    TcsQuery &q = DMO->HeatQ;
    q.Close();
    q.SetParam("round", m_page->ShownRound());
    q.SetParam("heat_number", m_page->ShownHeat());
    q.SetParam("racers", DMO->RacerCount);
    q.Open();
    QList<int> drivers;
    for (int k = 1; !q.Eof() && k <= 4; q.Next(), ++k)
        drivers << q.FieldInt("DRIVER_ID");
    q.Close();
    const QSet<int> absent = DMO->AbsentRacers();
    for (int k = 0; k < 4; ++k) {
        present << (k < drivers.size());
        // A dummy car does not run, nor does an absent racer: the lane is masked.
        runs << (k < drivers.size() && !DMO->IsDummyCar(drivers[k]) && !absent.contains(drivers[k]));
    }
    m_timer.Arm(m_page->ShownRound(), m_page->ShownHeat(), present, runs);
}

void THeatsTimer::resultReady(const TTimerHeatResult &r, bool autoAccept)
{
    // The operator may have moved on; the log keeps the result.
    if (r.round != m_page->ShownRound() || r.heat != m_page->ShownHeat() || m_page->ReadyBTN->isVisible()) {
        m_timer.Log()->Add(TTimerLog::Note, QString(), "result for a heat no longer shown: not applied");
        return;
    }
    for (int k = 0; k < 4; ++k) {
        if (r.place[k] > 0 && r.place[k] <= 4)
            m_page->PlaceClick(k * 4 + r.place[k] - 1);
        m_page->HeatSG->SetCell(4, k + 1,
                                r.time[k] > 0 ? QString::number(r.time[k], 'f', 3)
                                : r.marked[k] ? QStringLiteral("no time")
                                              : QString());
    }
    // Two lanes on one place (a dead heat) wait for the operator, as the warning says.
    if (!autoAccept || m_page->WarningPNL->palette().color(QPalette::Window) == Qt::red) {
        emit ResultApplied(false, r.round, r.heat);
        return;
    }
    // Accept writes the heat's places and times in one transaction of its own.
    try {
        // Refused (a lane without a place): the operator completes it.
        if (!m_page->AcceptBTNClick()) {
            emit ResultApplied(false, r.round, r.heat);
            return;
        }
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
        emit ResultApplied(false, r.round, r.heat);
        return;
    }
    emit ResultApplied(true, r.round, r.heat);
}

void THeatsTimer::showLog()
{
    TTimerLogForm form(m_timer.Log(), m_page);
    form.exec();
}
