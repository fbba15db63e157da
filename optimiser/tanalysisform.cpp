/*
 * A modal dialog that lists a stored schedule from the data module's heat queries in a fixed-pitch
 * text pane and a grid. Display Racers walks every racer through rounds 0..7 and prints each heat
 * and lane, the opponents met, and the same opponents sorted with repeats starred. Display Heats
 * prints each round's heats for the race size typed in the box. It then reopens round 0 so that
 * showLineup can copy its rows into the grid. Both listings run through Guarded.
 */
#include "tanalysisform.h"

#include "messages.h"
#include "tdmo.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <vector>

namespace {

const QString Separator = QStringLiteral("............");

// Database errors end the listing in the standard error box; the window stays usable.
template <typename F> void Guarded(F &&f)
{
    // Only std::exception and its subclasses are caught; anything else passes on to the caller.
    try {
        f();
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

QWidget *NamedPanel(const char *name, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}

} // namespace

TAnalysisForm::TAnalysisForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("AnalysisForm");
    setWindowTitle("Analysis Form");
    resize(889, 576);

    Panel1 = NamedPanel("Panel1", this);
    Label1 = new QLabel("Racers:", Panel1);
    Label1->setObjectName("Label1");
    RacersED = new QLineEdit("20", Panel1);
    RacersED->setObjectName("RacersED");
    RacersED->setMaximumWidth(60);
    DisplayBTN = new QPushButton("Display Racers", Panel1);
    DisplayBTN->setObjectName("DisplayBTN");
    HeatsBTN = new QPushButton("Display Heats", Panel1);
    HeatsBTN->setObjectName("HeatsBTN");
    CloseBTN = new QPushButton("Close", Panel1);
    CloseBTN->setObjectName("CloseBTN");
    RRCKB = new QCheckBox("Run Rounds Only", Panel1);
    RRCKB->setObjectName("RRCKB");
    // With auto-default off, none of these becomes the default button that Enter in the racer box
    // would press.
    for (QPushButton *b : {DisplayBTN, HeatsBTN, CloseBTN})
        b->setAutoDefault(false);
    auto *bar = new QHBoxLayout(Panel1);
    bar->addWidget(Label1);
    bar->addWidget(RacersED);
    bar->addWidget(DisplayBTN);
    bar->addWidget(HeatsBTN);
    bar->addWidget(RRCKB);
    bar->addStretch(1);
    bar->addWidget(CloseBTN);

    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setObjectName("Splitter2");
    Panel2 = NamedPanel("Panel2", Splitter2);
    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed("Courier New");
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    fixed.setPixelSize(13);
    Memo1->setFont(fixed);
    auto *memoBox = new QVBoxLayout(Panel2);
    memoBox->setContentsMargins(0, 0, 0, 0);
    memoBox->addWidget(Memo1);

    Panel3 = NamedPanel("Panel3", Splitter2);
    IB_Grid1 = new QTableView(Panel3);
    IB_Grid1->setObjectName("IB_Grid1");
    IB_Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    IB_Grid1->verticalHeader()->setDefaultSectionSize(20);
    m_lineup = new QStandardItemModel(this);
    IB_Grid1->setModel(m_lineup);
    auto *gridBox = new QVBoxLayout(Panel3);
    gridBox->setContentsMargins(0, 0, 0, 0);
    gridBox->addWidget(IB_Grid1);
    Splitter2->addWidget(Panel2);
    Splitter2->addWidget(Panel3);
    Splitter2->setStretchFactor(1, 1);
    // Splits the 889-pixel starting width: 497 for the text pane, the remaining 392 for the grid.
    Splitter2->setSizes({497, 889 - 497});

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName("Splitter1");
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Splitter2);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setChildrenCollapsible(false);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Splitter1);

    connect(CloseBTN, &QPushButton::clicked, this, &TAnalysisForm::CloseBTNClick);
    connect(DisplayBTN, &QPushButton::clicked, this, &TAnalysisForm::DisplayBTNClick);
    connect(HeatsBTN, &QPushButton::clicked, this, &TAnalysisForm::HeatsBTNClick);
}

void TAnalysisForm::Execute(QWidget *parent)
{
    // The form lives on the stack, so it is destroyed as soon as exec returns.
    TAnalysisForm form(parent);
    form.exec();
}

void TAnalysisForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only
    // the show from exec refills the racer box, so a typed size survives a restore.
    if (!event->spontaneous())
        FormShow();
}

void TAnalysisForm::FormShow()
{
    // Shows 0 when no data module exists.
    RacersED->setText(QString::number(DMO ? DMO->RacerCount : 0));
}

void TAnalysisForm::CloseBTNClick()
{
    close();
}

void TAnalysisForm::DisplayBTNClick()
{
    Guarded([this] { displayRacers(); });
}

void TAnalysisForm::HeatsBTNClick()
{
    Guarded([this] { displayHeats(); });
}

