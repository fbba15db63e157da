#pragma once
#include "tonecol.h"
#include "treporttemplate.h"
#include "tresulttable.h"

// Prints a result table through the table report engine: the title, its
// notes, the headings on every page, the rows with the driver name giving
// up width so that every column stays on the page. The rows of a block (a
// heat, a stage) are preceded by an empty line and kept on one page when
// they fit on one.
class TResultsReport : public TReportTemplate
{
public:
    explicit TResultsReport(TResultTable table, TReportDefinition *definition = nullptr);

    void PageHeader() override;
    void Prepare() override;
    bool PrintBody() override;

    // Margins and fonts of these reports are kept under this profile.
    static QString ProfileName() { return QStringLiteral("Results"); }
    // True when a page had no room for a single row, which ended the report.
    bool BodyDidNotFit() const { return m_bodyDidNotFit; }

private:
    void setRow(int row);
    void printTextLine(const QString &text);
    int blockSize(int row) const;

    TResultTable m_data;
    QList<TOneCol *> m_columns;
    int m_nextRow = 0;
    bool m_bodyDidNotFit = false;
};
