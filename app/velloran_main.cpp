#include "environment.h"
#include "quitonsignal.h"
#include "random.h"
#include "taworkfrm.h"
#include "tdisplaymain.h"
#include "tbackupscheduler.h"
#include "tdmo.h"
#include "testcontrol.h"
#include "tmain.h"

#include <QApplication>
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
    // Closing the main window ends the run, whatever other windows are open.
    // Queued: the window finishes its closing first.
    QObject::connect(mainWindow.get(), &TMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    mainWindow->show();
    if (testControl)
        testControl->Attach(mainWindow.get());
    const int rc = app.exec();
    mainWindow.reset();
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
