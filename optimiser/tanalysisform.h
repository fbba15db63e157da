#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTableView;
class QWidget;

// "Analysis Form": lets the operator check a stored schedule by eye. Reads
// the heat table through the data module and changes nothing.
class TAnalysisForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAnalysisForm(QWidget *parent = nullptr);

    // Shows the window modally and frees it ("Print Analysis").
    static void Execute(QWidget *parent);

    QWidget *Panel1;
    QLabel *Label1;
    QLineEdit *RacersED;
    QPushButton *DisplayBTN;
    QPushButton *HeatsBTN;
    QPushButton *CloseBTN;
    QCheckBox *RRCKB;
    QSplitter *Splitter1;
    QSplitter *Splitter2;
    QWidget *Panel2;
    QPlainTextEdit *Memo1;
    QWidget *Panel3;
    QTableView *IB_Grid1;

    void FormShow();
    void CloseBTNClick();
    void DisplayBTNClick();
    void HeatsBTNClick();

    // The race size of the last listing.
    int Racers = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void displayRacers();
    void displayHeats();
    // Copies the rows of the open HeatLineupQ into the grid.
    void showLineup();

    QStandardItemModel *m_lineup;
};
