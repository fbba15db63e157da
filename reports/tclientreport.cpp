#include "tclientreport.h"

#include "tcsquery.h"

namespace {
TOneCol *addColumn(TTableLine &table, const QStringList &titles, quint8 alignment)
{
    auto c = std::make_unique<TOneCol>();
    TOneCol *col = c.get();
    table.AddColumn(std::move(c));
    for (int i = 0; i < titles.size(); ++i)
        col->SetTitleLine(i, titles.at(i));
    col->SetAlignment(alignment);
    return col;
}

QString finishText(const QVariant &finish)
{
    return !finish.isNull() && finish.toInt() > 0 ? QString::number(finish.toInt()) : QString();
}
} // namespace

TClientReport::TClientReport(int reportNumber, TReportDefinition *definition, TcsQuery *query,
                             TReportForm *form)
    : m_form(form), m_query(query), m_reportNumber(reportNumber)
{
    SetDefinition(definition);
}

QString TClientReport::TitleFor(int reportNumber)
{
    switch (reportNumber) {
    case 5:
        return QStringLiteral("Sweet 16");
    case 6:
        return QStringLiteral("Elite 8");
    case 7:
        return QStringLiteral("Final 4");
    default:
        return QStringLiteral("Round - %1").arg(reportNumber);
    }
}

void TClientReport::Prepare()
{
    TReportTemplate::Prepare();
    if (m_definition)
        m_definition->SwitchProfile(QStringLiteral("ReportForm"));
    // Staging sheets always shade their headings 5 and keep the five columns on one line.
    m_table.SetHeadingShade(5);
    m_table.wrap = false;

    m_heat = addColumn(m_table, {"Heat", "#"}, jCenter);
    m_lane = addColumn(m_table, {"Lane", "#"}, jCenter);
    m_carId = addColumn(m_table, {"Car ID"}, jCenter);
    m_driverName = addColumn(m_table, {"Driver Name"}, jLeft);
    m_driverFinish = addColumn(m_table, {"Driver Finish"}, jLeft);
    // A name wider than the page would push the finish column off it.
    m_driverName->fitToPage = true;

    // Every column takes the width of its widest entry, for the whole report;
    // "8" is the room a finish needs.
    for (m_query->First(); !m_query->Eof(); m_query->Next()) {
        m_lane->SetValue(QString::number(m_query->FieldInt("LANE_NUMBER") + 1));
        m_carId->SetValue(m_query->FieldText("CAR_ID"));
        m_driverName->SetValue(m_query->FieldText("DRIVERNAME"));
        m_driverFinish->SetValue(QStringLiteral("8"));
    }
    m_query->First();
    m_prepared = true;
}

void TClientReport::PageHeader()
{
    TReportTemplate::PageHeader();
    m_title.SetAlignment(jLeft);
    m_title.SetValue(TitleFor(m_reportNumber));
    m_title.PrintValues();
    m_surface->NewLine();
    m_table.PrintHeadings();
    UseBodyFont();
}

bool TClientReport::PrintBody()
{
    int lastHeat = -1;
    int printed = 0;
    if (m_surface->LinesLeft() >= 6 && !m_query->Eof()) {
        while (!m_query->Eof()) {
            const int heat = m_query->FieldInt("HEAT_NUMBER") + 1;
            if (heat != lastHeat) {
                m_surface->NewLine();
                m_heat->SetValue(QString::number(heat));
                lastHeat = heat;
                // A heat never starts without room for its rows: it moves whole to the next page.
                if (m_surface->LinesLeft() < 4)
                    break;
            }
            m_lane->SetValue(QString::number(m_query->FieldInt("LANE_NUMBER") + 1));
            m_carId->SetValue(m_query->FieldText("CAR_ID"));
            m_driverName->SetValue(m_query->FieldText("DRIVERNAME"));
            m_driverFinish->SetValue(finishText(m_query->FieldByName("FINISH")));
            m_table.PrintRow();
            ++printed;
            m_query->Next();
        }
    }
    const bool more = !m_query->Eof();
    // A page that takes no row would be followed by the same page forever.
    if (more && printed == 0) {
        m_bodyDidNotFit = true;
        return false;
    }
    return more;
}
