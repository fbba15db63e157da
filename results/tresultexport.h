#pragma once
#include "tresulttable.h"

#include <QList>
#include <QString>

// Writes result tables to files. A file is written beside its name and
// renamed over it only once complete: a failure (a folder that cannot be
// written, a full disk) leaves whatever was there before and no partial
// file, and the error text names the file and says why.
class TResultExport
{
public:
    struct TSheet
    {
        QString Name; // at most 31 characters, none of []:*?/\ (the workbook's rule)
        TResultTable Table;
    };

    // UTF-8 with a byte order mark (spreadsheets then read names with
    // accents right), one header row, CR LF line ends; a field holding a
    // comma, a quote, a line end or edge blanks is quoted, quotes doubled.
    static bool WriteCsv(const TResultTable &table, const QString &fileName, QString *error = nullptr);
    static QByteArray CsvText(const TResultTable &table);

    // One sheet per table: header row bold, frozen and filtered, columns as
    // wide as their contents, numbers stored as numbers.
    static bool WriteWorkbook(const QList<TSheet> &sheets, const QString &fileName, QString *error = nullptr);

    // The workbook of a meet: roster, every heat result, standings, stages.
    static QList<TSheet> MeetSheets(const TMeetData &data);
};
