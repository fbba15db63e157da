#pragma once
#include "tstandings.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// "Standings": the active racers by their qualifying totals so far, ties
// shown as ties, the Sweet 16 cut drawn once every qualifying heat is run.
// Opened without blocking the main window and kept current: the main window
// calls Refresh after every Accept, and it reads afresh whenever it becomes
// the active window. It only reads the race database.
class TStandingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TStandingsForm(QWidget *parent = nullptr);
    ~TStandingsForm() override;

    // Shows the one standings window, creating it when needed.
    static TStandingsForm *Open(QWidget *parent);

    QLabel *StatusLBL;
    QTableWidget *StandingsSG;
    QPushButton *RefreshBTN;
    QPushButton *PrintBTN;
    QPushButton *CloseBTN;

    // Reads the meet and shows it; a failure is shown in the window, not in a box.
    void Refresh();
    const TStandings &Shown() const { return m_standings; }

    // Column positions of the grid.
    enum
    {
        colRank,
        colCarId,
        colName,
        colHeats,
        colTotal,
        colAverage,
        colBestTime,
        colAverageTime,
        colStage,
        colCount
    };

protected:
    void changeEvent(QEvent *event) override;

private:
    TStandings m_standings;
};

// The standings window while it is open (null otherwise).
extern TStandingsForm *StandingsForm;
