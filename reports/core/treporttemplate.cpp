/*
 * Drives a report one page per call. The first call prepares the surface, profile, shade, body
 * font and margins. Every call then prints a header and the body, and when the body needs no
 * further page, Finish(false) gives the result. Here the body prints nothing.
 */
#include "treporttemplate.h"

TReportTemplate::TReportTemplate() = default;

bool TReportTemplate::PrintPage(TReportSurface &surface, int &pageNumber)
{
    // Setup runs once, on the first call, and keeps the surface that every later step draws on.
    if (m_setupPending) {
        m_setupPending = false;
        m_surface = &surface;
        Prepare();
        pageNumber = 1;
    }
    // The first page gets PageHeader; later pages get NextPageHeader, which here does the same.
    if (m_firstPage) {
        m_firstPage = false;
        pageNumber = 1;
        PageHeader();
    } else {
        NextPageHeader();
    }
    if (PrintBody())
        return true;
    // Finish(false) returns false here, ending the report.
    return Finish(false);
}

void TReportTemplate::PageHeader()
{
    if (m_definition)
        m_definition->ApplyMargins(*m_surface);
    m_surface->Home();
    m_title.SetAlignment(jCenter);
}

void TReportTemplate::NextPageHeader()
{
    PageHeader();
}

void TReportTemplate::Prepare()
{
    if (m_definition)
        m_definition->LoadProfile();
    m_title.SetSurface(m_surface);
    m_table.SetSurface(m_surface);
    if (m_definition) {
        // TitleShade throws on text that is not a number, which leaves the fonts and margins below
        // unset.
        m_table.SetHeadingShade(quint8(m_definition->TitleShade()));
        UseBodyFont();
        m_definition->ApplyMargins(*m_surface);
    }
    m_surface->Home();
}

bool TReportTemplate::PrintBody()
{
    return false;
}

bool TReportTemplate::Finish(bool more)
{
    return more;
}

void TReportTemplate::UseTitleFont()
{
    if (m_definition)
        m_definition->ApplyTitleFont(*m_surface);
}

void TReportTemplate::UseBodyFont()
{
    if (m_definition)
        m_definition->ApplyBodyFont(*m_surface);
}
