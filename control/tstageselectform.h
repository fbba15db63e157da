#pragma once
#include "tcsquery.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDBGrid;

// What tells the three stage selection windows apart.
struct TStageKind
{
    const char *Name;           // objectName: the settings section
    const char *Caption;
    const char *CandidateFilter;  // roster table filter of the candidates
    const char *ScoreSQL;       // DriverScoreQ: params racers, DRIVER_ID
    const char *FlagColumn;     // SWEET16, ELITE8 or FINAL4
    const char *ClearSQL;
    const char *CountSQL;
    int Marked;                 // how many of the best are marked
};

// A stage selection window: in one explicit transaction on the data
// module's ImmediateTR it clears the stage flag, totals the candidates'
// places (DriverScoreQ), stores the totals in SCORE and marks the lowest.
// The operator changes the marks by hand; OK commits, any other way of
// closing rolls the visit back, so DRIVERS is left exactly as it was.
class TStageSelectForm : public QDialog
{
    Q_OBJECT
public:
    TStageSelectForm(const TStageKind &kind, QWidget *parent = nullptr);
    ~TStageSelectForm() override;

    const TStageKind Kind;

    QWidget *ToolBar1;
    QPushButton *AbortBTN;
    QPushButton *OKBTN;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *Panel1;
    QLineEdit *CountED;
    QPushButton *UpdateCountBTN;
    TDBGrid *Grid1;
    // Lists the heats of the scored rounds that still lack places.
    QLabel *IncompleteLBL;

    TcsQuery DriverScoreQ;
    TcsQuery ClearSelectionQ;
    TcsQuery CountQ;

    // Set until OK is pressed.
    bool Cancelled() const { return m_cancelled; }
    int RaceSize() const { return m_raceSize; }

    void OKBTNClick();
    void AbortBTNClick();
    void UpdateCountBTNClick();
    void Grid1MouseUp();

    // Every way of closing ends here: an uncommitted visit is rolled back and
    // the roster table shows the active racers in their usual order again.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    // The selection itself (the "Opening" steps after the transaction has
    // started); errors propagate to FormShow, which shows them.
    virtual void SelectCandidates();
    // Called after the marks are set, the table standing on the row after
    // the last marked one (or on the last row); the Sweet 16 window reads
    // its cut score there.
    virtual void AfterMarking(int currentRow);
    // After "Update Count": the Sweet 16 window builds its tie list.
    virtual void AfterOpening() {}

    void FormShow();
    bool guarded(const std::function<void()> &action);

private:
    void restoreRosterView();

    // The heats of the scored rounds not run in full, one line per round
    // ("Round 4: heats 2 and 5"); empty when all are.
    QStringList incompleteHeats();

    bool m_cancelled = true;
    bool m_opened = false;
    int m_raceSize = 0;
    // The roster table's view when the window opened, put back on closing.
    QString m_savedFilter;
    bool m_savedFiltered = false;
    QString m_savedIndex;
    bool m_savedActive = false;
};
