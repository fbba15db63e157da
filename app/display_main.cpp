/*
 * Starts a display station: the option definitions live in one struct, so the no-display answer to
 * --help and --version and the full GUI parser describe the same options. After the GUI parser
 * runs, the environment is initialised, the parsed values are copied into TStationOptions, and a
 * TRemoteMain is built from them; it is either shown as a normal window or handed to a kiosk mode
 * object. A server that cannot listen is reported on standard error but does not stop the program.
 */
#include "commandline.h"
#include "environment.h"
#include "tkioskmode.h"
#include "tremotemain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <exception>

namespace {
// Holds each option once, because Describe may be applied to two parsers in one run.
struct TStationCommandLine
{
    QCommandLineOption announceTo{
        "announce-to", "Send announcements to ADDRESS instead of 255.255.255.255 (a directed broadcast).",
        "ADDRESS"};
    QCommandLineOption listen{"listen", "Serve updates on and announce from ADDRESS (default all).", "ADDRESS"};
    QCommandLineOption tokenReset{"token-reset-ms", "Token reset interval (for tests).", "MS"};
    QCommandLineOption printApplied{"print-applied", "Print each applied update (for tests)."};
    QCommandLineOption fullscreen{"fullscreen",
                                  "Kiosk mode: full screen without a frame, the mouse pointer hidden after a "
                                  "few seconds, the screen kept awake. Escape leaves full screen."};

    void Describe(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(
            "Display station of a race meet: shows the boards that Velloran sends over the local "
            "network (announces itself on UDP port 24000, serves updates on TCP port 24001).");
        parser.addOptions({fullscreen, announceTo, listen, tokenReset, printApplied});
    }
};
}

int main(int argc, char *argv[])
{
    const TStationCommandLine commandLine;
    if (AnswerInfoOptions(argc, argv, [&](QCommandLineParser &p) { commandLine.Describe(p); }))
        return 0;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    AddInfoOptions(parser);
    commandLine.Describe(parser);
    parser.process(app);
    try {
        InitEnvironment();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QCommandLineOption &announceTo = commandLine.announceTo;
    const QCommandLineOption &listen = commandLine.listen;
    const QCommandLineOption &tokenReset = commandLine.tokenReset;
    const QCommandLineOption &printApplied = commandLine.printApplied;

    TStationOptions options;
    // A value that is not an address ends the run with status 2 before any window is built.
    if (parser.isSet(announceTo) && !options.AnnounceTo.setAddress(parser.value(announceTo))) {
        std::fprintf(stderr, "Not an address: %s\n", qPrintable(parser.value(announceTo)));
        return 2;
    }
    if (parser.isSet(listen) && !options.ListenAddress.setAddress(parser.value(listen))) {
        std::fprintf(stderr, "Not an address: %s\n", qPrintable(parser.value(listen)));
        return 2;
    }
    if (parser.isSet(tokenReset))
        options.TokenResetMs = qMax(1, parser.value(tokenReset).toInt());
    options.PrintApplied = parser.isSet(printApplied);

    TRemoteMain main(options);
    // The station still runs without its server, so this message is only a warning.
    if (!main.IsServing())
        std::fprintf(stderr, "Cannot serve updates on port %d: %s\n", int(TRemoteMain::RequestPort),
                     qPrintable(main.ServerError()));
    if (parser.isSet(commandLine.fullscreen)) {
        // Parented to the station window, so the kiosk object is deleted along with it.
        auto *kiosk = new TKioskMode(&main);
        kiosk->Start();
        if (!kiosk->ScreenKeptAwake())
            std::fprintf(stderr, "The screen may blank: cannot inhibit the screen saver (%s)\n",
                         qPrintable(kiosk->InhibitError()));
    } else {
        main.show();
    }
    return app.exec();
}
