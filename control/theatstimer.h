#pragma once
#include "ttimerheat.h"

#include <QObject>

class QLabel;
class QPushButton;
class THeatsPage;

// Wires a finish timer into the heats page: arms it on "Ready", enters its
// places through the page's own place entry (so the double-place warning and
// Accept work as for clicks), fills the "Time" column, accepts at once when
// the operator chose so, and shows the timer's state in a status line.
class THeatsTimer : public QObject
{
    Q_OBJECT
public:
    THeatsTimer(THeatsPage *page, const QString &logFileName);
    ~THeatsTimer() override;

    void Apply(const TTimerSettings &settings);
    TTimerHeat *Timer() { return &m_timer; }

    // Controls, named as the settings and tests know them.
    QWidget *TimerPNL;
    QLabel *TimerLBL;
    QPushButton *ForceBTN;
    QPushButton *RearmBTN;
    QPushButton *TimerLogBTN;

signals:
    // A timer result is on the page (and accepted, when automatic).
    // round and heat are the result's, also after Accept has moved on.
    void ResultApplied(bool accepted, int round, int heat);

private:
    void heatReady();
    void resultReady(const TTimerHeatResult &result, bool autoAccept);
    void showLog();
    void updateButtons();

    THeatsPage *m_page;
    TTimerHeat m_timer;
};
