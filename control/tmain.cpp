/*
 * Builds and runs the race-control main window: a coloured band with the racer count, database
 * menu and About button, a tab widget holding the roster grid and the heats page, and a row of
 * commands on the menu bar. Each bar command with a handler runs through Guarded, so a failure
 * shows an error instead of ending the program. The window's first show runs FormShow, which
 * prepares the tables, sets the grid columns, puts back the saved layout and timer settings, and
 * enables the database commands only when connected. A later reconnect or database restore enables
 * them again. Roster edits end in AfterRosterEdit, and closing also closes the board window and
 * emits Closed.
 */
#include "tmain.h"
#include "aboutbox.h"
#include "environment.h"
#include "heatspage.h"
#include "inifile.h"
#include "messages.h"
#include "persistence.h"
#include "raceconnection.h"
#include "resultsmenu.h"
#include "tanalysisform.h"
#include "tstandingsform.h"
#include "tdatabasemenu.h"
#include "tcsencrypt.h"
#include "tdbgrid.h"
#include "tdbnavigator.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "tdnaform.h"
#include "tdummycarsform.h"
#include "teditdriverform.h"
#include "theatstimer.h"
#include "treconnector.h"
#include "treportform.h"
#include "ttimersettingsform.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

// Set by the first TMain constructed and cleared by its destructor only when it still points at
// that window.
TMain *Main = nullptr;

namespace {
// Title click order codes: the two digits in front of "<field>#".
const QString kOrderCodes = QStringLiteral("01_DRIVER_ID#02_CAR_ID#03_NAME_LAST#04_IS_ACTIVE#05_DUMMY_CAR#");
}

