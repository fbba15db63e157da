/*
 * Adds a cut-score box, a cut explanation and a hidden, printable tie list to the stage-selection
 * form set up by kSweet16. AfterMarking stores the SCORE of the row the base form marks as the cut
 * in m_cutScore. AfterOpening reads that value twice: once to build the shuffled list of drivers
 * whose score equals it, and once to write the explanation. The tie-list grid and m_tieListNote
 * are only used when the print button sends them to ReportSystem.
 */
#include "tsweet16form.h"

#include "taworkfrm.h"
#include "tcsprintstringgrid.h"
#include "tdmo.h"
#include "treportsystem.h"
#include "tstringgrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Only the first form constructed claims this global, and the destructor clears it only while it
// still points at that instance.
TSweet16Form *Sweet16Form = nullptr;

namespace {
// Query texts and column names the base form uses to score, mark and count drivers for this stage.
// The score sums FINISH over rounds below 4, so a lower total is a better one, as explainCut
// states.
const TStageKind kSweet16{
    "Sweet16Form",
    "Sweet 16",
    "(IS_ACTIVE = 'T') and (DUMMY_CAR = 'F')",
    "Select sum(HEATS.FINISH) as SCORE FROM HEATS Where HEATS.RACERS = :racers and HEATS.DRIVER_ID = "
    ":DRIVER_ID and HEATS.ROUND < 4",
    "SWEET16",
    "UPDATE DRIVERS SET SWEET16 = 'F'",
    "SELECT Count(SWEET16) as csValue FROM DRIVERS Where SWEET16 = 'T' and IS_Active = 'T'",
    16,
};
}

TSweet16Form::TSweet16Form(QWidget *parent) : TStageSelectForm(kSweet16, parent)
{
    if (!Sweet16Form)
        Sweet16Form = this;
    // The static casts assume the base form gave Panel1 a QHBoxLayout and TabSheet1 a QVBoxLayout.
    // Inserting at count() - 1 each time keeps the three widgets in the order added, ahead of the
    // last item.
    auto *strip = static_cast<QHBoxLayout *>(Panel1->layout());
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setMaximumWidth(60);
    Edit1->setToolTip("Cut score");
    PrintTieListBTN = new QPushButton("Print Tie List", Panel1);
    PrintTieListBTN->setObjectName("PrintTieListBTN");
    PrintTieListBTN->setAutoDefault(false);
    FormatBTN = new QPushButton("Format", Panel1);
    FormatBTN->setObjectName("FormatBTN");
    FormatBTN->setAutoDefault(false);
    // After the count box, before the stretch.
    strip->insertWidget(strip->count() - 1, Edit1);
    strip->insertWidget(strip->count() - 1, PrintTieListBTN);
    strip->insertWidget(strip->count() - 1, FormatBTN);

    CutLBL = new QLabel(TabSheet1);
    CutLBL->setObjectName("CutLBL");
    CutLBL->setWordWrap(true);
    CutLBL->setStyleSheet("QLabel { padding: 4px; }");
    static_cast<QVBoxLayout *>(TabSheet1->layout())->insertWidget(2, CutLBL);

    // Only printed, never shown.
    TieListPNL = new QWidget(TabSheet1);
    TieListPNL->setObjectName("TieListPNL");
    TieListPNL->hide();
    auto *tieLay = new QVBoxLayout(TieListPNL);
    // Two columns, car and name. Row 0 becomes the header that buildTieList writes.
    TieListSG = new TStringGrid(TieListPNL);
    TieListSG->setObjectName("TieListSG");
    TieListSG->SetColCount(2);
    TieListSG->SetRowCount(1);
    tieLay->addWidget(TieListSG);

    ReportSystem = new TReportSystem(this);
    TieListQ.Setup(DMO ? DMO->MainDB.connectionName() : QString(),
                   "Select DRIVER_ID FROM DRIVERS Where SCORE = :score");

    connect(PrintTieListBTN, &QPushButton::clicked, this, [this] { PrintTieListBTNClick(); });
    connect(FormatBTN, &QPushButton::clicked, this, [this] { FormatBTNClick(); });
}

TSweet16Form::~TSweet16Form()
{
    if (Sweet16Form == this)
        Sweet16Form = nullptr;
}

void TSweet16Form::AfterMarking(int currentRow)
{
    // A negative row means nothing is marked, so the cut becomes 0. Otherwise it is that row's
    // SCORE; for example, a marked row with SCORE 42 gives a cut of 42.
    m_cutScore = currentRow < 0 ? 0 : DMO->DriverTBL->FieldValue(currentRow, "SCORE").toInt();
    Edit1->setText(QString::number(m_cutScore));
}

