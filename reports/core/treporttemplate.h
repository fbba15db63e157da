#pragma once
#include "treportdefinition.h"
#include "ttableline.h"
#include "ttitleline.h"

// A table report: a title line and a table, printed page by page through
// PrintPage, which the report system calls until it returns false.
class TReportTemplate
{
public:
    TReportTemplate();
    virtual ~TReportTemplate() = default;
    TReportTemplate(const TReportTemplate &) = delete;
    TReportTemplate &operator=(const TReportTemplate &) = delete;

    // The page callback; returns true when another page follows.
    bool PrintPage(TReportSurface &surface, int &pageNumber);

    virtual void PageHeader();
    virtual void NextPageHeader();
    virtual void Prepare();
    // Prints as much of the body as fits; true when another page must follow.
    virtual bool PrintBody();
    virtual bool Finish(bool more);
    virtual void UseTitleFont();
    virtual void UseBodyFont();

    TTitleLine &Title() { return m_title; }
    TTableLine &Table() { return m_table; }
    TReportSurface *Surface() const { return m_surface; }
    void SetDefinition(TReportDefinition *d) { m_definition = d; }
    TReportDefinition *Definition() const { return m_definition; }

protected:
    bool m_firstPage = true;
    bool m_setupPending = true;
    TReportSurface *m_surface = nullptr;
    TTitleLine m_title;
    TTableLine m_table;
    TReportDefinition *m_definition = nullptr;
};
