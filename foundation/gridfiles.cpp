/*
 * Moves text between a TStringGrid and CSV files or the grid text form, using the commatext
 * functions for splitting and joining. Loading reads raw bytes and cuts the lines itself, decodes
 * and normalises each line, and collects full-width rows. putRows then replaces the grid's content
 * in one pass. Both loaders drop the fixed rows first and restore the old count only when the grid
 * ends with more rows than that. FitGridColumns sizes columns and rows from the grid's font.
 */
#include "gridfiles.h"
#include "commatext.h"
#include "helpers.h"
#include "tstringgrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
// Replaces the whole content of the grid by rows (each as wide as the
// column count it was read with; shorter rows are padded).
void putRows(TStringGrid *grid, int colCount, const QList<QStringList> &rows)
{
    // Repainting is off while cells are set, so the grid repaints once; empty cells are skipped
    // because clearContents has already emptied them.
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    grid->SetColCount(colCount);
    // An empty row list still leaves one row.
    grid->SetRowCount(int(qMax<qsizetype>(1, rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        for (int c = 0; c < row.size() && c < colCount; ++c)
            if (!row[c].isEmpty())
                grid->SetCell(c, r, row[c]);
    }
    grid->setUpdatesEnabled(true);
}

QString decodeLine(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // A line that is not valid UTF-8 is decoded again as Latin-1, which accepts every byte.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}
} // namespace

void LoadCsvIntoGrid(TStringGrid *grid, const QString &fileName)
{
    const int fixedRows = grid->FixedRows();
    grid->SetFixedRows(0);
    putRows(grid, grid->ColCount(), {});

    const std::unique_ptr<QFile> file = OpenFileForReading(fileName);
    if (!file)
        return;

    int colCount = grid->ColCount();
    QList<QStringList> rows;
    QByteArray line;
    const auto endLine = [&] {
        const QString normalized = NormalizeCsvLine(decodeLine(line));
        const qsizetype commas = normalized.count(',');
        // The column count only grows. A line with 3 commas in a 2-column grid widens later rows
        // to 4 cells, capped at kMaxGridColumns; earlier, narrower rows leave their extra cells
        // empty.
        if (colCount < commas + 1)
            colCount = int(qMin<qsizetype>(commas + 1, kMaxGridColumns));
        QStringList row(colCount);
        PutFieldsIntoRow(row, ReadCommaText(normalized, colCount));
        rows << row;
        line.clear();
    };
    // LF, CR LF and a lone CR (older spreadsheet exports) all end a line.
    bool afterCr = false;
    char chunk[65536];
    qint64 got;
    while ((got = file->read(chunk, sizeof chunk)) > 0) {
        for (qint64 i = 0; i < got; ++i) {
            const char b = chunk[i];
            // afterCr persists across reads, so a CR at the end of one 64 KiB chunk and an LF at
            // the start of the next still make a single line end.
            const bool lfOfCrLf = afterCr && b == '\n';
            afterCr = b == '\r';
            if (lfOfCrLf)
                continue;
            if (b == '\r' || b == '\n')
                endLine();
            else
                line += b;
        }
    }
    // A last line without a line end is a line too.
    if (!line.isEmpty())
        endLine();
    file->close();

    putRows(grid, colCount, rows);
    if (grid->RowCount() > fixedRows)
        grid->SetFixedRows(fixedRows);
}

bool SaveGridAsCsv(const TStringGrid *grid, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Nothing reaches fileName until commit, so a write that stops partway leaves the old file in
    // place.
    for (int r = 0; r < grid->RowCount(); ++r)
        file.write((CommaText(grid->Row(r)) + QStringLiteral("\r\n")).toUtf8());
    return file.commit();
}

QString GridToText(const TStringGrid *grid)
{
    TGridRows rows;
    rows.colCount = grid->ColCount();
    for (int r = 0; r < grid->RowCount(); ++r)
        rows.rows << grid->Row(r);
    return GridText(rows);
}

void TextToGrid(TStringGrid *grid, const QString &text)
{
    const int fixedRows = grid->FixedRows();
    grid->SetFixedRows(0);
    TGridRows rows;
    ReadGridText(text, rows);
    putRows(grid, rows.colCount, rows.rows);
    if (grid->RowCount() > fixedRows)
        grid->SetFixedRows(fixedRows);
}

void FitGridColumns(TStringGrid *grid)
{
    const QFontMetrics fm(grid->font());
    for (int c = 0; c < grid->ColCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < grid->RowCount(); ++r)
            widest = qMax(widest, fm.horizontalAdvance(grid->Cell(c, r)));
        // The minimum section size is lowered when needed, so a narrow column can really be set to
        // widest + 5.
        grid->horizontalHeader()->setMinimumSectionSize(
            qMin(grid->horizontalHeader()->minimumSectionSize(), widest + 5));
        grid->setColumnWidth(c, widest + 5);
    }
    const int rowHeight = fm.height() + 2;
    QHeaderView *rowsHeader = grid->verticalHeader();
    rowsHeader->setMinimumSectionSize(qMin(rowsHeader->minimumSectionSize(), rowHeight));
    rowsHeader->setDefaultSectionSize(rowHeight);
    for (int r = 0; r < grid->RowCount(); ++r)
        grid->setRowHeight(r, rowHeight);
}