TMain::TMain(QWidget *parent) : QMainWindow(parent)
{
    // A second window leaves Main pointing at the first one.
    if (!Main)
        Main = this;
    setObjectName("Main");
    setWindowTitle("Velloran Control Panel");
    setFont(QFont("MS Sans Serif", 8));
    resize(700, 662);

    // The data module opens the database with this passphrase right after
    // this window exists.
    Env::CredentialPassphrase = CredentialPassphraseSetting();

    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // Fixed 25-pixel band; RacersLBL is filled from the heats page's RaceSizeChanged signal, not
    // read from the database here.
    Panel4 = new QWidget(central);
    Panel4->setObjectName("Panel4");
    Panel4->setFixedHeight(25);
    Panel4->setAutoFillBackground(true);
    QPalette band = Panel4->palette();
    band.setColor(QPalette::Window, QColor(0xFF, 0xB9, 0x97));
    Panel4->setPalette(band);
    auto *bandLay = new QHBoxLayout(Panel4);
    bandLay->setContentsMargins(8, 0, 8, 0);
    const QFont bandFont("Times New Roman", 12, QFont::Bold);
    Label1 = new QLabel("Racers:", Panel4);
    Label1->setObjectName("Label1");
    Label1->setFont(bandFont);
    RacersLBL = new QLabel(Panel4);
    RacersLBL->setObjectName("RacersLBL");
    RacersLBL->setFont(bandFont);
    RacersLBL->setMinimumWidth(60);
    bandLay->addWidget(Label1);
    bandLay->addWidget(RacersLBL);
    bandLay->addStretch();
    // The menu bar has no room left: the database commands sit in the band.
    auto *database = new TDatabaseMenu(this);
    bandLay->addWidget(database->BandWidget(Panel4));
    // Runs after a restore: the commands follow the new connection state, and only a connected
    // database gets a fresh racer count, round statuses and a grid rebound to the new table.
    connect(database, &TDatabaseMenu::DatabaseRestored, this, [this] {
        // A database that did not open at start-up may be usable now.
        for (QAction *a : DatabaseCommands())
            a->setEnabled(DMO->Connected());
        if (!DMO->Connected())
            return;
        AfterRosterEdit();
        DriverGrid->SetDataSource(DMO->DriverTBL);
    });
    lay->addWidget(Panel4);

    PC1 = new QTabWidget(central);
    PC1->setObjectName("PC1");
    lay->addWidget(PC1, 1);

    DriverTS = new QWidget;
    DriverTS->setObjectName("DriverTS");
    auto *driverLay = new QVBoxLayout(DriverTS);
    driverLay->setContentsMargins(0, 0, 0, 0);
    driverLay->setSpacing(0);
    auto *strip = new QWidget(DriverTS);
    auto *stripLay = new QHBoxLayout(strip);
    stripLay->setContentsMargins(2, 2, 2, 2);
    dbn = new TDBNavigator(strip);
    dbn->setObjectName("dbn");
    CountED = new QLineEdit(strip);
    CountED->setObjectName("CountED");
    CountED->setReadOnly(true);
    CountED->setFixedWidth(60);
    stripLay->addWidget(dbn);
    stripLay->addWidget(CountED);
    stripLay->addStretch();
    driverLay->addWidget(strip);
    DriverGrid = new TDBGrid(DriverTS);
    DriverGrid->setObjectName("DriverGrid");
    // Tagged like the stage windows' grid, so the operator's column widths are kept between runs.
    SetControlTag(DriverGrid);
    DriverGrid->SetRowTint(QColor(0xCC, 0xFF, 0xFF));
    driverLay->addWidget(DriverGrid, 1);
    dbn->SetGrid(DriverGrid);
    // Title clicks go through Guarded, so a failure to switch the index is shown as an error.
    connect(DriverGrid, &TDBGrid::TitleClicked, this,
            [this](const QString &field) { Guarded([&] { DriverGridTitleButtonClick(field); }); });
    PC1->addTab(DriverTS, "Drivers");

    RunTS = new QWidget;
    RunTS->setObjectName("RunTS");
    auto *runLay = new QVBoxLayout(RunTS);
    runLay->setContentsMargins(0, 0, 0, 0);
    HeatsPage = new THeatsPage(RunTS);
    runLay->addWidget(HeatsPage);
    connect(HeatsPage, &THeatsPage::RaceSizeChanged, this,
            [this](int raceSize) { RacersLBL->setText(QString::number(raceSize)); });
    PC1->addTab(RunTS, "Heats");
    // Created after HeatsPage because it wires itself into that page; its log file sits in the
    // program folder.
    HeatsTimer = new THeatsTimer(HeatsPage, Env::AppDir + "TimerLog.txt");

    // Both settings start from the page's own font and colour; RestoreWindow in FormShow may
    // replace them, and FormShow then pushes them back to the page.
    FontDialog1 = new TFontSetting("FontDialog1", this);
    FontDialog1->font = HeatsPage->ButtonFont();
    ColorDialog1 = new TColorSetting("ColorDialog1", this);
    ColorDialog1->color = HeatsPage->HighlightColor();
    PC1->setCurrentWidget(DriverTS);
    setCentralWidget(central);

    QMenuBar *bar = menuBar();
    // Thirteen commands share the 700-pixel bar: keep the items tight enough
    // that none of them hides behind the overflow button.
    bar->setStyleSheet("QMenuBar::item { padding: 3px 1px; } QMenuBar { spacing: 0px; }");
    QFont barFont = font();
    barFont.setPointSizeF(7.5);
    bar->setFont(barFont);
    // Close gets no handler here and is connected directly, so it bypasses Guarded and stays
    // enabled without a database.
    Close1 = addCommand(bar, "Close1", "Close", nullptr);
    connect(Close1, &QAction::triggered, this, &QWidget::close);
    EditDrivers1 = addCommand(bar, "EditDrivers1", "Edit Drivers", &TMain::EditDrivers1Click);
    DummyCars1 = addCommand(bar, "DummyCars1", "Dummy Cars", &TMain::DummyCars1Click);
    RunRace1 = addCommand(bar, "RunRace1", "Run Race", &TMain::RunRace1Click);
    StagingSheets1 = addCommand(bar, "StagingSheets1", "Staging Sheets", &TMain::StagingSheets1Click);
    Sweet161 = addCommand(bar, "Sweet161", "Sweet 16", &TMain::Sweet161Click);
    Elite81 = addCommand(bar, "Elite81", "Elite 8", &TMain::Elite81Click);
    Final41 = addCommand(bar, "Final41", "Final 4", &TMain::Final41Click);
    DisplayScreen1 = addCommand(bar, "DisplayScreen1", "Display Screen", &TMain::DisplayScreen1Click);
    ClearResults1 = addCommand(bar, "ClearResults1", "Clear Results", &TMain::ClearResults1Click);
    PrintAnalysis1 = addCommand(bar, "PrintAnalysis1", "Print Analysis", &TMain::PrintAnalysis1Click);
    // Results1 is a menu, not an action, so DatabaseCommands enables it through its menuAction.
    Results1 = AddResultsMenu(this, bar);
    // The standings follow every Accept without being reopened.
    connect(HeatsPage, &THeatsPage::FinishesStored, this, [] {
        if (StandingsForm)
            StandingsForm->Refresh();
    });
    Timer1 = addCommand(bar, "Timer1", "Timer", &TMain::Timer1Click);

    SimulationRun1 = new QMenu("Simulation Run", this);
    SimulationRun1->setObjectName("SimulationRun1");
    QMenu *rounds = SimulationRun1->addMenu("Rounds 1-4");
    rounds->setObjectName("Rounds141");
    TwoRounds1 = rounds->addAction("Two Rounds");
    TwoRounds1->setObjectName("TwoRounds1");
    ThreeRounds1 = rounds->addAction("Three Rounds");
    ThreeRounds1->setObjectName("ThreeRounds1");
    FourRounds1 = rounds->addAction("Four Rounds");
    FourRounds1->setObjectName("FourRounds1");
    S16Sim1 = SimulationRun1->addAction("S16 Sim");
    S16Sim1->setObjectName("S16Sim1");
    E8Sim1 = SimulationRun1->addAction("E8 Sim");
    E8Sim1->setObjectName("E8Sim1");
    F4Sim1 = SimulationRun1->addAction("F4 Sim");
    F4Sim1->setObjectName("F4Sim1");
    bar->addMenu(SimulationRun1);
    // Hidden until FormShow finds debug mode, but still listed in DatabaseCommands, so its enabled
    // state follows the connection either way.
    SimulationRun1->menuAction()->setVisible(false);
    ConnectSimulationCommands();

    // Kept off the command row, which the commands fill to its last pixel:
    // a "?" at the right end of the Racers band.
    About1 = new QAction("About Velloran", this);
    About1->setObjectName("About1");
    About1->setShortcut(QKeySequence::HelpContents);
    connect(About1, &QAction::triggered, this, [this] { ShowAboutBox(this); });
    addAction(About1);
    auto *aboutButton = new QToolButton(Panel4);
    aboutButton->setObjectName("AboutBTN");
    aboutButton->setDefaultAction(About1);
    aboutButton->setText("?");
    aboutButton->setToolTip("About Velloran (F1)");
    aboutButton->setAutoRaise(true);
    Panel4->layout()->addWidget(aboutButton);
}

