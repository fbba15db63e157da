#include "commandline.h"
#include "environment.h"
#include "quitonsignal.h"
#include "random.h"
#include "taworkfrm.h"
#include "tdisplaymain.h"
#include "tbackupscheduler.h"
#include "tdmo.h"
#include "testcontrol.h"
#include "tfirstrunform.h"
#include "tmain.h"
#include "twebboards.h"
#include "twebboardspanel.h"
#include "twebserver.h"

#include <QApplication>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

namespace {
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        "Race control for a meet of gravity-powered model cars on a four-lane track: roster, heat "
        "schedule, results and display boards.\n\n"
        "Run from its build folder, Velloran keeps DBName.ini, its log and the race database beside "
        "the program. Installed, it keeps DBName.ini in $XDG_CONFIG_HOME/Quendar and the database "
        "and log in $XDG_DATA_HOME/Quendar, and offers to set up a database on the first start.");
}

// The embedded engine keeps lock files in /tmp/firebird unless told
// otherwise, and the first user to make that folder owns it, locking every
// other user out. An installed Velloran keeps its own, per user. (Two
// processes still cannot open one file: the engine locks the file itself.)
void usePrivateFirebirdLocks()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + "/velloran-" + QString::number(getuid());
    const QString folder = base + "/firebird";
    if (QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
    }
}
}

int main(int argc, char *argv[])
{
    if (AnswerInfoOptions(argc, argv, describe))
        return 0;
    QApplication app(argc, argv);
    // The installed icon and menu entry (hicolor theme, org.velloran.Velloran.desktop).
    QApplication::setWindowIcon(QIcon::fromTheme("org.velloran.Velloran"));
    QGuiApplication::setDesktopFileName("org.velloran.Velloran");
    {
        QCommandLineParser parser;
        AddInfoOptions(parser);
        describe(parser);
        parser.process(app);
    }
    try {
        InitEnvironment();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    Randomize();
    std::unique_ptr<TTestControl> testControl;
    if (TTestControl::Wanted())
        testControl = std::make_unique<TTestControl>();

    if (Env::Installed) {
        usePrivateFirebirdLocks();
        // First start: nothing names a database yet. An existing DBName.ini
        // is never touched.
        if (!QFileInfo::exists(Env::DBIniFileName)) {
            TFirstRunForm firstRun(Env::DBIniFileName, Env::DataDir, TFirstRunSetup::InstalledSchemaFile());
            if (testControl)
                testControl->AnswerFirstRun(&firstRun);
            if (firstRun.exec() != QDialog::Accepted)
                return 0;
        }
    }

    // Start-up order matters: the main window sets the credential passphrase
    // that the data module opens the database with. These live for the whole
    // run and go in reverse order.
    auto mainWindow = std::make_unique<TMain>();
    auto dataModule = std::make_unique<TDMO>();
    TQuitOnSignal quitOnSignal;
    auto reportDefinition = std::make_unique<TaWorkFrm>();
    // Hidden until "Display Screen"; it listens for display stations at once.
    auto board = std::make_unique<TDisplayMain>();
    // The boards for web browsers show what the board window shows, as it
    // changes; the main window shows where to find them.
    auto webBoards = std::make_unique<TWebBoards>(Env::UserIniFileName);
    QObject::connect(board.get(), &TDisplayMain::BoardRebuilt, webBoards->Server(), &TWebServer::BoardChanged);
    mainWindow->statusBar()->addPermanentWidget(new TWebBoardsPanel(webBoards.get()));
    // The board starts from the race as it stands, so a restarted program
    // shows its stations and browsers the current heat at once.
    if (DMO && DMO->Connected()) {
        try {
            board->RefreshBoardFromStatus();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    // Closing the main window ends the run, whatever other windows are open.
    // Queued: the window finishes its closing first.
    QObject::connect(mainWindow.get(), &TMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    mainWindow->show();
    if (testControl)
        testControl->Attach(mainWindow.get());
    const int rc = app.exec();
    mainWindow.reset();
    webBoards.reset();
    board.reset();
    // The last backup of the day, once nothing writes any more.
    if (DMO->Connected()) {
        const QString error = RaceBackups().BackupOnClose();
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    reportDefinition.reset();
    dataModule.reset();
    return rc;
}
