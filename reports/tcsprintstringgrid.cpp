/*
 * Connects a grid report to the report system's page event for the lifetime of one
 * TcsPrintStringGrid, and wraps a single "Tie List" print with error and did-not-fit messages. The
 * constructor connects the event, Run executes it, and the destructor disconnects it, so Run must
 * be called while the object still exists.
 */
#include "tcsprintstringgrid.h"

#include "messages.h"
#include "taworkfrm.h"
#include "treportsystem.h"

TcsPrintStringGrid::TcsPrintStringGrid(const QString &title, TReportDefinition *definition, TStringGrid *grid,
                                       TReportSystem *reportSystem)
    : m_reportSystem(reportSystem), m_report(std::make_unique<TStringGridReport>())
{
    m_report->SetGrid(grid);
    m_report->SetReportTitle(title);
    m_report->SetDefinition(definition);
    // The lambda captures the report pointer rather than this; the pointer stays valid while
    // m_report lives, and the destructor's disconnect ends the event's use of it.
    TStringGridReport *report = m_report.get();
    m_reportSystem->SetOnPrintPage(
        [report](TReportSurface &surface, int &page) { return report->PrintPage(surface, page); });
}

TcsPrintStringGrid::~TcsPrintStringGrid()
{
    m_reportSystem->SetOnPrintPage(nullptr);
}

bool TcsPrintStringGrid::Run()
{
    return m_reportSystem->Execute();
}

bool PrintTieList(TStringGrid *grid, TReportSystem *reportSystem, const QString &note)
{
    try {
        bool didNotFit = false;
        bool printed = false;
        {
            TcsPrintStringGrid print(QStringLiteral("Tie List"), aWorkFrm, grid, reportSystem);
            print.Report().SetNote(note);
            printed = print.Run();
            // The flag is read inside the block, before the destructor frees the report; the
            // message is shown only after the output is finished.
            didNotFit = print.Report().BodyDidNotFit();
        }
        if (didNotFit)
            ShowMsg(ReportDidNotFitText());
        return printed;
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}
