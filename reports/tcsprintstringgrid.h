#pragma once
#include "tstringgridreport.h"

#include <QString>
#include <memory>

class TReportSystem;
class TReportDefinition;
class TStringGrid;

// Connects a TStringGridReport of a grid to a report system and runs it once.
class TcsPrintStringGrid
{
public:
    TcsPrintStringGrid(const QString &title, TReportDefinition *definition, TStringGrid *grid,
                       TReportSystem *reportSystem);
    // Disconnects the page event, so the report system never calls a freed report.
    ~TcsPrintStringGrid();
    TcsPrintStringGrid(const TcsPrintStringGrid &) = delete;
    TcsPrintStringGrid &operator=(const TcsPrintStringGrid &) = delete;

    // Output choice, then printing or preview; false when the operator cancelled.
    bool Run();
    TStringGridReport &Report() { return *m_report; }

private:
    TReportSystem *m_reportSystem;
    std::unique_ptr<TStringGridReport> m_report;
};

// "Print Tie List": prints grid as the "Tie List" through the report system,
// with the report definition window's current profile, and note (how many of
// the tied racers go through) under the title. Errors are shown in the
// standard error box; returns false when nothing was printed.
bool PrintTieList(TStringGrid *grid, TReportSystem *reportSystem, const QString &note = QString());
