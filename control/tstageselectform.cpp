/*
 * Runs one stage selection visit for the roster table. The constructor lays out a toolbar, a
 * single page with a count strip, a warning label and the roster grid, and sets up three queries
 * on the main connection from the TStageKind SQL. The first show records the table's filter and
 * index, starts ImmediateTR and calls SelectCandidates. That warns about unfinished heats, clears
 * the stage flag, stores each candidate's total in SCORE, marks the first Kind.Marked rows in
 * DRIVERS_SCORE order and updates the count. Grid edits post and recount. OK commits, while done
 * rolls back any open transaction and puts back the saved view; the destructor does the same for a
 * window that was never closed.
 */
#include "tstageselectform.h"

#include "messages.h"
#include "persistence.h"
#include "tdbgrid.h"
#include "tdmo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

TStageSelectForm::TStageSelectForm(const TStageKind &kind, QWidget *parent) : QDialog(parent), Kind(kind)
{
    setObjectName(QLatin1String(kind.Name));
    setWindowTitle(QLatin1String(kind.Caption));
    resize(560, 560);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    auto *tools = new QHBoxLayout(ToolBar1);
    tools->setContentsMargins(4, 4, 4, 4);
    AbortBTN = new QPushButton("Abort", ToolBar1);
    AbortBTN->setObjectName("AbortBTN");
    AbortBTN->setAutoDefault(false);
    OKBTN = new QPushButton("OK", ToolBar1);
    OKBTN->setObjectName("OKBTN");
    OKBTN->setDefault(true);
    tools->addWidget(AbortBTN);
    tools->addWidget(OKBTN);
    tools->addStretch(1);
    lay->addWidget(ToolBar1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // A single page, so the tabs are hidden.
    PageControl1->tabBar()->hide();
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, "Select Drivers");
    lay->addWidget(PageControl1, 1);

    auto *page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(TabSheet1);
    Panel1->setObjectName("Panel1");
    auto *strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(4, 4, 4, 4);
    auto *countLabel = new QLabel("Count", Panel1);
    CountED = new QLineEdit(Panel1);
    CountED->setObjectName("CountED");
    CountED->setReadOnly(true);
    CountED->setMaximumWidth(60);
    UpdateCountBTN = new QPushButton("Update Count", Panel1);
    UpdateCountBTN->setObjectName("UpdateCountBTN");
    UpdateCountBTN->setAutoDefault(false);
    // Hidden: the count is refreshed after every mouse or key release on the grid.
    UpdateCountBTN->hide();
    strip->addWidget(countLabel);
    strip->addWidget(CountED);
    strip->addWidget(UpdateCountBTN);
    strip->addStretch(1);
    page->addWidget(Panel1);
    IncompleteLBL = new QLabel(TabSheet1);
    IncompleteLBL->setObjectName("IncompleteLBL");
    IncompleteLBL->setWordWrap(true);
    IncompleteLBL->setStyleSheet("QLabel { color: #B00000; padding: 4px; }");
    IncompleteLBL->hide();
    page->addWidget(IncompleteLBL);

    Grid1 = new TDBGrid(TabSheet1);
    Grid1->setObjectName("Grid1");
    Grid1->SetKeyField("DID");
    // Marked so the column widths the operator sets come back at the next stage.
    SetControlTag(Grid1);
    page->addWidget(Grid1, 1);

    const QString flag = QLatin1String(kind.FlagColumn);
    // Without a data module the queries get an empty connection name and the grid gets no source
    // or columns.
    const QString main = DMO ? DMO->MainDB.connectionName() : QString();
    DriverScoreQ.Setup(main, QLatin1String(kind.ScoreSQL));
    ClearSelectionQ.Setup(main, QLatin1String(kind.ClearSQL));
    CountQ.Setup(main, QLatin1String(kind.CountSQL));

    connect(OKBTN, &QPushButton::clicked, this, [this] { OKBTNClick(); });
    connect(AbortBTN, &QPushButton::clicked, this, [this] { AbortBTNClick(); });
    connect(UpdateCountBTN, &QPushButton::clicked, this, [this] { guarded([this] { UpdateCountBTNClick(); }); });
    connect(Grid1, &TDBGrid::MouseUp, this, [this] { Grid1MouseUp(); });
    connect(Grid1, &TDBGrid::KeyUp, this, [this] { Grid1MouseUp(); });

    if (DMO) {
        Grid1->SetDataSource(DMO->DriverTBL);
        TDBColumn score{"SCORE", "SCORE", 6, true};
        score.alignment = Qt::AlignRight | Qt::AlignVCenter;
        // The stage flag column, named by the kind, is shown as a flag.
        TDBColumn check{flag, flag, 8};
        check.flag = true;
        TDBColumn id{"DRIVER_ID", "Driver ID", 8};
        id.alignment = Qt::AlignRight | Qt::AlignVCenter;
        Grid1->SetColumns({{"CAR_ID", "Car ID", 10}, {"NAME_LAST", "Last", 21}, {"NAME_FIRST", "First", 21},
                           score, check, id});
    }
}