void TAnalysisForm::displayRacers()
{
    Memo1->clear();
    Memo1->appendPlainText(Separator);
    // This listing takes the data module's race size, not the number typed in the racer box.
    const int n = DMO->RacerCount;
    Racers = n;
    // "Run Rounds Only" lists the rounds run by now, not by an earlier listing.
    if (RRCKB->isChecked())
        DMO->ResetRoundStatus();
    std::vector<int> opponents;
    for (int i = 0; i < n; ++i) {
        opponents.clear();
        bool duplicate = false;
        for (int j = 0; j <= 7; ++j) {
            // With Run Rounds Only, a qualifying round (0..3) is listed only when its status is 1;
            // rounds 4..7 are always tried.
            if (RRCKB->isChecked() && j <= 3 && DMO->RoundStatus(j) != 1)
                continue;
            TcsQuery &lane = DMO->HeatLaneQ;
            lane.Close();
            lane.SetParam("racers", n);
            lane.SetParam("round", j);
            lane.SetParam("driver_id", i);
            lane.Open();
            // A round with no row for this racer is skipped without any output.
            if (lane.IsEmpty()) {
                lane.Close();
                continue;
            }
            const int heat = lane.FieldInt("HEAT_NUMBER");
            const int laneNumber = lane.FieldInt("LANE_NUMBER");
            lane.Close();
            Memo1->appendPlainText(
                QString::asprintf("Driver %d Round - %d Heat %d Lane %d", i, j, heat, laneNumber));
            TcsQuery &heatRows = DMO->OponentsQ;
            heatRows.Close();
            heatRows.SetParam("racers", n);
            heatRows.SetParam("round", j);
            heatRows.SetParam("heat_number", heat);
            heatRows.Open();
            // Every driver of the heat except the racer is an opponent, so the opponents from all
            // listed rounds collect in one list.
            for (; !heatRows.Eof(); heatRows.Next()) {
                const int other = heatRows.FieldInt("DRIVER_ID");
                if (other != i)
                    opponents.push_back(other);
            }
            heatRows.Close();
        }

        QString text;
        for (int o : opponents)
            text += QString::asprintf("%2d ", o);
        // Drops the trailing space; an empty list leaves the text empty.
        text.chop(1);
        Memo1->appendPlainText("Opponents - " + text);

        // Neighbour exchanges until a pass changes nothing.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (std::size_t k = 1; k < opponents.size(); ++k) {
                if (opponents[k - 1] > opponents[k]) {
                    std::swap(opponents[k - 1], opponents[k]);
                    swapped = true;
                }
            }
        }
        text.clear();
        for (std::size_t k = 0; k < opponents.size(); ++k) {
            // Sorting puts repeats side by side, so comparing neighbours finds them: opponents 7,
            // 3, 7 print as " 3  7  7*".
            const bool repeat = k > 0 && opponents[k] == opponents[k - 1];
            text += QString::asprintf("%2d", opponents[k]) + (repeat ? "*" : " ");
            duplicate = duplicate || repeat;
        }
        Memo1->appendPlainText("Sorted    - " + text);
        if (duplicate)
            Memo1->appendPlainText("Duplicate Found");
        Memo1->appendPlainText(Separator);
    }
}

void TAnalysisForm::displayHeats()
{
    Memo1->clear();
    bool ok = false;
    const QString typed = RacersED->text();
    // The text is trimmed before parsing, so surrounding spaces are accepted; the error quotes it
    // as typed.
    const int r = typed.trimmed().toInt(&ok);
    if (!ok) {
        ShowError(QString("'%1' is not a valid integer value").arg(typed));
        return;
    }
    Racers = r;
    TcsQuery &q = DMO->HeatLineupQ;
    for (int i = 0; i <= 7; ++i) {
        q.Close();
        q.SetParam("racers", r);
        q.SetParam("round", i);
        q.Open();
        // The first row's heat starts the line, so no empty line is printed before it; an empty
        // round keeps 0.
        int h = q.IsEmpty() ? 0 : q.FieldInt("HEAT_NUMBER");
        QString text;
        for (; !q.Eof(); q.Next()) {
            const int heat = q.FieldInt("HEAT_NUMBER");
            // Rows of one heat must arrive together: each change of heat number flushes the line
            // built so far under the previous heat.
            if (heat != h) {
                // Removes the trailing ", ".
                text.chop(2);
                Memo1->appendPlainText(QString::asprintf("Round %d Heat - %d Drivers ", i, h) + text);
                text.clear();
                h = heat;
            }
            text += QString::asprintf("%2d, ", q.FieldInt("DRIVER_ID"));
        }
        text.chop(2);
        // Flushes the last heat; an empty round prints as heat 0 with no drivers.
        Memo1->appendPlainText(QString::asprintf("Round %d Heat - %d Drivers ", i, h) + text);
        Memo1->appendPlainText(Separator);
    }
    // Reopens round 0 so the grid shows that round's rows.
    q.Close();
    q.SetParam("racers", r);
    q.SetParam("round", 0);
    q.Open();
    showLineup();
}

void TAnalysisForm::showLineup()
{
    TcsQuery &q = DMO->HeatLineupQ;
    m_lineup->clear();
    // A query that is not open leaves the grid empty, with no columns.
    if (!q.Active())
        return;
    // Column titles come from the query's own field names, so the grid follows whatever columns
    // the query returns.
    const QSqlRecord columns = q.Fields();
    QStringList titles;
    for (int c = 0; c < columns.count(); ++c)
        titles << columns.fieldName(c);
    m_lineup->setHorizontalHeaderLabels(titles);
    for (q.First(); !q.Eof(); q.Next()) {
        QList<QStandardItem *> row;
        for (const QString &name : titles) {
            const QVariant v = q.FieldByName(name);
            // Null values show as empty cells.
            row << new QStandardItem(v.isNull() ? QString() : v.toString());
        }
        m_lineup->appendRow(row);
    }
    // Rewinds the query after the copy.
    q.First();
    IB_Grid1->resizeColumnsToContents();
}
