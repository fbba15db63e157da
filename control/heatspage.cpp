/*
 * The operator picks a round and heat on two tab rows, announces the heat with Ready, enters each
 * lane's place with the place buttons or keys 1 to 4, and stores it with Accept, which moves on.
 * runRace builds one heat tab per four racers. loadHeat reads the heat's lanes from HeatQ into
 * m_lanes and the grid. Entered places live only on screen, in the Finish column and button
 * colours, and entryOnScreen rebuilds a TcsHeatEntry from them for the fill and check rules. Each
 * step writes the race status, and tab changes made by code set m_switching so the change handlers
 * ignore them.
 */
#include "heatspage.h"

#include "messages.h"
#include "numbers.h"
#include "persistence.h"
#include "tdisplaymain.h"
#include "tallornothing.h"
#include "tbackupscheduler.h"
#include "tdmo.h"
#include "treconnector.h"
#include "tstringgrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlField>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kDefaultHighlight(0x5A, 0xF8, 0xAD);
// Highlighted heat tabs (not yet accepted or left) draw their caption in this colour.
const QColor kHighlightedTabText(0x00, 0x00, 0xA0);

// Position i of the round tabs; the position of a qualifying or stage tab is its round number.
struct TRoundTab
{
    const char *name;
    const char *caption;
};
// Positions 7 to 9 are the Display tabs and 10 the champion list, so only positions 0 to 6 hold
// heats to run.
const TRoundTab kRoundTabs[] = {
    {"Round1TS", "Round 1"},   {"Round2TS", "Round 2"},     {"Round3TS", "Round 3"},
    {"Round4TS", "Round 4"},   {"Sweet16TS", "Sweet 16"},   {"Elite8TS", "Elite 8"},
    {"Final4TS", "Final 4"},   {"Display16TS", "Display 16"}, {"Display8TS", "Display 8"},
    {"Display4TS", "Display 4"}, {"ChampTS", "Champ"},
};

// Each entry is a two-digit code, "_", a tab name and "#". The champion list has code 7 and the
// Display tabs 8 to 10, unlike their tab positions.
const char *const kActionCodes = "00_Round1TS#01_Round2TS#02_Round3TS#03_Round4TS#04_Sweet16TS#05_Elite8TS#"
                                 "06_Final4TS#07_ChampTS#08_Display16TS#09_Display8TS#10_Display4TS#";

// Puts w into page's layout, taking it out of the layout it was in.
void moveOnto(QWidget *w, QWidget *page)
{
    // Already on that page: nothing moves and the widget is not added twice.
    if (w->parentWidget() == page)
        return;
    if (QWidget *old = w->parentWidget())
        if (old->layout())
            old->layout()->removeWidget(w);
    // The target page must have a layout; every page built here gets one from pageLayout.
    page->layout()->addWidget(w);
    w->show();
}

// The mark of a heat tab: a full disc for a run heat, half a disc for one
// with only some places stored, none for a heat not run.
QIcon heatStateIcon(TcsMeetProgress::THeatState state)
{
    if (state == TcsMeetProgress::NotRun)
        return QIcon();
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0x1E, 0x8C, 0x3A);
    p.setPen(QPen(green, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, 10, 10));
    p.setBrush(green);
    // A run heat gets a full disc. Otherwise the pie starts at 90 degrees (the top) and sweeps 180
    // degrees anticlockwise, in Qt's sixteenths of a degree, filling the left half.
    if (state == TcsMeetProgress::Run)
        p.drawEllipse(QRectF(1, 1, 10, 10));
    else
        p.drawPie(QRectF(1, 1, 10, 10), 90 * 16, 180 * 16);
    return QIcon(pm);
}

QVBoxLayout *pageLayout(QWidget *page, int margin)
{
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(4);
    return l;
}
}

// A label acting as a button. Its tag is lane * 4 + place - 1, and its palette's window colour is
// the state that checkDoublePlaces reads back through Color().
TPlaceButton::TPlaceButton(int tag, QWidget *parent) : QLabel(parent), m_tag(tag)
{
    setAutoFillBackground(true);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setCursor(Qt::PointingHandCursor);
}

QColor TPlaceButton::Color() const
{
    return palette().color(QPalette::Window);
}

QColor TPlaceButton::FontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TPlaceButton::SetColors(const QColor &background, const QColor &caption)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, caption);
    setPalette(p);
}

void TPlaceButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Emitted only when the release lands inside the label, so pressing and dragging off cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_tag);
    QLabel::mouseReleaseEvent(event);
}

