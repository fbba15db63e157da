#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Comma text: the line form of one grid row used by the CSV files and by the
// grid text form sent to display stations.

// The most columns a grid text or CSV file can give a grid. Boards and rosters
// have a handful; the cap keeps a hostile column count or a line of millions
// of commas from allocating without bound. Fields beyond it are dropped.
constexpr int kMaxGridColumns = 256;

// Cells joined by ","; a cell holding a character with code 1..32, a double
// quote or a comma is quoted with inner quotes doubled. A row of exactly one
// empty cell is written as two double quotes.
QString CommaText(const QStringList &cells);

// Splits comma text into fields. An unquoted blank ends a field just as a
// comma does; a comma at the very end adds one empty field; a NUL character
// ends the text. At most maxFields fields are returned.
QStringList ReadCommaText(const QString &text, int maxFields = kMaxGridColumns);

// Puts fields into a row of fixed width: cells are emptied, then each field
// takes the leftmost empty cell, an empty field stored as " " so it counts as
// taken; fields beyond the row's end are dropped.
void PutFieldsIntoRow(QStringList &row, const QStringList &fields);

// Makes comma text of one CSV line whose unquoted fields may hold spaces
// (a racer's full name): such a field is quoted, its inner quotes doubled.
QString NormalizeCsvLine(const QString &line);

// A text grid held as plain rows, each of exactly colCount cells.
struct TGridRows
{
    int colCount = 1;
    QList<QStringList> rows;
};

// The grid text form: the decimal column count, "#", then every row's comma
// text followed by CR LF.
QString GridText(const TGridRows &grid);

// Reads the grid text form. Returns false (and one empty row of one column)
// when there is no "#" or it is the first character. The column count is read
// leniently (TextToInt), kept in 1..kMaxGridColumns; surplus fields are dropped.
bool ReadGridText(const QString &text, TGridRows &grid);
