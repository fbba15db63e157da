#include "tdisplaymain.h"

#include "commatext.h"
#include "gridfiles.h"
#include "helpers.h"
#include "meetsettings.h"
#include "messages.h"
#include "persistence.h"
#include "tdmo.h"
#include "tstationpusher.h"
#include "tstringgrid.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

TDisplayMain *DisplayMain = nullptr;
QHostAddress TDisplayMain::ListenAddress = QHostAddress(QHostAddress::AnyIPv4);

const QStringList TDisplayMain::BoardStatusNames = {"Ready", "Done", "Champ", "Sweet16", "Elite8", "Final4"};

namespace {
// Lanes without a place sort last (Firebird puts NULLs first); a dead heat
// lists its lanes in lane order.
const char *const kHeatDoneSql =
    "SELECT HEATS.DRIVER_ID, DRIVERS.CAR_ID, (COALESCE(DRIVERS.NAME_FIRST, '') || ' ' || "
    "COALESCE(DRIVERS.NAME_LAST, '')) as Driver_Name, "
    "DRIVERS.NAME_LAST, HEATS.LANE_NUMBER, HEATS.FINISH FROM HEATS JOIN DRIVERS on Heats.Driver_ID = "
    "Drivers.Driver_ID Where Heats.Racers = :Racers and Heats.Round = :round and Heats.Heat_Number = "
    ":heat_number Order by Heats.Finish NULLS LAST, Heats.Lane_Number";

// Trims leading and trailing blanks and control characters.
QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// "%-5s %s": the car id left-aligned in at least five characters, never cut.
QString carAndName(const QString &carId, const QString &name)
{
    return trimBlanks(carId).leftJustified(5, ' ') + ' ' + trimBlanks(name);
}

// Cells drawn with a 1-pixel text margin on each side instead of the style's
// usual 3: columns are fitted to their text plus 5 pixels, and the wider
// margin would cut the last letters of every widest cell.
class TBoardGridStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_FocusFrameHMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A racer who has left the meet keeps the lane, which runs empty.
QString driverCell(const QString &name, bool absent)
{
    return absent ? trimBlanks(name) + " (absent)" : name;
}

QString boardTitle(int round, int heat)
{
    const int r = round + 1;
    const int h = heat + 1;
    if (round >= 0 && round <= 3)
        return QString("Round - %1  Heat - %2").arg(r).arg(h);
    if (round == 4)
        return QString("Sweet 16  Heat - %1").arg(h);
    if (round == 5)
        return QString("Elite 8  Heat - %1").arg(h);
    if (round == 6)
        return "Final 4";
    return QString();
}
}