THeatsPage::THeatsPage(QWidget *parent)
    : QWidget(parent), m_buttonFont("Times New Roman"), m_highlightColor(kDefaultHighlight)
{
    setObjectName("HeatsPage");
    m_buttonFont.setBold(true);
    m_buttonFont.setPixelSize(16);

    auto *outer = pageLayout(this, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    setPanelColor(Panel1, kSkyBlue);
    outer->addWidget(Panel1);
    // Shown only once runRace has set up a race.
    Panel1->hide();

    RoundPC = new QTabWidget(Panel1);
    RoundPC->setObjectName("RoundPC");
    // Eleven round tabs have to fit the main window's width side by side.
    RoundPC->setStyleSheet("QTabWidget#RoundPC > QTabBar::tab { padding: 3px 5px; }");
    auto *panel1Layout = pageLayout(Panel1, 4);
    auto *strip = new QHBoxLayout;
    ProgressLBL = new QLabel(Panel1);
    ProgressLBL->setObjectName("ProgressLBL");
    AutoReadyCKB = new QCheckBox("Announce the next heat after Accept", Panel1);
    AutoReadyCKB->setObjectName("AutoReadyCKB");
    AutoReadyCKB->setFocusPolicy(Qt::NoFocus);
    SetControlTag(AutoReadyCKB);
    strip->addWidget(ProgressLBL, 1);
    strip->addWidget(AutoReadyCKB);
    panel1Layout->addLayout(strip);
    panel1Layout->addWidget(RoundPC);
    for (const TRoundTab &t : kRoundTabs) {
        auto *page = new QWidget;
        page->setObjectName(t.name);
        pageLayout(page, 4);
        RoundPC->addTab(page, t.caption);
    }

    HeatPC = new QTabWidget;
    HeatPC->setObjectName("HeatPC");
    // HeatPC starts on Round 1's page; moveOnto carries it to whichever heat round is shown.
    RoundPC->widget(0)->layout()->addWidget(HeatPC);
    auto *heat1 = new QWidget;
    heat1->setObjectName("Heat1");
    pageLayout(heat1, 4);
    HeatPC->addTab(heat1, "Heat 1");
    // m_heatTabs and m_highlighted are kept parallel, one entry per heat tab.
    m_heatTabs << heat1;
    m_highlighted << false;

    HeatPNL = new QWidget;
    HeatPNL->setObjectName("HeatPNL");
    auto *heatLayout = pageLayout(HeatPNL, 0);
    // One heat panel serves every heat tab; loadHeat moves it onto the current one.
    heat1->layout()->addWidget(HeatPNL);

    HeatSG = new TStringGrid(HeatPNL);
    HeatSG->setObjectName("HeatSG");
    // The fifth column holds a lane's time when a timer gave one.
    HeatSG->SetColCount(5);
    HeatSG->SetRowCount(5);
    HeatSG->SetFixedRows(1);
    const int widths[] = {64, 123, 290, 64, 72};
    for (int c = 0; c < 5; ++c)
        HeatSG->setColumnWidth(c, widths[c]);
    for (int r = 0; r < 5; ++r)
        HeatSG->setRowHeight(r, 24);
    HeatSG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    HeatSG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HeatSG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Typed places go to the page, not to the grid.
    HeatSG->setFocusPolicy(Qt::NoFocus);
    // The five column widths add up to 613 and the five rows to 120; with the frames added, the
    // grid shows everything without scroll bars.
    HeatSG->setFixedSize(64 + 123 + 290 + 64 + 72 + 2 * HeatSG->frameWidth(), 5 * 24 + 2 * HeatSG->frameWidth());
    const QStringList headings = {"Lane", "Car Number", "Driver", "Finish", "Time"};
    for (int c = 0; c < 5; ++c)
        HeatSG->SetCell(c, 0, headings[c]);
    for (int r = 1; r <= 4; ++r)
        HeatSG->SetCell(0, r, QString("Lane %1").arg(r));
    heatLayout->addWidget(HeatSG);

    Panel2 = new QWidget(HeatPNL);
    Panel2->setObjectName("Panel2");
    setPanelColor(Panel2, kSkyBlue);
    Panel2->setFixedSize(HeatSG->width(), 140);
    heatLayout->addWidget(Panel2);
    heatLayout->addStretch(1);

    const int laneTops[] = {17, 47, 77, 107};
    for (int r = 0; r < 4; ++r) {
        auto *lbl = new QLabel(QString("Lane %1").arg(r + 1), Panel2);
        lbl->setObjectName(QString("Lane%1LBL").arg(r + 1));
        lbl->move(20, laneTops[r] - 4);
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Row r is lane r + 1 and column c is place c + 1. Tag 6 is lane 2, place 3, named
            // "Place2_3", at x = 140, y = 40.
            auto *b = new TPlaceButton(r * 4 + c, Panel2);
            b->setObjectName(QString("Place%1_%2").arg(r + 1).arg(c + 1));
            b->setGeometry(80 + 30 * c, 10 + 30 * r, 28, 28);
            b->setText(QString::number(c + 1));
            b->setFont(m_buttonFont);
            b->SetColors(Qt::white, Qt::black);
            // Each click runs through guarded, so a database error ends in the error box.
            connect(b, &TPlaceButton::clicked, this, [this](int tag) { guarded([&] { PlaceClick(tag); }); });
            PlaceButtons << b;
        }

    ReadyBTN = new QPushButton("Ready", Panel2);
    ReadyBTN->setObjectName("ReadyBTN");
    ReadyBTN->setGeometry(240, 10, 80, 28);
    ResetBTN = new QPushButton("Reset", Panel2);
    ResetBTN->setObjectName("ResetBTN");
    ResetBTN->setGeometry(240, 50, 80, 28);
    WarningPNL = new QWidget(Panel2);
    WarningPNL->setObjectName("WarningPNL");
    WarningPNL->setGeometry(234, 84, 92, 40);
    setPanelColor(WarningPNL, kSkyBlue);
    AcceptBTN = new QPushButton("Accept", WarningPNL);
    AcceptBTN->setObjectName("AcceptBTN");
    AcceptBTN->setGeometry(6, 6, 80, 28);
    // Nothing to accept until a place has been entered.
    AcceptBTN->setEnabled(false);
    connect(ReadyBTN, &QPushButton::clicked, this, [this] { guarded([this] { ReadyBTNClick(); }); });
    connect(ResetBTN, &QPushButton::clicked, this, [this] { guarded([this] { ResetBTNClick(); }); });
    connect(AcceptBTN, &QPushButton::clicked, this, [this] { guarded([this] { AcceptBTNClick(); }); });
    AbsentBTN = new QPushButton("Absent...", Panel2);
    AbsentBTN->setObjectName("AbsentBTN");
    AbsentBTN->setGeometry(350, 10, 100, 28);
    AbsentBTN->setToolTip("Mark a racer of this heat as gone from the meet, or back again");
    // Typed places must keep reaching the page.
    AbsentBTN->setFocusPolicy(Qt::NoFocus);
    AbsentMenu = new QMenu(AbsentBTN);
    AbsentMenu->setObjectName("AbsentMenu");
    AbsentBTN->setMenu(AbsentMenu);
    connect(AbsentMenu, &QMenu::aboutToShow, this, [this] { guarded([this] { fillAbsentMenu(); }); });
    // The same menu on the line-up grid.
    HeatSG->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu pops up only when the heat has rows, since only then is the button enabled.
    connect(HeatSG, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (AbsentBTN->isEnabled())
            AbsentMenu->popup(HeatSG->viewport()->mapToGlobal(pos));
    });

    DisplayGrid = new QTableView;
    DisplayGrid->setObjectName("DisplayGrid");
    DisplayGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DisplayGrid->verticalHeader()->hide();
    DisplayGrid->horizontalHeader()->setStretchLastSection(true);
    m_displayModel = new QStandardItemModel(this);
    DisplayGrid->setModel(m_displayModel);
    // The stage and champion lists share one grid. It starts on the Display 16 page and is moved
    // to whichever list tab is shown.
    RoundPC->widget(7)->layout()->addWidget(DisplayGrid);

    // Shown only when the race is too small for a stage, moved onto that stage's page.
    StageSizeLBL = new QLabel(this);
    StageSizeLBL->setObjectName("StageSizeLBL");
    StageSizeLBL->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StageSizeLBL->setWordWrap(true);
    StageSizeLBL->hide();

    // The page takes keyboard focus so typed places and Enter reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    connect(RoundPC, &QTabWidget::currentChanged, this, [this](int i) { guarded([&] { RoundPCChange(i); }); });
    connect(HeatPC, &QTabWidget::currentChanged, this, [this](int i) { guarded([&] { HeatPCChange(i); }); });
}