TStageSelectForm::~TStageSelectForm()
{
    // Freed while still open (never closed): the visit must not stay open
    // on the data module's connection, where it would hold every later write.
    if (m_opened && DMO) {
        try {
            if (DMO->ImmediateTR.InTransaction())
                DMO->ImmediateTR.Rollback();
            restoreRosterView();
        } catch (const std::exception &) {
            // going away anyway
        }
    }
    // Saved here, while the controls still exist.
    SaveWindow(this);
}

// Only std::exception is caught; the error is shown and false tells callers such as OKBTNClick not
// to go on.
bool TStageSelectForm::guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

void TStageSelectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // done clears m_opened, so the same dialog shown again starts a fresh visit.
    if (!m_opened)
        FormShow();
}

void TStageSelectForm::FormShow()
{
    m_opened = true;
    RestoreWindow(this);
    // Wide enough for every column, whatever size was saved.
    const int needed = Grid1->horizontalHeader()->length() + Grid1->verticalHeader()->width() +
                       Grid1->verticalScrollBar()->sizeHint().width() + 2 * Grid1->frameWidth() + 8;
    if (width() < needed)
        resize(needed, height());
    // Stays true until a commit succeeds in OKBTNClick.
    m_cancelled = true;
    TcsTable *t = DMO->DriverTBL;
    m_savedActive = t->Active();
    m_savedFilter = t->FilterText();
    m_savedFiltered = t->Filtered();
    m_savedIndex = t->IndexName();
    // Any transaction left open is rolled back first, so the new one holds only this visit's
    // changes. A failure is shown and the dialog stays open with nothing marked.
    guarded([this] {
        if (DMO->ImmediateTR.InTransaction())
            DMO->ImmediateTR.Rollback();
        DMO->ImmediateTR.StartTransaction();
        SelectCandidates();
    });
}

QStringList TStageSelectForm::incompleteHeats()
{
    const QString flag = QLatin1String(Kind.FlagColumn);
    // Round indexes start at 0. Sweet 16 checks rounds 0 to 3 (Round 1 to 4), Elite 8 checks round
    // 4 (Sweet 16), and any other flag checks round 5 (Elite 8).
    const int first = flag == "SWEET16" ? 0 : flag == "ELITE8" ? 4 : 5;
    const int last = flag == "SWEET16" ? 3 : first;
    static const char *const rounds[] = {"Round 1", "Round 2", "Round 3", "Round 4", "Sweet 16", "Elite 8"};
    QStringList lines;
    QList<int> heats;
    int round = -1;
    // Example: heats 1 and 4 give "Round 4: heats 2 and 5", a single heat 2 gives "heat 3", and
    // heats 0, 1 and 2 give "heats 1, 2 and 3".
    const auto flush = [&] {
        if (heats.isEmpty())
            return;
        QStringList numbers;
        for (int h : heats)
            numbers << QString::number(h + 1);
        const QString lastNumber = numbers.takeLast();
        lines << QString("%1: %2 %3")
                     .arg(QLatin1String(rounds[round]), heats.size() == 1 ? "heat" : "heats",
                          numbers.isEmpty() ? lastNumber : numbers.join(", ") + " and " + lastNumber);
        heats.clear();
    };
    for (const TDMO::THeatProgress &h : DMO->HeatProgress(m_raceSize)) {
        // Fully placed heats are skipped. Only runs of entries from the same round share a line,
        // so a round that comes back later starts a new line.
        if (h.Round < first || h.Round > last || h.Placed >= h.Lanes)
            continue;
        if (h.Round != round)
            flush();
        round = h.Round;
        heats << h.Heat;
    }
    flush();
    return lines;
}