TDisplayMain::TDisplayMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("DisplayMain");
    setWindowTitle("DisplayMain");
    // Only the main window's closing ends the program; an open board must
    // not keep it (and the race database) alive.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(619, 563);
    FontDialog1 = new TFontSetting("FontDialog1", this);
    FontDialog1->font = QFont("Georgia");
    FontDialog1->font.setPixelSize(37);
    StageColor = new TColorSetting("StageColor", this);
    StageColor->color = QColor(0xC5, 0xF4, 0xFE);
    FinishColor = new TColorSetting("FinishColor", this);
    FinishColor->color = QColor(0xD7, 0xB9, 0xFF);

    Close1 = menuBar()->addAction("Close");
    QMenu *options = menuBar()->addMenu("Options");
    Font1 = options->addAction("Font");
    StageColor1 = options->addAction("Stage Color");
    FinishColor1 = options->addAction("Finish Color");
    Refresh1 = menuBar()->addAction("Refresh");
    BorderStyle1 = menuBar()->addAction("Border Style");
    Test1 = menuBar()->addAction("Test");
    const auto handle = [this](QAction *action, void (TDisplayMain::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    handle(Close1, &TDisplayMain::Close1Click);
    handle(Font1, &TDisplayMain::Font1Click);
    handle(StageColor1, &TDisplayMain::StageColor1Click);
    handle(FinishColor1, &TDisplayMain::FinishColor1Click);
    handle(Refresh1, &TDisplayMain::Refresh1Click);
    handle(BorderStyle1, &TDisplayMain::BorderStyle1Click);
    handle(Test1, &TDisplayMain::Test1Click);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    setCentralWidget(PageControl1);

    auto *displayTS = new QWidget;
    displayTS->setObjectName("DisplayTS");
    auto *displayLayout = new QVBoxLayout(displayTS);
    displayLayout->setContentsMargins(0, 0, 0, 0);
    displayLayout->setSpacing(0);
    PageControl1->addTab(displayTS, "Display");

    Panel3 = new QLabel(displayTS);
    Panel3->setObjectName("Panel3");
    Panel3->setAutoFillBackground(true);
    {
        QPalette p = Panel3->palette();
        p.setColor(QPalette::Window, Qt::yellow);
        p.setColor(QPalette::WindowText, Qt::black);
        Panel3->setPalette(p);
    }
    Panel3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel3->setContentsMargins(6, 2, 6, 2);
    displayLayout->addWidget(Panel3);

    StatusPNL = new QLabel(Panel3);
    StatusPNL->setObjectName("StatusPNL");
    QFont statusFont("Georgia");
    statusFont.setPixelSize(13);
    statusFont.setBold(true);
    StatusPNL->setFont(statusFont);
    {
        QPalette p = StatusPNL->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        StatusPNL->setPalette(p);
    }
    StatusPNL->setAlignment(Qt::AlignCenter);
    StatusPNL->setMinimumWidth(80);
    auto *titleLayout = new QHBoxLayout(Panel3);
    titleLayout->setContentsMargins(0, 0, 4, 0);
    titleLayout->addStretch(1);
    titleLayout->addWidget(StatusPNL);

    SG1 = new TStringGrid(displayTS);
    SG1->setObjectName("SG1");
    SG1->setShowGrid(true);
    auto *gridStyle = new TBoardGridStyle;
    gridStyle->setParent(SG1);
    SG1->setStyle(gridStyle);
    SG1->setWordWrap(false);
    SG1->setTextElideMode(Qt::ElideNone);
    // The grid a line-up needs; a result shown first (start-up on a "Done" row) keeps it.
    SG1->SetColCount(3);
    SG1->SetRowCount(5);
    SG1->SetFixedRows(1);
    displayLayout->addWidget(SG1, 1);

    Memo1 = new QTextEdit(displayTS);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setAcceptRichText(false);
    Memo1->setLineWrapMode(QTextEdit::WidgetWidth);
    displayLayout->addWidget(Memo1, 1);
    Memo1->hide();

    auto *connectionTS = new QWidget;
    connectionTS->setObjectName("ConnectionTS");
    auto *connectionLayout = new QVBoxLayout(connectionTS);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    Memo2 = new QTextEdit(connectionTS);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    Memo2->setAcceptRichText(false);
    // Oldest lines go first; this also turns off the undo history.
    Memo2->document()->setMaximumBlockCount(MaxConnectionLogLines);
    connectionLayout->addWidget(Memo2);
    PageControl1->addTab(connectionTS, "Connection");

    applyBoardFont(FontDialog1->font);
    setMemoColor(StageColor->color);
    setGridColor(StageColor->color);
    UpdateId = NewIdText();

    if (!DisplayMain)
        DisplayMain = this;

    Pusher = new TStationPusher(this);
    Pusher->SetBoardSource([this] { return TBoardContent{UpdateId, BoardTitle(), GridText(), MemoLines()}; });
    connect(Pusher, &TStationPusher::LogLine, Memo2, &QTextEdit::append);
    // Discovery is best effort: without the port the board still works.
    // A program without its race database has no race to show: it leaves
    // the stations to a Velloran that has one (a second one on the same
    // database would otherwise push its empty board over the real one).
    if (!DMO || DMO->Connected())
        Pusher->StartStationListener(ListenAddress);
}

TDisplayMain::~TDisplayMain()
{
    if (DisplayMain == this)
        DisplayMain = nullptr;
}

QString TDisplayMain::BoardTitle() const
{
    return Panel3->text();
}

QString TDisplayMain::GridText() const
{
    return GridToText(SG1);
}

bool TDisplayMain::guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        ShowError(QString::fromStdString(e.what()));
        return false;
    }
}

void TDisplayMain::setupStatements()
{
    // The same statements as the data module's of the same names.
    const QString c = DMO->MainDB.connectionName();
    HeatDoneQ.Setup(c, kHeatDoneSql);
    ChampQ.Setup(c, DMO->ChampQ.SQL());
    Sweet16Q.Setup(c, DMO->Sweet16Q.SQL());
    Elite8Q.Setup(c, DMO->Elite8Q.SQL());
    Final4Q.Setup(c, DMO->Final4Q.SQL());
}

QStringList TDisplayMain::MemoLines() const
{
    const QString text = Memo1->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split('\n');
}

void TDisplayMain::applyBoardFont(const QFont &font)
{
    Memo1->setFont(font);
    SG1->setFont(font);
    Panel3->setFont(font);
    // The title bar keeps its height when it has no title to show.
    Panel3->setMinimumHeight(QFontMetrics(font).height() + 4);
}

void TDisplayMain::setGridColor(const QColor &color)
{
    QPalette p = SG1->palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Button, Qt::white);
    SG1->setPalette(p);
    // The grid gives its cells their colours when its fixed rows are set.
    SG1->SetFixedRows(SG1->FixedRows());
}

void TDisplayMain::setMemoColor(const QColor &color)
{
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, color);
    Memo1->setPalette(p);
}

