#include "environment.h"
#include "random.h"
#include "tdmo.h"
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

    // Start-up order matters: the main window sets the credential passphrase
    // that the data module opens the database with. These live for the whole
    // run and go in reverse order.
    auto mainWindow = std::make_unique<TMain>();
    auto dataModule = std::make_unique<TDMO>();
    // The report definition window (reports/) and the board window
    // (display/) are created here, hidden, once they exist.
    mainWindow->show();
    const int rc = app.exec();
    mainWindow.reset();
    dataModule.reset();
    return rc;
}