void TStageSelectForm::SelectCandidates()
{
    TcsTable *t = DMO->DriverTBL;
    m_raceSize = DMO->RacerCount;
    // Totals over heats not run in full rank racers on part of their races:
    // the operator is told, and nobody is marked unless they go on.
    const QStringList missing = incompleteHeats();
    IncompleteLBL->setVisible(!missing.isEmpty());
    if (!missing.isEmpty()) {
        const QString list = "These heats still lack places:\n" + missing.join('\n');
        IncompleteLBL->setText(list + "\nTheir racers' totals are incomplete.");
        // On No, the method returns before anything is cleared; the queued reject reaches done,
        // which rolls back the empty transaction.
        if (ConfirmYesNo(list + "\n\nRank the racers on the totals so far anyway?") == QMessageBox::No) {
            // Closed once shown: a modal loop must have started before it can end.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
    }
    // Clears earlier marks of this stage first, so only this visit's marks remain.
    ClearSelectionQ.ExecSQL();
    if (!t->Active())
        t->Open();
    t->SetFilterText(QLatin1String(Kind.CandidateFilter));
    t->SetFiltered(true);
    t->SetIndexName(QString());

    const int rows = t->RecordCount();
    for (int row = 0; row < rows; ++row) {
        // The query is closed and given new parameters for each row.
        DriverScoreQ.Close();
        DriverScoreQ.SetParam("racers", m_raceSize);
        DriverScoreQ.SetParam("DRIVER_ID", t->FieldValue(row, "DRIVER_ID"));
        DriverScoreQ.Open();
        // A candidate without finishes totals NULL: stored as 0.
        const QVariant sum = DriverScoreQ.FieldByName("SCORE");
        DriverScoreQ.Close();
        t->SetFieldValue(row, "SCORE", sum.isNull() ? 0 : sum.toInt());
    }
    t->Post();

    t->SetIndexName("DRIVERS_SCORE");
    // Example: Marked 16 with 12 candidates marks all 12.
    const int marked = qMin(Kind.Marked, t->RecordCount());
    for (int row = 0; row < marked; ++row)
        t->SetFieldValue(row, QLatin1String(Kind.FlagColumn), QStringLiteral("T"));
    t->Post();

    // Where a walk that marks row after row stops: on the best candidate left
    // unmarked, or on the last one when all were marked.
    const int n = t->RecordCount();
    // Example: Marked 16 gives 16 with 40 rows, 11 with 12 rows, and -1 with no rows.
    AfterMarking(n == 0 ? -1 : qMin(Kind.Marked, n - 1));

    Grid1->SetCurrentRow(0);
    // The count is filled before AfterOpening runs, so a subclass sees it.
    UpdateCountBTNClick();
    AfterOpening();
}

void TStageSelectForm::AfterMarking(int) {}

void TStageSelectForm::UpdateCountBTNClick()
{
    CountQ.Close();
    CountQ.Open();
    // The count query yields one value, read from csValue.
    CountED->setText(QString::number(CountQ.FieldInt("csValue")));
    CountQ.Close();
}

void TStageSelectForm::Grid1MouseUp()
{
    guarded([this] {
        TcsTable *t = DMO->DriverTBL;
        // A grid edit is posted before recounting, so the count includes it.
        if (t->isDirty())
            t->Post();
        UpdateCountBTNClick();
    });
}

void TStageSelectForm::OKBTNClick()
{
    const bool committed = guarded([this] {
        TcsTable *t = DMO->DriverTBL;
        if (t->isDirty())
            t->Post();
        // If the commit fails, the error is shown and the dialog stays open and cancelled; closing
        // it later rolls the visit back.
        DMO->ImmediateTR.Commit();
    });
    if (!committed)
        return;
    m_cancelled = false;
    accept();
}

void TStageSelectForm::AbortBTNClick()
{
    reject();
}

void TStageSelectForm::done(int result)
{
    // After a successful OK the transaction is already committed, so only the view is put back.
    // The two steps are guarded apart, so the view is restored even if the rollback fails.
    // Clearing m_opened keeps the destructor from repeating this.
    if (m_opened && DMO) {
        // Undoes the clearing, the totals and every mark of this visit.
        guarded([] {
            if (DMO->ImmediateTR.InTransaction())
                DMO->ImmediateTR.Rollback();
        });
        guarded([this] { restoreRosterView(); });
        m_opened = false;
    }
    QDialog::done(result);
}

void TStageSelectForm::restoreRosterView()
{
    // The main window's roster grid shares this table: it shows the active
    // racers in its own order again, not the candidates by score.
    TcsTable *t = DMO->DriverTBL;
    // A closed table is reopened so the saved filter and index can be applied.
    if (!t->Active())
        t->Open();
    t->SetFilterText(m_savedFilter);
    t->SetFiltered(m_savedFiltered);
    t->SetIndexName(m_savedIndex);
}
