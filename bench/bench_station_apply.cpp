// How long a display station takes to apply the heaviest updates a request
// line of the largest size accepted (1 MiB) can carry: one long memo line
// without blanks, a long title, one huge grid cell, the most cells, many
// memo lines. The station answers nobody while it applies, so each figure
// is also how long a station can be held by one request.
//
//   build/bin/bench_station_apply
#include "racerequest.h"
#include "tcsrace.h"
#include "tremotemain.h"
#include "trequestserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QByteArray request(const QByteArray &title, const QByteArray &grid, const QByteArray &memo, const QByteArray &status)
{
    static int n = 0;
    TRaceRequest r;
    r.UpdateId = QByteArray::number(++n).rightJustified(36, '0');
    r.BoardTitle = title;
    r.GridText = grid;
    r.MemoText = memo;
    r.Status = status;
    return r.Line();
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    TStationOptions options;
    options.ListenAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    options.AnnounceTo = QHostAddress(QStringLiteral("127.0.0.1"));
    TRemoteMain station(options);
    station.show();
    QCoreApplication::processEvents();

    // Room for the escapes and the other records under the line cap.
    const qsizetype room = TRequestServer::MaxLineLength - 1024;
    QByteArray cells = "256#";
    while (cells.size() + 260 < room / 2)
        cells += QByteArray(255, ',') + "\r\n";
    QByteArray manyLines;
    while (manyLines.size() + 3 < room / 2)
        manyLines += "ab,";
    const struct
    {
        const char *name;
        QByteArray line;
    } cases[] = {
        {"memo, one line of 1 MiB without blanks", request("", "", QByteArray(room, 'x'), "Elite8")},
        {"title of 1 MiB", request(QByteArray(room, 'T'), "1#x", "", "Ready")},
        {"grid cell of 1 MiB", request("t", "1#" + QByteArray(room, 'c'), "", "Ready")},
        {"grid of the most cells", request("t", cells, "", "Done")},
        {"memo of the most short lines", request("", "", manyLines, "Final4")},
        {"an ordinary line-up", request("Round - 1  Heat - 1", "3#Lane,Car ID,Driver\r\n1,17,Ann Lee\r\n2,4,Bo Chen", "", "Ready")},
    };
    for (const auto &c : cases) {
        const TRequestLine line = TRequestLine::Split(c.line.chopped(2));
        QElapsedTimer t;
        t.start();
        TcsRace(station).Execute(line.Buffer);
        const double apply = t.nsecsElapsed() / 1e6;
        // Drawing the new board is part of the time the station is held.
        station.grab();
        QCoreApplication::processEvents();
        std::printf("%-42s %8.1f kB line: applied in %8.1f ms, shown in %8.1f ms\n", c.name, c.line.size() / 1024.0,
                    apply, t.nsecsElapsed() / 1e6);
        std::fflush(stdout);
    }
    return 0;
}
