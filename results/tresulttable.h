#pragma once
#include "tmeetreader.h"
#include "tstandings.h"

#include <QList>
#include <QString>
#include <QVariant>

struct TResultColumn
{
    QString Title;
    // Places after the point for a real number; texts and whole numbers ignore it.
    int Decimals = 0;
    bool Numeric = false; // whole numbers centred in print, real numbers right-justified
};

// One table of results, as printed, written to CSV and to a workbook sheet.
// A cell is a QString, an int, a double or null (empty). Rows of one block
// (a heat, a stage) are kept together on a printed page.
struct TResultTable
{
    QString Title;
    QList<TResultColumn> Columns;
    QList<QVariantList> Rows;
    QList<int> Blocks; // block of each row; empty = every row its own
    // Printed under the title (the state of the cut, what is not run yet).
    QStringList Notes;
    // A marked line is printed before this row (the Sweet 16 cut); -1 for none.
    int CutBeforeRow = -1;
    QString CutText;

    // The text of a cell as printed and as written to CSV ("." as decimal point).
    QString CellText(int row, int column) const;
    static QString NumberText(const QVariant &value, int decimals);

    static TResultTable Roster(const TMeetData &data);
    static TResultTable HeatResults(const TMeetData &data);
    // For print the rank carries its tie mark ("2=") and the titles are short.
    static TResultTable Standings(const TStandings &standings, bool withTimes, bool forPrint = false);
    static TResultTable Stages(const TMeetData &data);
    static TResultTable Awards(const TMeetData &data);
    // "Round 1".."Round 4", "Sweet 16", "Elite 8", "Final 4".
    static QString RoundName(int round);
};
