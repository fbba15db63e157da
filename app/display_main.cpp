#include "environment.h"
#include "tremotemain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    try {
        InitEnvironment();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription("Display station of a race meet");
    parser.addHelpOption();
    const QCommandLineOption announceTo(
        "announce-to", "Send announcements to ADDRESS instead of 255.255.255.255 (a directed broadcast).",
        "ADDRESS");
    const QCommandLineOption listen("listen", "Serve updates on and announce from ADDRESS (default all).",
                                    "ADDRESS");
    const QCommandLineOption tokenReset("token-reset-ms", "Token reset interval (for tests).", "MS");
    const QCommandLineOption printApplied("print-applied", "Print each applied update (for tests).");
    parser.addOptions({announceTo, listen, tokenReset, printApplied});
    parser.process(app);

    TStationOptions options;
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
    if (!main.IsServing())
        std::fprintf(stderr, "Cannot serve updates on port %d: %s\n", int(TRemoteMain::RequestPort),
                     qPrintable(main.ServerError()));
    main.show();
    return app.exec();
}
