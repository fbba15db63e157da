/*
 * Builds the display station's window: a Display tab with a title label, grid and memo, a
 * Connection tab holding a newest-first log, a request server that hands each RACE request to
 * TcsRace, a UDP socket and two timers. Timer1Timer runs at first show and re-arms itself each
 * second, announcing StationToken by broadcast; ConectionTMR drops the token back to NoBoardToken
 * every TokenResetMs. ApplyLayout picks which display widgets show, and in which colours, for a
 * status index, and afterApplied optionally prints what was shown. Font and colour menu choices
 * give the token a fresh id.
 */
#include "tremotemain.h"

#include "gridfiles.h"
#include "helpers.h"
#include "messages.h"
#include "persistence.h"
#include "tcsrace.h"
#include "trequestserver.h"
#include "tstringgrid.h"
#include "wiretext.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <cstdio>

namespace {

QWidget *named(QWidget *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Without auto-fill a palette colour is not painted behind a plain widget or label.
void setBackground(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

const QStringList &TRemoteMain::StatusNames()
{
    // The order is the layout index used by ApplyLayout; index 6 logs "Connected" instead of
    // "<status> Executed".
    static const QStringList names{"Ready", "Done", "Champ", "Sweet16", "Elite8", "Final4", "CONNECT"};
    return names;
}

TRemoteMain::TRemoteMain(const TStationOptions &options, QWidget *parent)
    : QMainWindow(parent), m_options(options)
{
    setObjectName("RemoteMain");
    setWindowTitle("RemoteMain");
    resize(806, 586);
    setBackground(this, QPalette::Window, QColor(0x9F, 0xCF, 0xFF));

    FontDialog1 = new TFontSetting("FontDialog1", this);
    FontDialog1->font = QFont("Georgia");
    FontDialog1->font.setPixelSize(64);
    StageColor = new TColorSetting("StageColor", this);
    StageColor->color = QColor(0xC5, 0xF4, 0xFE);
    FinishColor = new TColorSetting("FinishColor", this);
    FinishColor->color = QColor(0xD7, 0xB9, 0xFF);

    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    PageControl1 = new QTabWidget(central);
    named(PageControl1, "PageControl1");
    outer->addWidget(PageControl1, 1);
    ReadyPNL = new QLabel("Ready", central);
    named(ReadyPNL, "ReadyPNL");
    // A thin strip, visible only while StationToken holds something other than NoBoardToken.
    ReadyPNL->setFixedHeight(12);
    setBackground(ReadyPNL, QPalette::Window, QColor(0x80, 0xFF, 0x80));
    ReadyPNL->setAlignment(Qt::AlignCenter);
    QFont small = ReadyPNL->font();
    small.setPixelSize(10);
    ReadyPNL->setFont(small);
    ReadyPNL->hide();
    outer->addWidget(ReadyPNL);
    setCentralWidget(central);

    auto *display = new QWidget;
    auto *displayLayout = new QVBoxLayout(display);
    displayLayout->setContentsMargins(0, 0, 0, 0);
    displayLayout->setSpacing(0);
    Panel3 = new QLabel(display);
    named(Panel3, "Panel3");
    setBackground(Panel3, QPalette::Window, Qt::yellow);
    Panel3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SG1 = new TStringGrid(display);
    named(SG1, "SG1");
    SG1->SetColCount(4);
    SG1->SetRowCount(5);
    SG1->SetFixedRows(1);
    {
        QPalette p = SG1->palette();
        // Fixed cells draw with the Button role, so this keeps the header row white.
        p.setColor(QPalette::Button, Qt::white); // fixed cells are white
        SG1->setPalette(p);
    }
    SG1->setShowGrid(true);
    SG1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SG1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Memo1 = new QTextEdit(display);
    named(Memo1, "Memo1");
    Memo1->setReadOnly(true);
    displayLayout->addWidget(Panel3);
    displayLayout->addWidget(SG1, 1);
    displayLayout->addWidget(Memo1, 1);
    PageControl1->addTab(display, "Display");

    auto *connection = new QWidget;
    auto *connectionLayout = new QVBoxLayout(connection);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    Button3 = new QPushButton("Clear Memo Field", connection);
    named(Button3, "Button3");
    ComMemo = new QPlainTextEdit(connection);
    named(ComMemo, "ComMemo");
    ComMemo->setReadOnly(true);
    ComMemo->setPlainText("Communications Actions");
    connectionLayout->addWidget(Button3);
    connectionLayout->addWidget(ComMemo, 1);
    PageControl1->addTab(connection, "Connection");
    connect(Button3, &QPushButton::clicked, this, &TRemoteMain::Button3Click);

    QMenuBar *menu = menuBar();
    menu->addAction("Close", this, &TRemoteMain::Close1Click)->setObjectName("Close1");
    QMenu *optionsMenu = menu->addMenu("Options");
    optionsMenu->setObjectName("Options1");
    optionsMenu->addAction("Font", this, &TRemoteMain::Font1Click)->setObjectName("Font1");
    optionsMenu->addAction("Stage Color", this, &TRemoteMain::StageColor1Click)->setObjectName("StageColor1");
    optionsMenu->addAction("Finish Color", this, &TRemoteMain::FinishColor1Click)->setObjectName("FinishColor1");
    menu->addAction("Border Style", this, &TRemoteMain::BorderStyle1Click)->setObjectName("BorderStyle1");

    WSocket = new QUdpSocket(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    // Single-shot and restarted at the end of each tick, so ticks never overlap and the second
    // counts from the end of the previous one.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TRemoteMain::Timer1Timer);
    ConectionTMR = new QTimer(this);
    ConectionTMR->setObjectName("ConectionTMR");
    // Repeating: every TokenResetMs (30000 by default) the token falls back to NoBoardToken, which
    // hides ReadyPNL at the next announcement tick.
    ConectionTMR->setInterval(m_options.TokenResetMs);
    connect(ConectionTMR, &QTimer::timeout, this, &TRemoteMain::ConectionTMRTimer);
    ConectionTMR->start();

    // RB1: the dispatcher of the request server, RACE served by TcsRace.
    RemoteDataAS = new TRequestServer(this);
    RemoteDataAS->setObjectName("RemoteDataAS");
    RemoteDataAS->SetBanner("Welcome to MidWare server");
    RemoteDataAS->SetClientTimeout(300 * 1000);
    RemoteDataAS->SetTimeoutTestInterval(30 * 1000);
    // Each RACE request gets a fresh TcsRace bound to this window, run on the request's buffer.
    RemoteDataAS->AddFunction("RACE", [this](const QByteArray &buffer) { TcsRace(*this).Execute(buffer); });
    // A taken port is only logged; the window still runs and IsServing reports false.
    if (!RemoteDataAS->Listen(m_options.ListenAddress, RequestPort))
        LogFirst("Cannot serve updates on port 24001: " + RemoteDataAS->ErrorString());

    // Starts with no board, so ReadyPNL stays hidden until the token changes.
    StationToken = NoBoardToken;
    applyBoardFont();
}

TRemoteMain::~TRemoteMain()
{
    RemoteDataAS->Stop();
    // Geometry is saved here and restored at first show.
    SaveWindow(this);
}

bool TRemoteMain::IsServing() const
{
    return RemoteDataAS->IsListening();
}

QString TRemoteMain::ServerError() const
{
    return RemoteDataAS->ErrorString();
}

void TRemoteMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showEvent also fires on later shows, such as after BorderStyle1Click; the restore and first
    // announcement must happen once only.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    RestoreWindow(this);
    applyBoardFont();
    setBackground(Memo1, QPalette::Base, FinishColor->color);
    Memo1->show();
    Panel3->hide();
    SG1->hide();
    // The first announcement goes out at once rather than a second after showing; the tick then
    // re-arms itself.
    Timer1Timer();
}

void TRemoteMain::closeEvent(QCloseEvent *event)
{
    // Serving and announcing stop as soon as the window closes, before destruction.
    RemoteDataAS->Stop();
    Timer1->stop();
    QMainWindow::closeEvent(event);
}

void TRemoteMain::applyBoardFont()
{
    Memo1->setFont(FontDialog1->font);
    SG1->setFont(FontDialog1->font);
    Panel3->setFont(FontDialog1->font);
}

void TRemoteMain::LogFirst(const QString &line)
{
    // New lines go on top, so the log reads newest first and the truncation in Timer1Timer drops
    // the oldest.
    QTextCursor c(ComMemo->document());
    c.movePosition(QTextCursor::Start);
    c.insertText(line + '\n');
}

void TRemoteMain::LogLast(const QString &line)
{
    ComMemo->appendPlainText(line);
}

void TRemoteMain::Timer1Timer()
{
    Timer1->stop();
    LogFirst("GUID - " + StationToken);
    bool sent = false;
    // Binds only when unbound; after a failure close() unbinds, so the next tick binds again. The
    // share and reuse flags let several stations on one host use the same source port.
    if (WSocket->state() != QAbstractSocket::BoundState)
        WSocket->bind(m_options.ListenAddress, AnnounceSourcePort,
                      QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    if (WSocket->state() == QAbstractSocket::BoundState)
        sent = WSocket->writeDatagram(ToWire(StationToken), m_options.AnnounceTo, AnnouncePort) >= 0;
    if (!sent) {
        // Try again with a fresh socket at the next tick rather than stop
        // announcing for good (a network that comes up late, a cable plugged
        // in after start).
        LogFirst("Announcement not sent: " + WSocket->errorString());
        WSocket->close();
    }
    const QString log = ComMemo->toPlainText();
    // A log of 20500 characters is cut to its first 20000, keeping the newest lines; the cut may
    // fall inside a line.
    if (log.size() > MaxLogLength)
        ComMemo->setPlainText(log.left(MaxLogLength));
    ReadyPNL->setVisible(StationToken != NoBoardToken);
    Timer1->start();
}

void TRemoteMain::ConectionTMRTimer()
{
    StationToken = NoBoardToken;
}

void TRemoteMain::setMemoAlignment(Qt::Alignment a)
{
    QTextCursor c(Memo1->document());
    // Merging the format into every block aligns text already present; setAlignment alone affects
    // only the current paragraph.
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setAlignment(a);
    c.mergeBlockFormat(f);
    Memo1->setAlignment(a);
}

void TRemoteMain::setGridBackground(const QColor &c)
{
    QPalette p = SG1->palette();
    p.setColor(QPalette::Base, c);
    SG1->setPalette(p);
    // Cells already made carry their own background.
    for (int r = SG1->FixedRows(); r < SG1->RowCount(); ++r)
        for (int col = 0; col < SG1->ColCount(); ++col)
            if (QTableWidgetItem *it = SG1->item(r, col))
                it->setBackground(c);
}

void TRemoteMain::fitGridColumns()
{
    FitGridColumns(SG1);
    // The view draws cell text inside a margin of its style on each side;
    // without it the widest text of a column would be elided.
    const int margin = 2 * (SG1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, SG1) + 1);
    for (int c = 0; c < SG1->ColCount(); ++c)
        SG1->setColumnWidth(c, SG1->columnWidth(c) + margin);
}

void TRemoteMain::ApplyLayout(int index)
{
    // value() yields an empty string for an index outside 0..6, which then logs " Executed" and
    // falls to the white left-aligned memo.
    const QString status = StatusNames().value(index);
    LogFirst(index == 6 ? QStringLiteral("Connected") : status + " Executed");
    // Ready (0), Done (1) and Sweet16 (3) use the grid; Champ (2) a centred memo in the finish
    // colour; indexes 4 to 6 a left-aligned memo on white.
    const bool gridLayout = index <= 1 || index == 3;
    Panel3->setVisible(gridLayout);
    SG1->setVisible(gridLayout);
    Memo1->setVisible(!gridLayout);
    if (gridLayout) {
        Panel3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Ready uses the stage colour, Done the finish colour, Sweet16 white.
        setGridBackground(index == 0 ? StageColor->color : index == 1 ? FinishColor->color : QColor(Qt::white));
        fitGridColumns();
    } else if (index == 2) {
        setBackground(Memo1, QPalette::Base, FinishColor->color);
        setMemoAlignment(Qt::AlignHCenter);
    } else {
        setBackground(Memo1, QPalette::Base, Qt::white);
        setMemoAlignment(Qt::AlignLeft);
    }
}

void TRemoteMain::afterApplied(const QString &updateId, const QString &status)
{
    if (m_options.PrintApplied) {
        std::printf("applied %s %s\n", qPrintable(updateId), qPrintable(status));
        // What the grid shows, a row per "|" and the cells tab-separated.
        if (SG1->isVisibleTo(this)) {
            QStringList rows;
            for (int r = 0; r < SG1->RowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < SG1->ColCount(); ++c)
                    cells << SG1->Cell(c, r).trimmed();
                rows << cells.join('\t');
            }
            std::printf("grid %s %s\n", qPrintable(updateId), qPrintable(rows.join('|')));
        }
        // Flushed so a process reading from a pipe sees each line at once.
        std::fflush(stdout);
    }
}

void TRemoteMain::Close1Click()
{
    close();
}

void TRemoteMain::Font1Click()
{
    if (!FontDialog1->Execute(this))
        return;
    applyBoardFont();
    update();
}

void TRemoteMain::StageColor1Click()
{
    // The memo is recoloured only when a colour was chosen, but the token changes even if the
    // dialog was cancelled.
    if (StageColor->Execute(this))
        setBackground(Memo1, QPalette::Base, StageColor->color);
    // The next update, though unchanged, is applied in full in the new colours.
    StationToken = NewIdText();
}

void TRemoteMain::FinishColor1Click()
{
    if (FinishColor->Execute(this))
        setBackground(Memo1, QPalette::Base, FinishColor->color);
    StationToken = NewIdText();
}

void TRemoteMain::BorderStyle1Click()
{
    const bool visible = isVisible();
    // Changing window flags hides a visible window, hence the show() that follows.
    setWindowFlag(Qt::FramelessWindowHint, !(windowFlags() & Qt::FramelessWindowHint));
    if (visible)
        show();
}

void TRemoteMain::Button3Click()
{
    ComMemo->clear();
}