TMain::~TMain()
{
    SaveWindow(this);
    if (Main == this)
        Main = nullptr;
}

// A null handler leaves the action unconnected; any other handler is called on this window inside
// Guarded.
QAction *TMain::addCommand(QMenuBar *bar, const char *name, const QString &caption, void (TMain::*handler)())
{
    QAction *a = bar->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return a;
}

// RunReconnecting returns an error text, which is empty when the handler succeeded; only a
// non-empty text is shown.
void TMain::Guarded(const std::function<void()> &handler)
{
    // A failed command shows the error and leaves the window usable.
    const QString error = RunReconnecting(handler);
    if (!error.isEmpty())
        ShowError(error);
}

void TMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown keeps FormShow to the first show; showing the window again after a hide does not
    // reload tables or settings.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMain::FormShow()
{
    // The tables are opened first so that the grid has its columns when its
    // saved layout is put back.
    QString error;
    const bool connected = DMO->Connected();
    if (!connected) {
        // Opening the database may have said why already (a LOCAL file);
        // otherwise it kept why for this window to say.
        if (!RaceConnection::FailureReported()) {
            error = RaceConnection::LastFailure();
            if (error.isEmpty())
                error = QStringLiteral(
                    "The race database is not connected: the commands that need it are disabled.");
        }
        // Put right later ("Reconnect now" after the server was started or
        // DBName.ini corrected), the commands come back without a restart.
        connect(&RaceReconnector(), &TReconnector::Reconnected, this, [this] {
            if (EditDrivers1->isEnabled() || !DMO->Connected())
                return;
            // If preparing the tables fails, the commands stay disabled, so a later reconnect can
            // try again.
            try {
                DMO->PrepareTables();
            } catch (const std::exception &e) {
                ShowError(QString::fromUtf8(e.what()));
                return;
            }
            DriverGrid->SetDataSource(DMO->DriverTBL);
            for (QAction *a : DatabaseCommands())
                a->setEnabled(true);
            CountED->setText(QString::number(DMO->RacerCount));
        });
    } else {
        // A failure here is kept and shown only after the grid, layout and settings are set up, so
        // the window is still complete.
        try {
            DMO->PrepareTables();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    DriverGrid->SetDataSource(DMO->DriverTBL);
    DriverGrid->SetColumns({{"CAR_ID", "Car ID", 10, true, false, Qt::AlignRight | Qt::AlignVCenter},
                            {"NAME_FIRST", "First", 30, true},
                            {"NAME_LAST", "Last", 21, true}});
    // Must come after SetColumns, so the saved widths land on these columns.
    RestoreWindow(this);
    HeatsPage->SetButtonFont(FontDialog1->font);
    HeatsPage->SetHighlightColor(ColorDialog1->color);
    if (DebugMode())
        SimulationRun1->menuAction()->setVisible(true);
    {
        // The ini object only lives for the load of the timer settings.
        const TIniFile ini(Env::UserIniFileName);
        HeatsTimer->Apply(TTimerSettings::Load(ini));
    }
    // Computed after RestoreWindow, because the page step depends on how many rows the restored
    // size shows.
    SetPageStep();
    DriverGrid->SetCurrentRow(0);
    // Without the race database every command but "Close" would only fail.
    for (QAction *a : DatabaseCommands())
        a->setEnabled(connected);
    // With an error, the racer count is left blank.
    if (!error.isEmpty()) {
        ShowError(error);
        return;
    }
    if (connected)
        CountED->setText(QString::number(DMO->RacerCount));
}

// Close1 and About1 are the only bar or window actions left out, so they work without a database.
QList<QAction *> TMain::DatabaseCommands() const
{
    return {EditDrivers1,
            DummyCars1,
            RunRace1,
            StagingSheets1,
            Sweet161,
            Elite81,
            Final41,
            DisplayScreen1,
            ClearResults1,
            PrintAnalysis1,
            Results1->menuAction(),
            Timer1,
            SimulationRun1->menuAction()};
}

void TMain::closeEvent(QCloseEvent *event)
{
    // If the base handler refused the close, nothing else happens.
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The board window has no parent: left open it would keep the program,
    // and with it the race database, alive.
    if (DisplayMain)
        DisplayMain->close();
    emit Closed();
}

void TMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SetPageStep();
}

// Example: a grid showing 20 rows gives a page step of 19.
void TMain::SetPageStep()
{
    dbn->SetPageStep(DriverGrid->VisibleRowCount() - 1);
}

void TMain::DriverGridTitleButtonClick(const QString &fieldName)
{
    // Finds "<FIELD>#" and reads the two digits three characters before it. For "name_last",
    // "NAME_LAST#" is found at 26, and mid(23, 2) gives "03", so index 3, DRIVERS_LAST_NAME, is
    // chosen. A field not in the list gives -1 and returns here.
    const int pos = kOrderCodes.indexOf(fieldName.toUpper() + "#");
    if (pos < 3)
        return;
    static const char *indexes[] = {"DRIVERS_DRIVER_ID", "DRIVERS_CAR_ID", "DRIVERS_LAST_NAME",
                                    "DRIVERS_IS_ACTIVE", "DRIVERS_DUMMY_CAR"};
    // A match inside a longer name, such as "ID#", reads non-digits like "R_", which give 0 and
    // are ignored.
    const int code = kOrderCodes.mid(pos - 3, 2).toInt();
    if (code < 1 || code > 5)
        return;
    DMO->DriverTBL->SetIndexName(QLatin1String(indexes[code - 1]));
    DriverGrid->SetCurrentRow(0);
}

void TMain::EditDrivers1Click()
{
    TcsTable *table = DMO->DriverTBL;
    const QString filter = table->FilterText();
    // Back to the active racers however the visit ends. Each step keeps its
    // setting even when the reread fails (a lost connection), so the view is
    // right once the database is back; the first failure is the one reported.
    const auto restoreView = [&](std::exception_ptr failure) {
        const auto step = [&](const std::function<void()> &action) {
            try {
                action();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        };
        step([&] { table->SetFilterText(filter); });
        step([&] { table->SetFiltered(true); });
        DriverGrid->SetCurrentRow(0);
        if (failure)
            std::rethrow_exception(failure);
    };
    // Filter off and refreshed, so the editor sees every driver, not only the active ones.
    try {
        table->SetFiltered(false);
        table->SetFilterText(QString());
        table->Refresh();
        RunDriverEditor();
    } catch (...) {
        restoreView(std::current_exception());
    }
    restoreView(nullptr);
    AfterRosterEdit();
}

void TMain::RunDriverEditor()
{
    // Starts true, so the optimiser is not opened unless the editor cleared the flag.
    bool skip = true;
    {
        // The editor is destroyed at the end of this block, before the optimiser window opens.
        TEditDriverForm editor(this);
        editor.exec();
        skip = editor.SkipHeatAssignment;
    }
    if (!skip)
        ShowQualifyingOptimiser();
}

void TMain::AfterRosterEdit()
{
    // The count is refreshed before the round statuses are reset, and the field then shows the new
    // count.
    DMO->RefreshRacerCount();
    DMO->ResetRoundStatus();
    CountED->setText(QString::number(DMO->RacerCount));
}

void TMain::ShowQualifyingOptimiser()
{
    TDNAForm::Execute(this);
}

void TMain::StagingSheets1Click()
{
    ShowStagingSheets(this);
}

void TMain::RunRace1Click()
{
    // A race too small for one heat is refused by the page; the roster
    // commands then stay available to fix it.
    if (!HeatsPage->RunRace1Click())
        return;
    // Once a race runs, the roster commands are hidden; they are not restored anywhere in this
    // window.
    for (QAction *a : {RunRace1, EditDrivers1, ClearResults1, DummyCars1, PrintAnalysis1})
        a->setVisible(false);
    PC1->setCurrentWidget(RunTS);
}

void TMain::DisplayScreen1Click()
{
    if (!DisplayMain)
        new TDisplayMain(this);
    DisplayMain->show();
    DisplayMain->raise();
}

void TMain::PrintAnalysis1Click()
{
    TAnalysisForm::Execute(this);
}

void TMain::DummyCars1Click()
{
    TDummyCarsForm form(this);
    form.exec();
}

void TMain::Timer1Click()
{
    // The form edits the timer's current settings; Cancel leaves both the file and the timer
    // unchanged.
    TTimerSettingsForm form(HeatsTimer->Timer()->Settings(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    {
        // The settings are written to the user ini file before the timer gets them, so a failed
        // write leaves the running timer as it was.
        TIniFile ini(Env::UserIniFileName);
        form.Settings().Save(ini);
        ini.UpdateFile();
    }
    HeatsTimer->Apply(form.Settings());
}
