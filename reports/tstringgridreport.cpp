/*
 * Prints two grid columns as a report table, one grid row per line, with each page continuing
 * where the previous one stopped. Prepare passes every row's cells through the columns from the
 * last row up, then takes the headings from row 0 when the grid has fixed rows and starts the body
 * after it. PageHeader prints the title, the optional note and the headings; PrintBody prints rows
 * until the page is full and asks for another page while rows remain.
 */
#include "tstringgridreport.h"

#include "tstringgrid.h"

TStringGridReport::TStringGridReport()
{
    auto c1 = std::make_unique<TOneCol>();
    c1->SetAlignment(jRight);
    auto c2 = std::make_unique<TOneCol>();
    m_col1 = c1.get();
    m_col2 = c2.get();
    m_table.wrap = false;
    m_table.AddColumn(std::move(c1));
    m_table.AddColumn(std::move(c2));
}

void TStringGridReport::Prepare()
{
    TReportTemplate::Prepare();
    for (int r = m_grid->RowCount() - 1; r >= 0; --r) {
        m_col1->SetValue(m_grid->Cell(0, r));
        m_col2->SetValue(m_grid->Cell(1, r));
    }
    m_nextRow = 0;
    if (m_grid->FixedRows() > 0) {
        m_col1->SetTitle(m_grid->Cell(0, 0));
        m_col2->SetTitle(m_grid->Cell(1, 0));
        // Row 0 has become the headings, so the body starts at row 1.
        m_nextRow = 1;
    }
}

void TStringGridReport::PageHeader()
{
    TReportTemplate::PageHeader();
    UseTitleFont();
    m_title.SetValue(m_reportTitle);
    m_title.PrintValues();
    UseBodyFont();
    if (!m_note.isEmpty()) {
        m_title.SetValue(m_note);
        m_title.PrintValues();
    }
    m_surface->NewLine();
    m_table.PrintHeadings();
}

bool TStringGridReport::PrintBody()
{
    const int first = m_nextRow;
    // For example, with 30 rows, fixed row 0 and 25 lines left, the first page prints rows 1..25
    // and returns true; the next prints rows 26..29 and returns false.
    while (m_nextRow < m_grid->RowCount() && m_surface->LinesLeft() > 0) {
        m_col1->SetValue(m_grid->Cell(0, m_nextRow));
        m_col2->SetValue(m_grid->Cell(1, m_nextRow));
        m_table.PrintRow();
        ++m_nextRow;
    }
    const bool more = m_nextRow < m_grid->RowCount();
    // A page without room for one row would be followed by the same page
    // forever: end the report instead.
    if (more && m_nextRow == first) {
        m_bodyDidNotFit = true;
        return false;
    }
    return more;
}