// Returns true when the action ran without an error message; otherwise it shows the error and
// returns false. The second callback clears m_switching, which tab switches set while moving
// widgets. If it stayed set, RoundPCChange and HeatPCChange would ignore every later change.
bool THeatsPage::guarded(const std::function<void()> &action)
{
    // Database errors end in the standard error box; the page stays usable.
    const QString error = RunReconnecting(action, [this] { m_switching = false; });
    if (error.isEmpty())
        return true;
    ShowError(error);
    return false;
}

int THeatsPage::RoundActionCode(const QString &tabName)
{
    const QString codes = QString::fromLatin1(kActionCodes);
    // Example: "Sweet16TS#" is found at 51, and the two characters from 48 read "04", giving code
    // 4.
    const int at = tabName.isEmpty() ? -1 : codes.indexOf(tabName + "#");
    // A name not found, or an empty name, gives 1. The check also keeps at - 3 from going below 0.
    if (at < 3)
        return 1;
    return codes.mid(at - 3, 2).toInt();
}

void THeatsPage::SetButtonFont(const QFont &font)
{
    m_buttonFont = font;
    for (TPlaceButton *b : PlaceButtons)
        b->setFont(font);
}

void THeatsPage::SetHighlightColor(const QColor &color)
{
    // Only places chosen from now on take this colour, and checkDoublePlaces counts only buttons
    // in the current colour.
    m_highlightColor = color;
}

bool THeatsPage::IsHeatTabHighlighted(int index) const
{
    return index >= 0 && index < m_highlighted.size() && m_highlighted[index];
}

bool THeatsPage::RunRace1Click()
{
    bool started = false;
    // Returns false when the race cannot start or an error stopped it.
    guarded([&] { started = runRace(); });
    return started;
}

bool THeatsPage::runRace()
{
    const int racers = DMO->RacerCount;
    // Fewer than 4 racers make no heat.
    if (racers / 4 < 1) {
        ShowMsg(QString("A race needs at least 4 active racers; there are %1.").arg(racers));
        return false;
    }
    m_raceSize = racers;
    emit RaceSizeChanged(m_raceSize);

    // Set while tabs are removed and added, since each such change can move HeatPC's current index
    // and would otherwise load heats midway.
    m_switching = true;
    HeatPC->setCurrentIndex(0);
    while (m_heatTabs.size() > 1) {
        QWidget *tab = m_heatTabs.takeLast();
        HeatPC->removeTab(HeatPC->indexOf(tab));
        delete tab;
    }
    m_highlighted.resize(1);
    // 24 racers give "Heat 1" and tabs "Heat - 2" to "Heat - 6".
    for (int n = 2; n <= m_raceSize / 4; ++n) {
        auto *tab = new QWidget;
        tab->setObjectName(QString("Heat%1").arg(n));
        pageLayout(tab, 4);
        HeatPC->addTab(tab, QString("Heat - %1").arg(n));
        m_heatTabs << tab;
        m_highlighted << false;
    }
    // A stage shown earlier may have hidden some of them.
    for (int i = 0; i < m_heatTabs.size(); ++i)
        HeatPC->setTabVisible(i, true);
    StageSizeLBL->hide();
    setAllHeatTabsHighlighted();

    RoundPC->setCurrentIndex(0);
    moveOnto(HeatPC, RoundPC->widget(0));
    HeatPC->setCurrentIndex(0);
    m_switching = false;
    Panel1->show();
    LoadHeat();
    // Typed places reach the page from the start.
    setFocus();
    // m_heatRows was set by LoadHeat just above; 0 means no schedule for this size.
    if (m_heatRows == 0)
        ShowMsg(noScheduleMessage());
    return true;
}

