#pragma once
#include "tdmo.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the columns of an imported roster file map onto car number, last and
// first name. A first line that names at least one known column is a header
// and its columns are mapped by name, in any order; otherwise the first line
// is a racer and the columns are read in the export's order.
struct TRosterColumns
{
    bool HasHeader = false;
    int CarId = 0;
    int NameLast = 1;
    int NameFirst = 2;
    // Header cells that name no known column (ignored), as written.
    QStringList Unknown;

    static TRosterColumns FromFirstRow(const QStringList &cells);
    // "Header line: Car ID: column 2 "Number"; Last Name: column 3 "Surname"; ...", or
    // without a header "No header line, the first line is a racer: Car ID: column 1; ...".
    QString Describe(const QStringList &firstRow) const;
    // The racers of rows (row 0 the file's first line; line numbers from 1),
    // blank lines left out.
    QList<TDriverImportRow> Racers(const QList<QStringList> &rows) const;
};

// Car numbers given to more than one racer: "Car 12 on lines 3 and 7", one
// text per number, in the order first met.
QStringList DuplicateCarIds(const QList<TDriverImportRow> &rows);
