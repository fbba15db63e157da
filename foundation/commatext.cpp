/*
 * Converts grid rows to comma text and back, and wraps whole grids in the grid text form.
 * CommaText quotes any cell holding a blank-class character, quote or comma, and ReadCommaText
 * undoes that quoting. ReadGridText cuts the text at CR LF and passes each line through
 * ReadCommaText and then PutFieldsIntoRow, so every row comes out exactly colCount cells wide. CSV
 * lines go through NormalizeCsvLine first, because ReadCommaText would otherwise split an unquoted
 * name at its blank.
 */
#include "commatext.h"
#include "numbers.h"

namespace {
bool isBlank(QChar c)
{
    // Codes 1..32 cover space, tab, CR, LF and the other control characters; NUL (0) is left out
    // because ReadCommaText treats it as the end of the text.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

bool needsQuotes(const QString &cell)
{
    for (const QChar c : cell)
        if (isBlank(c) || c == '"' || c == ',')
            return true;
    return false;
}

QString quoted(const QString &s)
{
    QString out = s;
    out.replace('"', QStringLiteral("\"\""));
    return '"' + out + '"';
}
} // namespace

QString CommaText(const QStringList &cells)
{
    // A lone empty cell is written as two quotes because an empty line would read back as zero
    // fields rather than one empty field.
    if (cells.size() == 1 && cells.front().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        out += needsQuotes(cells[i]) ? quoted(cells[i]) : cells[i];
    }
    return out;
}

QStringList ReadCommaText(const QString &text, int maxFields)
{
    QStringList fields;
    // NUL ends the text, as it always has for these lines; without this rule
    // a NUL would be an endless run of empty fields.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && isBlank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n && fields.size() < maxFields) {
        QString field;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                // Inside quotes, a doubled quote is one literal quote and a single quote closes
                // the field; with no closing quote the field runs to the end of the text.
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += text[p++];
            }
        } else {
            const qsizetype start = p;
            // An unquoted field stops at a blank or a comma, so the text a b reads as the two
            // fields a and b.
            while (p < n && !isBlank(text[p]) && text[p] != ',')
                ++p;
            field = text.mid(start, p - start);
        }
        fields << field;
        skipBlanks();
        if (p < n && text[p] == ',') {
            // The extra field is added only when the comma is the last character: "a," gives [a,
            // ""], while "a,b" gives [a, b].
            if (p + 1 == n && fields.size() < maxFields)
                fields << QString();
            ++p;
            skipBlanks();
        }
    }
    return fields;
}

void PutFieldsIntoRow(QStringList &row, const QStringList &fields)
{
    for (QString &cell : row)
        cell.clear();
    qsizetype next = 0;
    for (const QString &f : fields) {
        while (next < row.size() && !row[next].isEmpty())
            ++next;
        if (next >= row.size())
            break;
        // An empty field is stored as a blank so the while loop above treats its cell as taken.
        // Example: fields [x, "", y] in 4 cells give [x, " ", y, ""].
        row[next] = f.isEmpty() ? QStringLiteral(" ") : f;
    }
}

QString NormalizeCsvLine(const QString &line)
{
    QString result;
    result.reserve(line.size() + 16);
    QString field;
    bool inQuotes = false;
    bool hasSpace = false;
    auto endField = [&] {
        if (hasSpace)
            result += quoted(field);
        else
            result += field;
        field.clear();
        hasSpace = false;
    };
    for (const QChar c : line) {
        if (c == '"') {
            field += c;
            // Quote characters are kept in the field and only flip the state, so commas and blanks
            // between them stay inside one field.
            inQuotes = !inQuotes;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            // A tab is part of the field, as a blank is: both would end it unquoted.
            field += c;
            hasSpace = true;
        } else if (c == ',' && !inQuotes) {
            endField();
            result += ',';
        } else {
            field += c;
        }
    }
    endField();
    return result;
}

QString GridText(const TGridRows &grid)
{
    QString out = QString::number(grid.colCount) + '#';
    for (const QStringList &row : grid.rows)
        out += CommaText(row) + QStringLiteral("\r\n");
    return out;
}

bool ReadGridText(const QString &text, TGridRows &grid)
{
    grid.colCount = 1;
    grid.rows = {QStringList{QString()}};
    const qsizetype hash = text.indexOf('#');
    if (hash <= 0)
        return false;
    // Whatever TextToInt returns is clamped into 1..kMaxGridColumns before it sizes any row.
    grid.colCount = qBound(1, TextToInt(text.left(hash)), kMaxGridColumns);
    grid.rows.clear();
    const QStringView rest = QStringView(text).mid(hash + 1);
    qsizetype start = 0;
    while (start < rest.size()) {
        qsizetype end = rest.indexOf(QLatin1String("\r\n"), start);
        if (end < 0)
            end = rest.size();
        QStringList row(grid.colCount);
        PutFieldsIntoRow(row, ReadCommaText(rest.mid(start, end - start).toString(), grid.colCount));
        grid.rows << row;
        // Steps over the CR LF; a text ending in CR LF adds no empty row, because start then
        // equals rest.size().
        start = end + 2;
    }
    // A text that is only "n#" still gives one row, so callers always get at least one row.
    if (grid.rows.isEmpty())
        grid.rows << QStringList(grid.colCount);
    return true;
}
