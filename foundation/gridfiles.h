#pragma once
#include <QString>

class TStringGrid;

// Exchange of a text grid with CSV files and with the grid text form. The
// grid never gets more than kMaxGridColumns (commatext.h) columns from a file
// or a text.

// Fills the grid from a CSV file, one line a row (unquoted fields may hold
// blanks). LF, CR LF and a lone CR end a line, and a last line without a line
// end is read too; an empty line makes a row of empty cells, so row r is
// line r + 1 of the file. Lines are read as UTF-8, or as Latin-1 when they
// are not valid UTF-8. The grid ends with one empty row and no fixed rows
// when the file cannot be read; it keeps its fixed rows only when it ends
// with more rows than that.
void LoadCsvIntoGrid(TStringGrid *grid, const QString &fileName);

// Writes every row, fixed rows included, as comma text and CR LF (UTF-8).
// The file is replaced only once the new one is complete, so a failed save
// keeps the old file. Returns false on failure; callers may ignore it.
bool SaveGridAsCsv(const TStringGrid *grid, const QString &fileName);

// The grid text form sent to display stations: "<columns>#" and every row's
// comma text followed by CR LF.
QString GridToText(const TStringGrid *grid);
// Rebuilds the grid from its text form; a text without "#", or starting with
// it, leaves one empty row and no fixed rows.
void TextToGrid(TStringGrid *grid, const QString &text);

// Each column as wide as its widest cell in the grid's font plus 5 pixels;
// every row as high as the text "8WM" plus 2.
void FitGridColumns(TStringGrid *grid);
