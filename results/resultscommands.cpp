/*
 * Menu commands for meet results: printing one results report and exporting results as CSV or as
 * an Excel workbook. Each command reads the meet from the data module with TMeetReader::Read,
 * builds a TResultTable for the chosen kind and hands it to the report system or to TResultExport.
 * Errors thrown on the way are shown in the error box and give false; exports confirm the file
 * written.
 */
#include "resultscommands.h"

#include "messages.h"
#include "taworkfrm.h"
#include "tdmo.h"
#include "treportsystem.h"
#include "tresultexport.h"
#include "tresultsreport.h"

#include <QDir>
#include <QFileInfo>

namespace {
TResultTable tableFor(TResultsReportKind kind, const TMeetData &data)
{
    switch (kind) {
    case TResultsReportKind::Standings:
        // Printed standings pass a third argument, true, which the CSV export leaves out.
        return TResultTable::Standings(TStandings::Compute(data), data.HasTimes, true);
    case TResultsReportKind::ResultsByHeat:
        return TResultTable::HeatResults(data);
    case TResultsReportKind::StageResults:
        return TResultTable::Stages(data);
    case TResultsReportKind::Awards:
        // Awards leaves the switch so that the return after it also covers any value not listed.
        break;
    }
    return TResultTable::Awards(data);
}

QString withSuffix(QString name, const QString &suffix)
{
    // Only a name without an extension gets one: "report" becomes "report.csv", "report.txt" stays
    // as it is, and an empty name stays empty so the cancel check still sees it.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + suffix;
    return name;
}
} // namespace

bool PrintResultsReport(TResultsReportKind kind, TReportSystem *reportSystem)
{
    try {
        // The table is built before the page event is connected, so a failed read throws before
        // the report system is changed.
        TResultsReport report(tableFor(kind, TMeetReader::Read(*DMO)), aWorkFrm);
        reportSystem->SetOnPrintPage(
            [&report](TReportSurface &surface, int &page) { return report.PrintPage(surface, page); });
        bool printed = false;
        try {
            printed = reportSystem->Execute();
        } catch (...) {
            reportSystem->SetOnPrintPage(nullptr);
            throw;
        }
        reportSystem->SetOnPrintPage(nullptr);
        if (report.BodyDidNotFit())
            ShowMsg(ReportDidNotFitText());
        return printed;
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

bool ExportResultsCsv(QWidget *parent, TCsvExportKind kind)
{
    // The default file names are indexed by the kind's integer value, so their order must follow
    // TCsvExportKind.
    static const char *names[] = {"roster", "heat-results", "standings", "stages"};
    const QString file =
        withSuffix(Prompter().SaveFileName(
                       parent, QStringLiteral("Export CSV"),
                       QDir::home().filePath(QLatin1String(names[int(kind)]) + QStringLiteral(".csv")),
                       QStringLiteral("CSV files (*.csv)")),
                   QStringLiteral("csv"));
    // An empty name means the operator cancelled the file dialog.
    if (file.isEmpty())
        return false;
    try {
        const TMeetData data = TMeetReader::Read(*DMO);
        TResultTable table;
        switch (kind) {
        case TCsvExportKind::Roster:
            table = TResultTable::Roster(data);
            break;
        case TCsvExportKind::HeatResults:
            table = TResultTable::HeatResults(data);
            break;
        case TCsvExportKind::Standings:
            table = TResultTable::Standings(TStandings::Compute(data), data.HasTimes);
            break;
        case TCsvExportKind::Stages:
            table = TResultTable::Stages(data);
            break;
        }
        QString error;
        // WriteCsv reports failure through its result and error text rather than by throwing, so
        // the error is shown here.
        if (!TResultExport::WriteCsv(table, file, &error)) {
            ShowError(error);
            return false;
        }
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // The confirmation is reached only after the file was written.
    ShowMsg(QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(file)));
    return true;
}

bool ExportResultsWorkbook(QWidget *parent)
{
    const QString file =
        withSuffix(Prompter().SaveFileName(parent, QStringLiteral("Export Workbook"),
                                           QDir::home().filePath(QStringLiteral("results.xlsx")),
                                           QStringLiteral("Excel workbooks (*.xlsx)")),
                   QStringLiteral("xlsx"));
    if (file.isEmpty())
        return false;
    try {
        QString error;
        // The whole meet is read once and turned into the workbook's sheets; a write failure comes
        // back as error text.
        if (!TResultExport::WriteWorkbook(TResultExport::MeetSheets(TMeetReader::Read(*DMO)), file, &error)) {
            ShowError(error);
            return false;
        }
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    ShowMsg(QStringLiteral("Exported to %1").arg(QDir::toNativeSeparators(file)));
    return true;
}
