// Time to lay out and write report PDFs: a long tie list and the staging
// sheet of a large round. Prints figures; not a test.
#include "environment.h"
#include "messages.h"
#include "taworkfrm.h"
#include "tcsprintstringgrid.h"
#include "tdmo.h"
#include "testracedb.h"
#include "treportform.h"
#include "treportsystem.h"
#include "tstringgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

// The offscreen platform has to be set before the QApplication is built, so that the report
// windows and the PDF output run with no display.
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedPrompter prompter;
    // The scoped prompter stays installed for the whole run, and main returns 1 at the end if it
    // recorded any error.
    TPrompterScope scope(&prompter);

    TTestRaceDb db;
    if (!db.IsValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(db.Error()));
        return 1;
    }
    TaWorkFrm format;

    for (int rows : {100, 1000, 5000}) {
        TStringGrid grid;
        grid.SetColCount(2);
        // One extra row holds the header that SetFixedRows(1) fixes, so data fills rows 1 to rows;
        // 100 rows make a 101-row grid.
        grid.SetRowCount(rows + 1);
        grid.SetCell(0, 0, "Car #");
        grid.SetCell(1, 0, "Name");
        grid.SetFixedRows(1);
        for (int r = 1; r <= rows; ++r) {
            grid.SetCell(0, r, QString::number(r));
            grid.SetCell(1, r, QStringLiteral("First%1 Last%1").arg(r));
        }
        TReportSystem rs;
        rs.Destination = TReportSystem::rdPdfFile;
        rs.PdfFileName = db.Dir() + "tielist.pdf";
        QElapsedTimer t;
        // Timing starts after the grid is filled, so each figure covers only building the print
        // job and writing the PDF.
        t.start();
        TcsPrintStringGrid print("Tie List", &format, &grid, &rs);
        print.Run();
        std::printf("tie list       %5d rows  %4d pages  %7.1f ms\n", rows, rs.PageCount(),
                    t.nsecsElapsed() / 1e6);
    }

    const int racers = 256;
    for (int i = 0; i < racers; ++i)
        db.AddRacer(QString::number(1000 + i), QStringLiteral("Last%1").arg(i),
                    QStringLiteral("First%1").arg(i), true, i);
    // Lane l gives car (heat*4 + lane*7) mod 256; heat 1 lane 2 gets 4+14=18, and since 7l mod 4
    // differs for each lane, every one of the 256 cars lands in exactly one slot.
    for (int heat = 0; heat < racers / 4; ++heat)
        for (int lane = 0; lane < 4; ++lane)
            db.AddHeat(racers, 0, heat, lane, (heat * 4 + lane * 7) % racers, lane + 1);
    DMO->RacerCount = racers;
    TReportForm form;
    form.ReportSystem->Destination = TReportSystem::rdPdfFile;
    form.ReportSystem->PdfFileName = db.Dir() + "staging.pdf";
    QElapsedTimer t;
    // The timer starts before PrintReport, so the staging figure includes its query.
    t.start();
    form.PrintReport(1);
    std::printf("staging sheet  %5d rows  %4d pages  %7.1f ms (query included)\n", racers,
                form.ReportSystem->PageCount(), t.nsecsElapsed() / 1e6);
    return prompter.errors.isEmpty() ? 0 : 1;
}
