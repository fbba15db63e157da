#include "tresultsreport.h"

TResultsReport::TResultsReport(TResultTable table, TReportDefinition *definition) : m_data(std::move(table))
{
    SetDefinition(definition);
}

void TResultsReport::Prepare()
{
    if (m_definition)
        m_definition->SwitchProfile(ProfileName());
    TReportTemplate::Prepare();
    // The margins leave the title font set: the rows are measured in the font they print in.
    UseBodyFont();
    m_table.wrap = false;
    for (const TResultColumn &c : m_data.Columns) {
        auto col = std::make_unique<TOneCol>();
        col->SetTitle(c.Title);
        // Short numbers and car IDs centred under their titles, times and averages right.
        col->SetAlignment(c.Decimals > 0                                    ? jRight
                          : c.Numeric || c.Title == QLatin1String("Car ID") ? jCenter
                                                                            : jLeft);
        col->fitToPage = c.Title == QLatin1String("Driver Name");
        m_columns << col.get();
        m_table.AddColumn(std::move(col));
    }
    for (int r = 0; r < m_data.Rows.size(); ++r)
        setRow(r);
    m_table.ResetValues();
    m_nextRow = 0;
}

void TResultsReport::setRow(int row)
{
    for (int c = 0; c < m_columns.size(); ++c)
        m_columns[c]->SetValue(m_data.CellText(row, c));
}

void TResultsReport::printTextLine(const QString &text)
{
    m_title.SetAlignment(jLeft);
    m_title.SetValue(text);
    m_title.PrintValues();
}

void TResultsReport::PageHeader()
{
    TReportTemplate::PageHeader();
    UseTitleFont();
    m_title.SetValue(m_data.Title);
    m_title.PrintValues();
    UseBodyFont();
    for (const QString &note : m_data.Notes)
        printTextLine(note);
    m_surface->NewLine();
    m_table.PrintHeadings();
}

int TResultsReport::blockSize(int row) const
{
    if (m_data.Blocks.isEmpty())
        return 1;
    int n = 1;
    while (row + n < m_data.Rows.size() && m_data.Blocks.at(row + n) == m_data.Blocks.at(row))
        ++n;
    return n;
}

bool TResultsReport::PrintBody()
{
    const int first = m_nextRow;
    while (m_nextRow < m_data.Rows.size()) {
        const bool startsBlock =
            !m_data.Blocks.isEmpty() &&
            (m_nextRow == 0 || m_data.Blocks.at(m_nextRow) != m_data.Blocks.at(m_nextRow - 1));
        const bool cutHere = m_nextRow == m_data.CutBeforeRow;
        const bool freshPage = m_nextRow == first;
        const int lines = (startsBlock && !freshPage ? 1 : 0) + (cutHere ? 1 : 0);
        // A block is not split when it fits on a page: it moves whole to the
        // next one. A block longer than a page starts on a fresh page and fills it.
        if (m_surface->LinesLeft() < lines + (startsBlock ? blockSize(m_nextRow) : 1) &&
            (!freshPage || m_surface->LinesLeft() < lines + 1))
            break;
        if (startsBlock && m_nextRow > first)
            m_surface->NewLine();
        if (cutHere)
            printTextLine(QStringLiteral("—— ") + m_data.CutText + QStringLiteral(" ——"));
        setRow(m_nextRow);
        m_table.PrintRow();
        ++m_nextRow;
    }
    const bool more = m_nextRow < m_data.Rows.size();
    // A page that takes no row would be followed by the same page forever.
    if (more && m_nextRow == first) {
        m_bodyDidNotFit = true;
        return false;
    }
    return more;
}