QString THeatsPage::noScheduleMessage() const
{
    // Blank heats would otherwise be run, "accepted" and reported as done.
    return QString("There is no schedule for this race size (%1 racers) in %2: nothing can be run or stored "
                   "there.\n\nBuild it first: \"Edit Drivers\" and Close build the qualifying rounds; "
                   "\"Sweet 16\", \"Elite 8\" and \"Final 4\" build their stage.")
        .arg(DMO->RacerCount)
        .arg(RoundPC->tabText(std::max(0, m_round)));
}

void THeatsPage::setAllHeatTabsHighlighted()
{
    for (int i = 0; i < m_heatTabs.size(); ++i)
        setHeatTabHighlighted(i, true);
}

void THeatsPage::setHeatTabHighlighted(int index, bool on)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= m_highlighted.size())
        return;
    m_highlighted[index] = on;
    // A tab bar has no per-tab look but the caption colour: it carries the mark.
    HeatPC->tabBar()->setTabTextColor(index, on ? kHighlightedTabText : palette().color(QPalette::WindowText));
}

void THeatsPage::whitenPlaceButtons()
{
    for (TPlaceButton *b : PlaceButtons) {
        b->SetColors(Qt::white, Qt::black);
        b->setFont(m_buttonFont);
    }
}

void THeatsPage::setPanelColor(QWidget *panel, const QColor &color)
{
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, color);
    panel->setPalette(p);
}

void THeatsPage::openHeatQ()
{
    TcsQuery &q = DMO->HeatQ;
    // The shared query is closed before its parameters change.
    q.Close();
    q.SetParam("round", m_round);
    q.SetParam("heat_number", m_heat);
    q.SetParam("racers", DMO->RacerCount);
    q.Open();
}

void THeatsPage::writeStatus(int round, int heat, const QString &status, bool refreshBoard)
{
    DMO->SetRaceStatus(round, heat, status);
    // The board is refreshed only when asked for and when a board window exists.
    if (refreshBoard && DisplayMain)
        DisplayMain->RefreshBoardFromStatus();
}

void THeatsPage::LoadHeat()
{
    loadHeat(true);
}

// After Accept the next heat is loaded without the "Not Ready" write: the
// status row and the boards keep the result just stored.
void THeatsPage::loadHeat(bool writeNotReady)
{
    // A load that writes "Not Ready" marks every heat tab again. After Accept the marks are left
    // as they are, so the accepted heat's tab stays unmarked.
    if (writeNotReady)
        setAllHeatTabsHighlighted();
    // Car, driver and time cells are cleared; the Finish cell is rewritten below for each row
    // present.
    for (int r = 1; r <= 4; ++r) {
        HeatSG->SetCell(1, r, QString());
        HeatSG->SetCell(2, r, QString());
        HeatSG->SetCell(4, r, QString());
    }
    m_round = RoundPC->currentIndex();
    m_heat = HeatPC->currentIndex();
    // The tab whose heat is on screen. HeatPCChange returns to it or unmarks it after the current
    // tab has already changed.
    m_shownHeatTab = m_heat;
    if (QWidget *tab = HeatPC->currentWidget())
        moveOnto(HeatPNL, tab);

    const QSet<int> absent = DMO->AbsentRacers();
    openHeatQ();
    TcsQuery &q = DMO->HeatQ;
    m_lanes = TcsHeatEntry();
    m_laneDrivers.fill(-1);
    m_laneNames.fill(QString());
    m_entries.clear();
    // 0 means no schedule for this race size; Ready and Accept then refuse.
    m_heatRows = q.RecordCount();
    // Rows fill lanes 1 to 4 in query order, and acceptHeat pairs them with the lanes in the same
    // order when storing. Rows past the fourth are ignored.
    for (int k = 1; !q.Eof() && k <= 4; q.Next(), ++k) {
        const int driver = q.FieldInt("DRIVER_ID");
        TcsHeatEntry::Lane &lane = m_lanes.Lanes[k - 1];
        lane.HoldsCar = true;
        lane.Dummy = DMO->IsDummyCar(driver);
        // A dummy car is never also marked absent.
        lane.Absent = !lane.Dummy && absent.contains(driver);
        m_laneDrivers[k - 1] = driver;
        m_laneNames[k - 1] = q.FieldText("NAME").trimmed();
        HeatSG->SetCell(1, k, q.FieldText("CAR_ID"));
        showLaneDriver(k - 1);
        const int finish = q.FieldInt("FINISH");
        HeatSG->SetCell(3, k, finish > 0 ? QString::number(finish) : QString());
        const QVariant time = DMO->FinishTime(q.FieldInt("HID"));
        HeatSG->SetCell(4, k, time.isNull() ? QString() : QString::number(time.toDouble(), 'f', 3));
    }
    q.Close();
    whitenPlaceButtons();
    // Place buttons stay hidden until Ready announces the heat.
    for (TPlaceButton *b : PlaceButtons)
        b->hide();
    ReadyBTN->show();
    AbsentBTN->setEnabled(m_heatRows > 0);
    setPanelColor(WarningPNL, Panel2->palette().color(QPalette::Window));
    updateProgress();
    // Written with round and heat -1 and without a board refresh.
    if (writeNotReady)
        writeStatus(-1, -1, "Not Ready", false);
    emit HeatLoaded();
}

