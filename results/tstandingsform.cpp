/*
 * Shows the standings window, which does not block the main window. Refresh reads the meet with
 * TMeetReader, keeps the computed TStandings in m_standings and rebuilds the grid from it, one row
 * per standing, shading tied rows. The cut-line delegate reads the same stored standings through
 * Shown() while painting, so the line always matches the last successful Refresh. Open reuses the
 * window held in StandingsForm, which the first form built sets and its destructor clears.
 */
#include "tstandingsform.h"

#include "messages.h"
#include "persistence.h"
#include "resultscommands.h"
#include "tdmo.h"
#include "treportsystem.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

// Open relies on this to keep a single window. Only the first form constructed is stored here.
TStandingsForm *StandingsForm = nullptr;

namespace {
const QColor TiedColor(0xFF, 0xE0, 0x8A);
const QColor CutColor(0xC0, 0x10, 0x10);

// Draws the cut line along the top of the first row below it.
class TCutLineDelegate : public QStyledItemDelegate
{
public:
    // Parented to the form, so it is deleted with it. It keeps the form to read the current
    // standings each time a cell is painted.
    TCutLineDelegate(TStandingsForm *form) : QStyledItemDelegate(form), m_form(form) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The standard cell is drawn first so that the cut line lies on top of it.
        QStyledItemDelegate::paint(painter, option, index);
        const TStandings &s = m_form->Shown();
        // In rows come first in the sorted order, so InCount is the index of the first row below
        // the line. Every cell of that row draws its part of the line along its top edge.
        if (s.CutDrawn && index.row() == s.InCount) {
            // save and restore keep the red 3-pixel pen from reaching the view's later painting.
            painter->save();
            painter->setPen(QPen(CutColor, 3));
            // The line is moved down by one pixel so that the 3-pixel pen, which is centred on the
            // line, stays inside this cell's rectangle.
            painter->drawLine(option.rect.topLeft() + QPoint(0, 1), option.rect.topRight() + QPoint(0, 1));
            painter->restore();
        }
    }

private:
    TStandingsForm *m_form;
};

// The flags leave out editable and checkable, so a cell can be selected but never changed.
QTableWidgetItem *cell(const QString &text, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

// An empty value gives an empty cell rather than "0.00".
QString decimals(const std::optional<double> &v, int places)
{
    return v ? QString::number(*v, 'f', places) : QString();
}
} // namespace

TStandingsForm::TStandingsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("StandingsForm");
    setWindowTitle("Standings");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setModal(false);
    resize(760, 560);
    // A second form constructed directly, while one is open, is not tracked here.
    if (!StandingsForm)
        StandingsForm = this;

    auto *lay = new QVBoxLayout(this);
    StatusLBL = new QLabel(this);
    StatusLBL->setObjectName("StatusLBL");
    StatusLBL->setWordWrap(true);
    QFont bold = StatusLBL->font();
    bold.setBold(true);
    StatusLBL->setFont(bold);
    lay->addWidget(StatusLBL);

    StandingsSG = new QTableWidget(0, colCount, this);
    StandingsSG->setObjectName("StandingsSG");
    StandingsSG->setHorizontalHeaderLabels(
        {"Rank", "Car ID", "Driver Name", "Heats", "Total", "Avg Place", "Best Time", "Avg Time", "Stage"});
    StandingsSG->verticalHeader()->hide();
    StandingsSG->verticalHeader()->setDefaultSectionSize(StandingsSG->fontMetrics().height() + 6);
    StandingsSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StandingsSG->setSelectionBehavior(QAbstractItemView::SelectRows);
    StandingsSG->setAlternatingRowColors(true);
    StandingsSG->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    StandingsSG->setItemDelegate(new TCutLineDelegate(this));
    lay->addWidget(StandingsSG, 1);

    auto *buttons = new QHBoxLayout;
    RefreshBTN = new QPushButton("Refresh", this);
    RefreshBTN->setObjectName("RefreshBTN");
    PrintBTN = new QPushButton("Print", this);
    PrintBTN->setObjectName("PrintBTN");
    CloseBTN = new QPushButton("Close", this);
    CloseBTN->setObjectName("CloseBTN");
    buttons->addWidget(RefreshBTN);
    buttons->addWidget(PrintBTN);
    buttons->addStretch();
    buttons->addWidget(CloseBTN);
    lay->addLayout(buttons);

    // The report system is parented to the form. The lambda's connection belongs to this form, so
    // it cannot outlive the pointer it captures.
    auto *reports = new TReportSystem(this);
    connect(RefreshBTN, &QPushButton::clicked, this, &TStandingsForm::Refresh);
    connect(PrintBTN, &QPushButton::clicked, this,
            [reports] { PrintResultsReport(TResultsReportKind::Standings, reports); });
    connect(CloseBTN, &QPushButton::clicked, this, &QWidget::close);
    // Closing deletes the form. The destructor then saves the geometry and clears StandingsForm,
    // so the next Open builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    RestoreWindow(this);
}

