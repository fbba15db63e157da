#pragma once
#include "tonecol.h"
#include "treporttemplate.h"

class TcsQuery;
class TReportForm;

// A staging sheet: the line-up of one round or stage, heat by heat, read
// from the data module's heat line-up query (already open on its first row).
// Report numbers 1..4 are the qualifying rounds, 5..7 the three stages.
class TClientReport : public TReportTemplate
{
public:
    TClientReport(int reportNumber, TReportDefinition *definition, TcsQuery *query,
                  TReportForm *form = nullptr);

    void PageHeader() override;
    void Prepare() override;
    bool PrintBody() override;

    int ReportNumber() const { return m_reportNumber; }
    bool Prepared() const { return m_prepared; }
    // True when a page had no room for a single row, which ended the report.
    bool BodyDidNotFit() const { return m_bodyDidNotFit; }

    // "Round - 1" .. "Round - 4", "Sweet 16", "Elite 8", "Final 4".
    static QString TitleFor(int reportNumber);

private:
    TReportForm *m_form;
    TcsQuery *m_query;
    bool m_prepared = false;
    TOneCol *m_heat = nullptr;
    TOneCol *m_lane = nullptr;
    TOneCol *m_carId = nullptr;
    TOneCol *m_driverName = nullptr;
    TOneCol *m_driverFinish = nullptr;
    int m_reportNumber;
    bool m_bodyDidNotFit = false;
};
