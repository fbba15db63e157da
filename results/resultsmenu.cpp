/*
 * Builds the "Results" menu and adds it to the menu bar. addCommand turns each command into a
 * named QAction whose slot shows any std::exception in the standard error box. The local lambdas
 * print and exportCsv are shorthands that feed addCommand. One TReportSystem, owned by the menu,
 * serves all four print commands.
 */
#include "resultsmenu.h"

#include "messages.h"
#include "resultscommands.h"
#include "taworkfrm.h"
#include "treportsystem.h"
#include "tresultsreport.h"
#include "tstandingsform.h"

#include <QMenu>
#include <QMenuBar>

namespace {
template <typename F>
void addCommand(QMenu *menu, const char *name, const QString &caption, QWidget *window, F f)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    // Using window as the context object disconnects the slot when window is destroyed. f is
    // copied into the slot, so its captures are taken by value.
    QObject::connect(a, &QAction::triggered, window, [f] {
        // Nothing may leave a slot: Qt cannot carry it through its event loop.
        try {
            f();
        } catch (const std::exception &e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    });
}
} // namespace

QMenu *AddResultsMenu(QWidget *window, QMenuBar *bar)
{
    auto *menu = new QMenu(QStringLiteral("Results"), window);
    menu->setObjectName("Results1");
    // Parented to the menu, so it lives as long as the menu. Every print command gets the same
    // pointer.
    auto *reports = new TReportSystem(menu);
    addCommand(menu, "Standings1", "Standings", window, [window] { TStandingsForm::Open(window); });
    menu->addSeparator();
    // Takes menu and window by reference only while AddResultsMenu runs. Each command lambda it
    // makes copies reports and kind.
    const auto print = [&](const char *name, const QString &caption, TResultsReportKind kind) {
        addCommand(menu, name, caption, window, [reports, kind] { PrintResultsReport(kind, reports); });
    };
    print("PrintStandings1", "Print Standings", TResultsReportKind::Standings);
    print("PrintResultsByHeat1", "Print Results by Heat", TResultsReportKind::ResultsByHeat);
    print("PrintStageResults1", "Print Stage Results", TResultsReportKind::StageResults);
    print("PrintAwards1", "Print Awards", TResultsReportKind::Awards);
    addCommand(menu, "ResultsFormat1", "Format", window, [] {
        // When aWorkFrm is null, Format does nothing. Switching to the Results profile first makes
        // the format window edit the margins and fonts that TResultsReport::Prepare uses.
        if (aWorkFrm) {
            aWorkFrm->SwitchProfile(TResultsReport::ProfileName());
            ShowReportFormat();
        }
    });
    menu->addSeparator();
    QMenu *csv = menu->addMenu(QStringLiteral("Export CSV"));
    csv->setObjectName("ExportCSV1");
    const auto exportCsv = [&](const char *name, const QString &caption, TCsvExportKind kind) {
        addCommand(csv, name, caption, window, [window, kind] { ExportResultsCsv(window, kind); });
    };
    exportCsv("ExportRoster1", "Roster", TCsvExportKind::Roster);
    exportCsv("ExportHeatResults1", "Heat Results", TCsvExportKind::HeatResults);
    exportCsv("ExportStandings1", "Standings", TCsvExportKind::Standings);
    exportCsv("ExportStages1", "Stages", TCsvExportKind::Stages);
    addCommand(menu, "ExportWorkbook1", "Export Workbook", window,
               [window] { ExportResultsWorkbook(window); });
    bar->addMenu(menu);
    return menu;
}