void THeatsPage::updateProgress()
{
    // Recomputed from the database at each load and after each Accept.
    m_progress = TcsMeetProgress(DMO->HeatProgress(DMO->RacerCount), m_raceSize);
    ProgressLBL->setText(m_progress.Line(m_round));
    // Indexed by state: NotRun 0, Partly 1, Run 2.
    static const char *const tips[] = {"Not run", "Partly stored", "Run"};
    for (int i = 0; i < m_heatTabs.size(); ++i) {
        const TcsMeetProgress::THeatState state = m_progress.State(m_round, i);
        HeatPC->setTabIcon(i, heatStateIcon(state));
        HeatPC->setTabToolTip(i, QString::fromLatin1(tips[state]));
    }
}

void THeatsPage::RoundPCChange(int index)
{
    if (m_switching || index < 0)
        return;
    const int code = RoundActionCode(RoundPC->widget(index)->objectName());
    // Hiding tabs can move HeatPC's current index; m_switching keeps that from loading a heat.
    m_switching = true;
    for (int i = 0; i < m_heatTabs.size(); ++i)
        HeatPC->setTabVisible(i, false);
    StageSizeLBL->hide();
    int shown = 0;
    // Qualifying rounds show every heat tab and the stages 4, 2 and 1; the list tabs show none.
    if (code >= 0 && code <= 3)
        shown = m_heatTabs.size();
    else if (code == 4)
        shown = 4;
    else if (code == 5)
        shown = 2;
    else if (code == 6)
        shown = 1;
    // Example: 12 racers give 3 heat tabs, but the Sweet 16 needs 4. The label then reads "needs
    // 16 racers in 4 heats" and every heat tab stays hidden.
    if (shown > m_heatTabs.size()) {
        // The race has too few racers to fill the stage; part of its heats
        // would not say why they cannot run. The heat loaded before stays loaded.
        static const char *const stages[] = {"Sweet 16", "Elite 8", "Final 4"};
        StageSizeLBL->setText(
            QString("This race of %1 racers is too small for the %2, which needs %3 racers in %4 heats.")
                .arg(m_raceSize)
                .arg(stages[code - 4])
                .arg(4 * shown)
                .arg(shown));
        moveOnto(StageSizeLBL, RoundPC->widget(index));
        m_switching = false;
        return;
    }
    for (int i = 0; i < shown; ++i)
        HeatPC->setTabVisible(i, true);
    m_switching = false;

    // Codes 7 to 10, the champion and Display tabs, show a list instead of a heat.
    if (code >= 7 && code <= 10) {
        showStageList(code, index);
        return;
    }
    m_switching = true;
    moveOnto(HeatPC, RoundPC->widget(index));
    // A heat round always opens on its first heat.
    HeatPC->setCurrentIndex(0);
    m_switching = false;
    LoadHeat();
}

// Finds the tab with this code, the last one if several match, to hold the list; the status is
// written at the current tab's position.
void THeatsPage::ShowStageList(int code)
{
    int listTab = -1;
    for (int i = 0; i < RoundPC->count(); ++i) {
        if (RoundActionCode(RoundPC->widget(i)->objectName()) == code)
            listTab = i;
    }
    showStageList(code, RoundPC->currentIndex(), listTab);
}

void THeatsPage::showStageList(int code, int tabPosition, int listTab)
{
    if (listTab < 0)
        listTab = tabPosition;
    static const char *const statuses[] = {"Champ", "Sweet16", "Elite8", "Final4"};
    // Code 7 is the champion list and 8 to 10 the Sweet 16, Elite 8 and Final 4 lists. The status
    // is written with the tab position as its round and heat 0, and the board is refreshed, before
    // the list is read.
    const QString status = statuses[code - 7];
    writeStatus(tabPosition, 0, status, true);
    TcsQuery *queries[] = {&DMO->ChampQ, &DMO->Sweet16Q, &DMO->Elite8Q, &DMO->Final4Q};
    TcsQuery &q = *queries[code - 7];
    q.Close();
    // Only the champion query takes the racer count.
    if (code == 7)
        q.SetParam("racers", DMO->RacerCount);
    q.Open();
    const QSqlRecord fields = q.Fields();
    // The model is rebuilt from the query's own fields, with the field names as headings.
    m_displayModel->clear();
    m_displayModel->setColumnCount(fields.count());
    for (int c = 0; c < fields.count(); ++c)
        m_displayModel->setHeaderData(c, Qt::Horizontal, fields.fieldName(c));
    for (; !q.Eof(); q.Next()) {
        QList<QStandardItem *> row;
        for (int c = 0; c < fields.count(); ++c)
            row << new QStandardItem(q.FieldText(fields.fieldName(c)));
        m_displayModel->appendRow(row);
    }
    q.Close();
    if (QWidget *page = RoundPC->widget(listTab))
        moveOnto(DisplayGrid, page);
    for (int c = 0; c < fields.count(); ++c) {
        const QString field = fields.fieldName(c).toUpper();
        // Id and name fields stay in the model but are hidden.
        DisplayGrid->setColumnHidden(c, field == "DRIVER_ID" || field == "NAME_FIRST" || field == "NAME_LAST");
    }
}