TStandingsForm::~TStandingsForm()
{
    SaveWindow(this);
    if (StandingsForm == this)
        StandingsForm = nullptr;
}

TStandingsForm *TStandingsForm::Open(QWidget *parent)
{
    // Refresh runs before show, so the first paint already has data.
    TStandingsForm *form = StandingsForm ? StandingsForm : new TStandingsForm(parent);
    form->Refresh();
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void TStandingsForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Stage selections, simulations and Clear Results change what is shown too.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Refresh();
}

void TStandingsForm::Refresh()
{
    // On a failure m_standings and the grid keep their previous contents, and only the status text
    // changes.
    try {
        m_standings = TStandings::Compute(TMeetReader::Read(*DMO));
    } catch (const std::exception &e) {
        StatusLBL->setText(
            QStringLiteral("The standings could not be read: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    const TStandings &s = m_standings;
    QString status;
    // The first case that holds decides the status. Example: cut drawn with 3 racers tied for 1
    // place gives "Sweet 16 cut at total 30: 3 racers are tied for the last 1 places (marked)."
    if (s.Rows.isEmpty())
        status = QStringLiteral("No active racers.");
    else if (!s.QualifyingComplete)
        status = QStringLiteral("Qualifying is still running: totals so far (lower is better).");
    else if (!s.CutDrawn)
        status = QStringLiteral("Qualifying is complete.");
    else if (s.TiedCount > 0)
        status =
            QStringLiteral("Qualifying is complete. Sweet 16 cut at total %1: %2 racers are tied for the "
                           "last %3 places (marked).")
                .arg(s.CutTotal)
                .arg(s.TiedCount)
                .arg(s.TiedPlaces);
    else
        status = QStringLiteral("Qualifying is complete. Sweet 16 cut at total %1.").arg(s.CutTotal);
    StatusLBL->setText(status);

    // The scroll position is kept across the rebuild, so a refresh on activation does not jump
    // back to the top. Updates stay off while every cell is replaced.
    const int top = StandingsSG->verticalScrollBar() ? StandingsSG->verticalScrollBar()->value() : 0;
    StandingsSG->setUpdatesEnabled(false);
    StandingsSG->setRowCount(int(s.Rows.size()));
    for (int r = 0; r < s.Rows.size(); ++r) {
        const TStandingRow &row = s.Rows.at(r);
        const bool ran = row.HeatsRun > 0;
        // Unranked rows (rank 0) show a blank rank. A shared rank gets "=", as in "2=".
        const QString rank =
            row.Rank > 0 ? QString::number(row.Rank) + (row.SharedRank ? "=" : "") : QString();
        StandingsSG->setItem(r, colRank, cell(rank, true));
        StandingsSG->setItem(r, colCarId, cell(row.CarId, true));
        StandingsSG->setItem(r, colName, cell(row.Name));
        StandingsSG->setItem(r, colHeats, cell(QString::number(row.HeatsRun), true));
        // A racer with no heats shows 0 heats but a blank total, since the total 0 is not a real
        // sum.
        StandingsSG->setItem(r, colTotal, cell(ran ? QString::number(row.Total) : QString(), true));
        StandingsSG->setItem(r, colAverage, cell(decimals(row.AveragePlace, 2), true));
        StandingsSG->setItem(r, colBestTime, cell(decimals(row.BestTime, 3), true));
        StandingsSG->setItem(r, colAverageTime, cell(decimals(row.AverageTime, 3), true));
        StandingsSG->setItem(r, colStage, cell(row.Stage));
        // The shade and tooltip are set on each item, so each cell of the row is shaded. The fresh
        // items of the next refresh start unshaded.
        if (row.Cut == TCutMark::Tied)
            for (int c = 0; c < colCount; ++c) {
                StandingsSG->item(r, c)->setBackground(TiedColor);
                StandingsSG->item(r, c)->setToolTip(QStringLiteral("Tied at the Sweet 16 cut"));
            }
    }
    // The time columns are hidden when the database keeps no lane times.
    StandingsSG->setColumnHidden(colBestTime, !s.HasTimes);
    StandingsSG->setColumnHidden(colAverageTime, !s.HasTimes);
    StandingsSG->resizeColumnsToContents();
    StandingsSG->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    StandingsSG->verticalScrollBar()->setValue(top);
    StandingsSG->setUpdatesEnabled(true);
}
