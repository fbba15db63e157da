#include "environment.h"
#include "quitonsignal.h"
#include "random.h"
#include "taworkfrm.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testcontrol.h"
#include "tmain.h"
#include "twebboards.h"
#include "twebboardspanel.h"
#include "twebserver.h"

#include <QApplication>
#include <QStatusBar>
#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
    reportDefinition.reset();
    dataModule.reset();
    return rc;
}
