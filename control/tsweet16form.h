#pragma once
#include "tintegerlist.h"
#include "tstageselectform.h"

class TReportSystem;
class TStringGrid;

// "Sweet 16": the 16 best qualifiers by the total of rounds 0 to 3, with the
// cut score and a printable tie list (in random order, usable as a draw).
class TSweet16Form : public TStageSelectForm
{
    Q_OBJECT
public:
    explicit TSweet16Form(QWidget *parent = nullptr);
    ~TSweet16Form() override;

    QPushButton *PrintTieListBTN;
    QPushButton *FormatBTN;
    QLineEdit *Edit1;
    // The cut in words: its score, the places open at it and who is tied there.
    QLabel *CutLBL;
    QWidget *TieListPNL;
    TStringGrid *TieListSG;
    TcsQuery TieListQ;
    // Where "Print Tie List" sends its output.
    TReportSystem *ReportSystem;

    int CutScore() const { return m_cutScore; }
    // The tied driver indexes in the order printed.
    const TintegerList &TieList() const { return m_tieList; }
    // Printed under the tie list's title: how many of the tied racers go through.
    QString TieListNote() const { return m_tieListNote; }

    void PrintTieListBTNClick();
    void FormatBTNClick();

protected:
    void AfterMarking(int currentRow) override;
    void AfterOpening() override;

private:
    void buildTieList();
    void explainCut();

    int m_cutScore = 0;
    QString m_tieListNote;
    TintegerList m_tieList;
};

extern TSweet16Form *Sweet16Form;
