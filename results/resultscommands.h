#pragma once
#include <QString>

class QWidget;
class TReportSystem;

// The main window's results commands. Each reads the meet afresh through
// DMO, reads only, and reports a failure in the standard error box.
enum class TResultsReportKind
{
    Standings,
    ResultsByHeat,
    StageResults,
    Awards
};

// Prints through the report system (output choice, printer, preview or PDF)
// with the report definition window's "Results" profile. False when nothing
// was printed.
bool PrintResultsReport(TResultsReportKind kind, TReportSystem *reportSystem);

// Asks for a file name (through the prompter) and writes the table or the
// workbook; says where it went or why it could not. False when cancelled or failed.
enum class TCsvExportKind
{
    Roster,
    HeatResults,
    Standings,
    Stages
};
bool ExportResultsCsv(QWidget *parent, TCsvExportKind kind);
bool ExportResultsWorkbook(QWidget *parent);