void TDisplayMain::setMemoText(const QString &text, Qt::Alignment alignment)
{
    Memo1->setPlainText(text);
    QTextCursor cursor(Memo1->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
}

void TDisplayMain::PushNow(const QString &status)
{
    m_lastPushStatus = status;
    ++m_pushCount;
    Pusher->PushNow(status);
    emit BoardRebuilt(TBoardContent{UpdateId, BoardTitle(), GridText(), MemoLines()}, status);
}

void TDisplayMain::RefreshBoardFromStatus()
{
    TcsQuery &q = DMO->SystemQ;
    q.Close();
    q.Open();
    // No status row yet reads as nulls: 0, 0, empty, 0.
    const bool any = !q.IsEmpty();
    const int round = any ? q.FieldInt("ROUND_NUMBER") : 0;
    const int heat = any ? q.FieldInt("HEAT_NUMBER") : 0;
    const QString status = any ? q.FieldText("CS_STATUS") : QString();
    const int racers = any ? q.FieldInt("RACERS") : 0;
    q.Close();
    if (round == ShownRound && heat == ShownHeat && status == ShownStatus && racers == ShownRacers)
        return;
    ShownRound = round;
    ShownHeat = heat;
    ShownStatus = status;
    ShownRacers = racers;
    RebuildBoard();
}

void TDisplayMain::RebuildBoard()
{
    setupStatements();
    Panel3->show();
    setMemoText(Memo1->toPlainText(), Qt::AlignLeft);
    UpdateId = NewIdText();

    const int layout = BoardStatusNames.indexOf(ShownStatus);
    if (layout < 0) {
        StatusPNL->setText("Ready");
        PushNow("Ready");
        return;
    }
    StatusPNL->setText(QString());
    const QString title = boardTitle(ShownRound, ShownHeat);
    Panel3->setText(title);

    switch (layout) {
    case 0:
        layoutReady();
        break;
    case 1:
        layoutDone();
        break;
    case 2:
        layoutChamp(title);
        break;
    case 3:
        layoutSweet16();
        break;
    case 4:
        layoutMemoList("Elite 8", Elite8Q, "Elite8");
        break;
    case 5:
        layoutMemoList("Final 4", Final4Q, "Final4");
        break;
    }
    FitGridColumns(SG1);
}

void TDisplayMain::layoutReady()
{
    Memo1->hide();
    Panel3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel3->show();
    SG1->SetColCount(3);
    SG1->SetRowCount(5);
    SG1->SetFixedRows(1);
    SG1->SetCell(0, 0, "Lane");
    SG1->SetCell(1, 0, "Car ID");
    SG1->SetCell(2, 0, "Driver");
    setGridColor(StageColor->color);
    SG1->show();

    const QSet<int> absent = DMO->AbsentRacers();
    TcsQuery &q = DMO->HeatQ;
    q.Close();
    q.SetParam("racers", ShownRacers);
    q.SetParam("round", ShownRound);
    q.SetParam("heat_number", ShownHeat);
    q.Open();
    for (int row = 1; !q.Eof(); q.Next(), ++row) {
        SG1->SetCell(0, row, QString::number(q.FieldInt("LANE_NUMBER") + 1));
        SG1->SetCell(1, row, q.FieldText("CAR_ID"));
        SG1->SetCell(2, row, driverCell(q.FieldText("NAME"), absent.contains(q.FieldInt("DRIVER_ID"))));
    }
    q.Close();
    FitGridColumns(SG1);
    PushNow("Ready");
}

void TDisplayMain::layoutDone()
{
    Memo1->hide();
    Panel3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel3->show();
    setGridColor(FinishColor->color);
    SG1->show();
    // Header and the four places; a board shown before (eight Sweet 16 rows,
    // or none at all) would otherwise leave stale or missing rows.
    SG1->SetRowCount(5);
    SG1->SetFixedRows(1);
    SG1->SetColCount(4);
    const QStringList header = {"Finish", "Driver", "Car ID", "Lane"};
    for (int c = 0; c < 4; ++c)
        SG1->SetCell(c, 0, header[c]);
    // Each label is the place stored for its lane, so a dead heat shows two
    // "1st" and a lane without a place none.
    for (int r = 1; r <= 4; ++r)
        SG1->SetCell(0, r, QString());

    HeatDoneQ.SetParam("Racers", ShownRacers);
    HeatDoneQ.SetParam("round", ShownRound);
    HeatDoneQ.SetParam("heat_number", ShownHeat);
    // Lane times from a finish timer get a column of their own.
    const QMap<int, double> times = DMO->HeatLaneTimes(ShownRacers, ShownRound, ShownHeat);
    if (!times.isEmpty()) {
        SG1->SetColCount(5);
        SG1->SetCell(4, 0, "Time");
    }
    const QSet<int> absent = DMO->AbsentRacers();
    HeatDoneQ.Open();
    const QStringList places = {"1st", "2nd", "3rd", "4th"};
    for (int row = 1; !HeatDoneQ.Eof(); HeatDoneQ.Next(), ++row) {
        const int finish = HeatDoneQ.FieldIsNull("FINISH") ? 0 : HeatDoneQ.FieldInt("FINISH");
        SG1->SetCell(0, row, finish >= 1 && finish <= 4 ? places[finish - 1] : QString());
        SG1->SetCell(
            1, row,
            driverCell(HeatDoneQ.FieldText("Driver_Name"), absent.contains(HeatDoneQ.FieldInt("DRIVER_ID"))));
        SG1->SetCell(2, row, "    " + HeatDoneQ.FieldText("CAR_ID"));
        const int lane = HeatDoneQ.FieldInt("LANE_NUMBER");
        SG1->SetCell(3, row, QString::number(lane + 1));
        if (!times.isEmpty())
            SG1->SetCell(4, row, times.contains(lane) ? QString::number(times[lane], 'f', 3) : QString());
    }
    HeatDoneQ.Close();
    PushNow("Done");
}

void TDisplayMain::layoutChamp(const QString &title)
{
    Memo1->show();
    SG1->hide();
    Panel3->hide();
    setMemoColor(FinishColor->color);
    ChampQ.SetParam("racers", ShownRacers);
    ChampQ.Open();
    QString text = title;
    if (!ChampQ.IsEmpty())
        text = QString("  %1 Champion\n           %2\n\n__________________________________\n\n\n"
                       "      %3\n__________________________________")
                   .arg(MeetName(), QString::number(MeetYear()),
                        carAndName(ChampQ.FieldText("CAR_ID"), ChampQ.FieldText("Driver_Name")));
    ChampQ.Close();
    setMemoText(text, Qt::AlignCenter);
    PushNow("Champ");
}

void TDisplayMain::layoutSweet16()
{
    setGridColor(Qt::white);
    Memo1->hide();
    Panel3->setText("Sweet 16");
    Panel3->setAlignment(Qt::AlignCenter);
    Panel3->show();
    SG1->show();
    SG1->SetColCount(2);
    SG1->SetFixedRows(0);
    SG1->SetRowCount(8);
    Sweet16Q.Open();
    // At most 16 racers fit the two columns; further rows are not shown.
    for (int j = 0; j < 16 && !Sweet16Q.Eof(); Sweet16Q.Next(), ++j)
        SG1->SetCell(j / 8, j % 8, carAndName(Sweet16Q.FieldText("CAR_ID"), Sweet16Q.FieldText("DRIVER_NAME")));
    Sweet16Q.Close();
    FitGridColumns(SG1);
    PushNow("Sweet16");
}

void TDisplayMain::layoutMemoList(const QString &heading, TcsQuery &query, const QString &status)
{
    setMemoColor(Qt::white);
    Memo1->show();
    Panel3->hide();
    SG1->hide();
    QStringList lines = {heading, QString()};
    query.Open();
    for (; !query.Eof(); query.Next())
        lines << carAndName(query.FieldText("CAR_ID"), query.FieldText("DRIVER_NAME"));
    query.Close();
    setMemoText(lines.join('\n'), Qt::AlignLeft);
    PushNow(status);
}

void TDisplayMain::showEvent(QShowEvent *event)
{
    // Only a show by the program restores; a window put back after a frame
    // change or restored from the task bar keeps its place and size.
    if (!event->spontaneous() && !m_reframing)
        RestoreWindow(this);
    QMainWindow::showEvent(event);
}

void TDisplayMain::closeEvent(QCloseEvent *event)
{
    SaveWindow(this);
    // Hidden, not destroyed: refreshes and pushes go on.
    event->accept();
}

void TDisplayMain::Close1Click()
{
    close();
}

void TDisplayMain::Font1Click()
{
    if (!FontDialog1->Execute(this))
        return;
    applyBoardFont(FontDialog1->font);
    update();
}

void TDisplayMain::StageColor1Click()
{
    if (StageColor->Execute(this))
        setMemoColor(StageColor->color);
    RebuildBoard();
}

void TDisplayMain::FinishColor1Click()
{
    if (FinishColor->Execute(this))
        setMemoColor(FinishColor->color);
    RebuildBoard();
}

void TDisplayMain::Refresh1Click()
{
    RebuildBoard();
}

void TDisplayMain::BorderStyle1Click()
{
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, !(windowFlags() & Qt::FramelessWindowHint));
    // Changing the frame hides a shown window; put it back.
    if (visible) {
        m_reframing = true;
        show();
        m_reframing = false;
    }
}

void TDisplayMain::Test1Click()
{
    ShowMsg("blank");
}