void THeatsPage::HeatPCChange(int index)
{
    if (m_switching || index < 0)
        return;
    if (m_finishChanged) {
        // Any answer but No tries to store, and a refused store returns to the heat left. A stored
        // heat, a heat with nothing entered, or a No all move on; a No drops the places.
        if (ConfirmYesNo("Save The Change?") != QMessageBox::No && acceptHeat() == TAcceptResult::Refused) {
            // Back to the heat left, its places still on screen to be completed.
            m_switching = true;
            HeatPC->setCurrentIndex(m_shownHeatTab);
            m_switching = false;
            return;
        }
        m_finishChanged = false;
    }
    // m_shownHeatTab still names the heat left until LoadHeat runs.
    setHeatTabHighlighted(m_shownHeatTab, false);
    LoadHeat();
}

bool THeatsPage::confirmGoingBack(const QString &question)
{
    QString why;
    // Asks only when this heat has stored progress or a later stage has begun; otherwise it
    // returns true without a question.
    if (m_progress.State(m_round, m_heat) != TcsMeetProgress::NotRun)
        why = QString("%1 Heat %2 has already been run.").arg(TcsMeetProgress::RoundName(m_round)).arg(m_heat + 1);
    else if (DMO->LaterStageRun(m_round, DMO->RacerCount))
        why = QString("A later stage has already begun.");
    return why.isEmpty() || ConfirmYesNo(why + ' ' + question) != QMessageBox::No;
}

void THeatsPage::ReadyBTNClick()
{
    if (m_heatRows == 0) {
        ShowMsg(noScheduleMessage());
        return;
    }
    if (!confirmGoingBack("Show this heat on the boards again?"))
        return;
    ReadyBTN->hide();
    for (TPlaceButton *b : PlaceButtons)
        b->show();
    // A heat whose every lane runs empty has nothing to place: it is accepted as it is.
    if (allLanesRunEmpty())
        AcceptBTN->setEnabled(true);
    // "Ready" with a board refresh is what shows the heat on the boards.
    writeStatus(m_round, m_heat, "Ready", true);
    emit HeatReady();
}

void THeatsPage::PlaceClick(int tag)
{
    if (tag < 0 || tag >= PlaceButtons.size())
        return;
    const int lane = tag / 4;
    // Each lane sits in at most one undo group. A lane placed again leaves its old group, and
    // groups left empty are dropped.
    for (QList<int> &group : m_entries)
        group.removeAll(lane);
    m_entries.removeAll(QList<int>());
    QList<int> group{lane};
    enterPlace(lane, tag % 4 + 1);
    TcsHeatEntry entry = entryOnScreen();
    // Once every raced lane has a place, the empty lanes take theirs and join this group, so one
    // Backspace takes both back.
    if (entry.MissingLanes().isEmpty()) {
        const QList<int> dummies = entry.FillDummyLanes();
        showFilled(dummies, entry);
        group << dummies;
    }
    m_entries << group;
}

void THeatsPage::enterPlace(int lane, int place)
{
    const int r = lane;
    const int c = place - 1;
    const int tag = r * 4 + c;
    // Black on black hides the lane's four captions, so only the highlighted chosen place shows.
    for (int i = 0; i < 4; ++i)
        PlaceButtons[r * 4 + i]->SetColors(Qt::black, Qt::black);
    HeatSG->SetCell(3, r + 1, QString::number(c + 1));
    PlaceButtons[tag]->SetColors(m_highlightColor, Qt::white);
    // Read by HeatPCChange to offer saving before a heat is left.
    m_finishChanged = true;
    checkDoublePlaces();
    AcceptBTN->setEnabled(true);
}

void THeatsPage::checkDoublePlaces()
{
    for (int c = 0; c < 4; ++c) {
        int count = 0;
        for (int r = 0; r < 4; ++r)
            if (PlaceButtons[r * 4 + c]->Color() == m_highlightColor)
                ++count;
        // The panel turns red when any place is highlighted in two or more lanes; the scan stops
        // at the first such place.
        if (count >= 2) {
            setPanelColor(WarningPNL, Qt::red);
            return;
        }
        setPanelColor(WarningPNL, Panel2->palette().color(QPalette::Window));
    }
}

void THeatsPage::clearLane(int lane)
{
    for (int i = 0; i < 4; ++i) {
        PlaceButtons[lane * 4 + i]->SetColors(Qt::white, Qt::black);
        PlaceButtons[lane * 4 + i]->setFont(m_buttonFont);
    }
    HeatSG->SetCell(3, lane + 1, QString());
    checkDoublePlaces();
}

TcsHeatEntry THeatsPage::entryOnScreen() const
{
    TcsHeatEntry entry = m_lanes;
    for (int l = 0; l < 4; ++l) {
        const int place = TextToInt(HeatSG->Cell(3, l + 1));
        // Any value outside 1 to 4 counts as no place.
        entry.Lanes[l].Place = place >= 1 && place <= 4 ? place : 0;
    }
    return entry;
}

void THeatsPage::showFilled(const QList<int> &lanes, const TcsHeatEntry &entry)
{
    for (int lane : lanes)
        enterPlace(lane, entry.Lanes[lane].Place);
}

