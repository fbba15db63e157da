#pragma once
#include "tonecol.h"
#include "treporttemplate.h"

class TStringGrid;

// Prints the first two columns of a text grid under a title: numbers in the
// first column right-justified, texts in the second left-justified. The
// grid's first row is the heading row when the grid has fixed rows.
class TStringGridReport : public TReportTemplate
{
public:
    TStringGridReport();

    void PageHeader() override;
    void Prepare() override;
    bool PrintBody() override;

    void SetGrid(TStringGrid *grid) { m_grid = grid; }
    void SetReportTitle(const QString &title) { m_reportTitle = title; }
    // A line under the title on every page (none when empty).
    void SetNote(const QString &note) { m_note = note; }
    // True when a page had no room for a single row, which ended the report.
    bool BodyDidNotFit() const { return m_bodyDidNotFit; }

private:
    TStringGrid *m_grid = nullptr;
    QString m_reportTitle;
    QString m_note;
    TOneCol *m_col1 = nullptr;
    TOneCol *m_col2 = nullptr;
    int m_nextRow = 0;
    bool m_bodyDidNotFit = false;
};