void TSweet16Form::AfterOpening()
{
    // Without aWorkFrm the profile switch is skipped, but the tie list and explanation are still
    // built.
    if (aWorkFrm)
        aWorkFrm->SwitchProfile("TieList");
    buildTieList();
    explainCut();
}

// When the field has no more drivers than Kind.Marked, everyone advances and no tie is counted.
// Otherwise each row is compared to the cut: a lower score counts as better, and an equal score
// adds the trimmed full name to the tied list.
void TSweet16Form::explainCut()
{
    TcsTable *t = DMO->DriverTBL;
    const int n = t->RecordCount();
    if (n <= Kind.Marked) {
        m_tieListNote = QString("All %1 racers go through: there is no cut.").arg(n);
        CutLBL->setText(m_tieListNote);
        return;
    }
    int better = 0;
    QStringList tied;
    for (int row = 0; row < n; ++row) {
        const int score = t->FieldValue(row, "SCORE").toInt();
        if (score < m_cutScore)
            ++better;
        else if (score == m_cutScore)
            tied << (t->FieldValue(row, "NAME_FIRST").toString().trimmed() + ' ' +
                     t->FieldValue(row, "NAME_LAST").toString().trimmed())
                        .trimmed();
    }
    // Places open at the tie are Marked minus those strictly better, floored at 0. Example: Marked
    // 16 with 13 better and 5 tied at 40 gives "3 of the 5 racers tied at 40 go through."
    const int open = qMax(0, Kind.Marked - better);
    m_tieListNote = QString("%1 of the %2 racers tied at %3 %4 through.")
                        .arg(open)
                        .arg(tied.size())
                        .arg(m_cutScore)
                        .arg(open == 1 ? "goes" : "go");
    // %1 and %3 each appear twice. Each arg call fills every occurrence of the lowest remaining
    // marker, so the chain supplies them in order.
    CutLBL->setText(QString("Cut score %1 (lower totals are better): %2 racers total less and go through. "
                            "%3 %4 open for the %5 racers tied at %1: %6. Only %3 of the %5 go through; "
                            "the printed tie list, in random order, can serve as the draw.")
                        .arg(m_cutScore)
                        .arg(better)
                        .arg(open)
                        .arg(open == 1 ? "place is" : "places are")
                        .arg(tied.size())
                        .arg(tied.join(", ")));
}

// Rebuilds the list from scratch on each call: it collects every DRIVER_ID whose SCORE equals the
// cut, shuffles them, then looks each one up to fill a car and name row below the header.
void TSweet16Form::buildTieList()
{
    m_tieList.Clear();
    TieListQ.Close();
    TieListQ.SetParam("score", m_cutScore);
    TieListQ.Open();
    for (; !TieListQ.Eof(); TieListQ.Next())
        m_tieList.Add(TieListQ.FieldInt("DRIVER_ID"));
    TieListQ.Close();
    // The shuffle gives the random order that lets the printed list serve as a draw.
    m_tieList.Shuffle();

    TieListSG->SetFixedRows(0);
    TieListSG->SetRowCount(1);
    // SetCell takes the column first, then the row.
    TieListSG->SetCell(0, 0, "Car ID");
    TieListSG->SetCell(1, 0, "Name");
    for (int i = 0; i < m_tieList.Count(); ++i) {
        // DriverQ is closed before each SetParam so the new DriverID takes effect on Open. A
        // driver the lookup does not find still gets a row, with empty cells.
        DMO->DriverQ.Close();
        DMO->DriverQ.SetParam("DriverID", m_tieList.Get(i));
        DMO->DriverQ.Open();
        QString car, name;
        if (!DMO->DriverQ.IsEmpty()) {
            car = DMO->DriverQ.FieldText("CAR_ID").trimmed();
            name = (DMO->DriverQ.FieldText("NAME_FIRST") + " " + DMO->DriverQ.FieldText("NAME_LAST")).trimmed();
        }
        DMO->DriverQ.Close();
        const int row = TieListSG->RowCount();
        TieListSG->SetRowCount(row + 1);
        TieListSG->SetCell(0, row, car);
        TieListSG->SetCell(1, row, name);
    }
    // The header row is fixed only when at least one tied driver was added.
    if (TieListSG->RowCount() > 1)
        TieListSG->SetFixedRows(1);
}

void TSweet16Form::PrintTieListBTNClick()
{
    // Prints whatever the last AfterOpening built. Before that, the grid holds a single row with
    // no header text.
    PrintTieList(TieListSG, ReportSystem, m_tieListNote);
}

void TSweet16Form::FormatBTNClick()
{
    ShowReportFormat();
}