void THeatsPage::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool digit = key >= Qt::Key_1 && key <= Qt::Key_4;
    // Only Enter, 1 to 4 and Backspace are handled, and only on a heat round (0 to 6) of a started
    // race; other keys go on to QWidget.
    if (!Panel1->isVisible() || m_round < 0 || m_round > 6 || !(enter || digit || key == Qt::Key_Backspace)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // True after Ready, while the place buttons are shown.
    const bool announced = !ReadyBTN->isVisible() && !PlaceButtons[0]->isHidden();
    guarded([&] {
        if (enter) {
            if (ReadyBTN->isVisible())
                ReadyBTNClick();
            else if (AcceptBTN->isEnabled())
                AcceptBTNClick();
        } else if (!announced) {
            // Places need an announced heat, as the buttons do.
        } else if (digit) {
            TcsHeatEntry entry = entryOnScreen();
            const int lane = entry.NextTypedLane();
            if (lane < 0)
                return;
            // Key 3 gives tag lane * 4 + 2, place 3 for the first raced lane without a place.
            PlaceClick(lane * 4 + key - Qt::Key_1);
            entry = entryOnScreen();
            // Example: with four raced lanes typed 2, 1, 4, lane 4 alone lacks a place and only 3
            // is left, so it is filled at once.
            const QList<int> filled = entry.FillLastLane();
            showFilled(filled, entry);
            // Added to the group PlaceClick just made, so one Backspace undoes the typed place
            // together with what it completed.
            m_entries.last() << filled;
        } else if (!m_entries.isEmpty()) {
            // Backspace takes back the last group of places.
            for (int lane : m_entries.takeLast())
                clearLane(lane);
        }
    });
}

THeatsPage::TAcceptResult THeatsPage::acceptHeat()
{
    if (m_heatRows == 0) {
        ShowMsg(noScheduleMessage());
        return TAcceptResult::Refused;
    }
    TcsHeatEntry entry = entryOnScreen();
    // A heat whose every lane runs empty counts as entered without any place. Otherwise at least
    // one car lane needs a place. NothingEntered lets HeatPCChange leave without storing.
    bool entered = allLanesRunEmpty();
    for (const TcsHeatEntry::Lane &l : entry.Lanes)
        entered = entered || (l.HoldsCar && l.Place > 0);
    if (!entered)
        return TAcceptResult::NothingEntered;
    // Empty lanes still without a place get the last free places, on screen too, before the
    // checks.
    showFilled(entry.FillDummyLanes(), entry);
    const QList<int> missing = entry.MissingLanes();
    if (!missing.isEmpty()) {
        // Totals add the stored places: a lane left blank would count as a win.
        ShowMsg(QString("%1 %2 no place yet. Nothing is stored until every lane with a car has its place.")
                    .arg(TcsHeatEntry::LaneList(missing), missing.size() == 1 ? "has" : "have"));
        return TAcceptResult::Refused;
    }
    const QList<TcsHeatEntry::Shared> shared = entry.SharedPlaces();
    if (!shared.isEmpty()) {
        QStringList ties;
        for (const TcsHeatEntry::Shared &t : shared)
            ties << QString("%1 have place %2").arg(TcsHeatEntry::LaneList(t.Lanes)).arg(t.Place);
        // Answering No keeps the places on screen for correction.
        if (ConfirmYesNo(ties.join("; ") + ". Store this as a dead heat?") == QMessageBox::No)
            return TAcceptResult::Refused;
    }

    // Accept stays disabled while storing; the catch below enables it again.
    ReadyBTN->hide();
    AcceptBTN->setEnabled(false);
    try {
        // The heat's lanes (and their times) are stored together or not at
        // all: a heat run again never ends with old and new places mixed.
        TAllOrNothing step(DMO->ImmediateTR, DMO->MainDB);
        openHeatQ();
        TcsQuery &q = DMO->HeatQ;
        // The schedule rows are read again inside the transaction.
        if (q.IsEmpty())
            throw TDatabaseError(noScheduleMessage());
        QList<QPair<int, int>> finishes;
        QList<QVariant> times;
        // Rows pair with lanes in the order loadHeat used.
        for (int k = 1; !q.Eof() && k <= 4; q.Next(), ++k) {
            finishes << qMakePair(q.FieldInt("HID"), entry.Lanes[k - 1].Place);
            // A time cell that is no number ("no time") stores no time.
            bool timed = false;
            const double time = HeatSG->Cell(4, k).toDouble(&timed);
            times << (timed ? QVariant(time) : QVariant());
        }
        q.Close();
        FinishQ.Setup(DMO->MainDB.connectionName(), "UPDATE HEATS SET FINISH = :finish WHERE HID = :hid");
        for (int i = 0; i < finishes.size(); ++i) {
            FinishQ.SetParam("finish", finishes[i].second);
            FinishQ.SetParam("hid", finishes[i].first);
            FinishQ.ExecSQL();
            DMO->SetFinishTime(finishes[i].first, times[i]);
        }
        step.Done();
    } catch (const std::exception &e) {
        // The places stay entered so Accept can be repeated.
        DMO->HeatQ.Close();
        AcceptBTN->setEnabled(true);
        const QString reason = QString::fromStdString(e.what());
        // A lost connection is rethrown with its own message, which TReconnector::IsConnectionLost
        // recognises. Any other error becomes a TDatabaseError saying what was kept.
        if (TReconnector::IsConnectionLost(reason))
            throw;
        throw TDatabaseError("The heat's result was not stored: its stored finishes are as they were and the "
                             "places stay entered.\n\n" +
                             reason);
    }
    // Every button is blacked out, so the stored heat shows no choosable place.
    for (TPlaceButton *b : PlaceButtons)
        b->SetColors(Qt::black, Qt::black);
    setHeatTabHighlighted(m_shownHeatTab, false);
    m_finishChanged = false;
    RaceBackups().HeatAccepted();
    // "Done" with a board refresh shows the result on the boards.
    writeStatus(m_round, m_heat, "Done", true);
    updateProgress();
    emit FinishesStored();
    emit HeatAccepted();
    return TAcceptResult::Stored;
}

bool THeatsPage::AcceptBTNClick()
{
    if (acceptHeat() != TAcceptResult::Stored)
        return false;
    advanceToNextHeat();
    return true;
}

void THeatsPage::advanceToNextHeat()
{
    int round = m_round;
    int heat = m_heat + 1;
    // Qualifying rounds count the heat tabs built; the stages use HeatsInRound.
    const int heats = round <= 3 ? int(m_heatTabs.size()) : m_progress.HeatsInRound(round);
    // After the last heat of Round 4 or of a stage, the page stays on the heat just accepted.
    // Example: with 24 racers, accepting Round 1's sixth heat makes heat 6 reach 6, so Round 2
    // heat 1 follows.
    if (heat >= heats) {
        // The stages follow the qualifying rounds only after their selection.
        if (round >= 3)
            return;
        ++round;
        heat = 0;
    }
    // m_switching keeps these tab changes from loading the heat with "Not Ready"; loadHeat(false)
    // loads it and leaves "Done" on the boards.
    m_switching = true;
    if (round != m_round) {
        RoundPC->setCurrentIndex(round);
        moveOnto(HeatPC, RoundPC->widget(round));
    }
    HeatPC->setCurrentIndex(heat);
    m_switching = false;
    loadHeat(false);
    // With the box ticked, the new heat is announced at once.
    if (AutoReadyCKB->isChecked())
        ReadyBTNClick();
}

void THeatsPage::ResetBTNClick()
{
    if (!confirmGoingBack("Clear its places on screen to run it again? The stored places stay until Accept."))
        return;
    // Only the screen is cleared; the stored places change at the next Accept.
    for (int r = 1; r <= 4; ++r) {
        HeatSG->SetCell(3, r, QString());
        HeatSG->SetCell(4, r, QString());
    }
    whitenPlaceButtons();
    m_entries.clear();
    // "Ready" is written again and the boards are refreshed.
    writeStatus(m_round, m_heat, "Ready", true);
}

bool THeatsPage::allLanesRunEmpty() const
{
    bool any = false;
    // True only when at least one lane holds a car and none is raced: a heat of two dummies gives
    // true, a heat with no car false.
    for (int l = 0; l < 4; ++l) {
        if (m_lanes.IsRaced(l))
            return false;
        any = any || m_lanes.Lanes[l].HoldsCar;
    }
    return any;
}

void THeatsPage::showLaneDriver(int lane)
{
    const QString &name = m_laneNames[lane];
    HeatSG->SetCell(2, lane + 1, m_lanes.Lanes[lane].Absent ? name + " (absent)" : name);
}

void THeatsPage::fillAbsentMenu()
{
    AbsentMenu->clear();
    for (int l = 0; l < 4; ++l) {
        // Empty and dummy lanes get no entry.
        if (!m_lanes.Lanes[l].HoldsCar || m_lanes.Lanes[l].Dummy)
            continue;
        QAction *a = AbsentMenu->addAction(
            QString("Lane %1: %2 %3").arg(l + 1).arg(HeatSG->Cell(1, l + 1).trimmed(), m_laneNames[l]));
        a->setObjectName(QString("AbsentLane%1").arg(l + 1));
        a->setCheckable(true);
        a->setChecked(m_lanes.Lanes[l].Absent);
        connect(a, &QAction::triggered, this, [this, l](bool on) { guarded([&] { SetLaneAbsent(l, on); }); });
    }
    if (AbsentMenu->isEmpty())
        AbsentMenu->addAction("No racer in this heat")->setEnabled(false);
}

void THeatsPage::SetLaneAbsent(int lane, bool absent)
{
    // Invalid lanes, lanes without a racer and unchanged marks do nothing.
    if (lane < 0 || lane > 3 || !m_lanes.Lanes[lane].HoldsCar || m_lanes.Lanes[lane].Dummy ||
        m_lanes.Lanes[lane].Absent == absent)
        return;
    const QString who = QString("Car %1 %2").arg(HeatSG->Cell(1, lane + 1).trimmed(), m_laneNames[lane]);
    // Only marking a racer absent asks for confirmation; removing the mark does not.
    if (absent &&
        ConfirmYesNo(
            QString("Mark %1 absent? From now on their lanes run empty and take the last place, as a "
                    "dummy car's do; places already stored stay. \"Absent...\" undoes the mark.")
                .arg(who)) == QMessageBox::No)
        return;
    // Stored first; the lane and the grid follow.
    DMO->SetAbsent(m_laneDrivers[lane], absent);
    m_lanes.Lanes[lane].Absent = absent;
    showLaneDriver(lane);
    const bool announced = !ReadyBTN->isVisible() && !PlaceButtons[0]->isHidden();
    // If the heat is announced and this change left every lane empty, it can now be accepted.
    if (announced && allLanesRunEmpty())
        AcceptBTN->setEnabled(true);
    // A board showing this heat shows the mark at once.
    if (DisplayMain && DisplayMain->ShownRound == m_round && DisplayMain->ShownHeat == m_heat &&
        (DisplayMain->ShownStatus == "Ready" || DisplayMain->ShownStatus == "Done"))
        DisplayMain->RebuildBoard();
}
