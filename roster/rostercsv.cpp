/*
 * Maps the columns of an imported roster file onto car ID, last name and first name, and turns the
 * file's rows into import rows. FromFirstRow normalises each header cell with key and looks it up
 * among the known names. Describe puts the chosen mapping into words for the preview. Racers reads
 * each row through the mapping, and DuplicateCarIds reports car numbers found on more than one
 * line.
 */
#include "rostercsv.h"

#include <QHash>

namespace {
// Letters and digits only, lower case: "Car #", "car_no" and "CarNo" compare equal.
QString key(const QString &cell)
{
    // '#' is also kept, so "Car #" becomes "car#" and "car_no" becomes "carno".
    QString k;
    for (const QChar c : cell)
        if (c.isLetterOrNumber() || c == '#')
            k += c.toLower();
    return k;
}

int columnOf(const QString &cell)
{
    // The values index found[] and kNames: 0 is car ID, 1 is last name, 2 is first name. A name
    // not listed gives -1.
    static const QHash<QString, int> names = {
        {"carid", 0},      {"car", 0},        {"carnumber", 0}, {"carno", 0},      {"car#", 0},
        {"carnum", 0},     {"number", 0},     {"no", 0},        {"#", 0},          {"lastname", 1},
        {"last", 1},       {"surname", 1},    {"familyname", 1}, {"namelast", 1},  {"firstname", 2},
        {"first", 2},      {"givenname", 2},  {"forename", 2},  {"namefirst", 2},
    };
    return names.value(key(cell), -1);
}

QString cell(const QStringList &row, int column)
{
    // A short row, or a column of -1, gives an empty text rather than an error.
    return column >= 0 && column < row.size() ? row[column] : QString();
}

const char *const kNames[] = {"Car ID", "Last Name", "First Name"};
}

TRosterColumns TRosterColumns::FromFirstRow(const QStringList &cells)
{
    TRosterColumns m;
    int found[3] = {-1, -1, -1};
    QStringList unknown;
    for (int c = 0; c < cells.size(); ++c) {
        const int col = columnOf(cells[c]);
        // The first cell that names a field wins. With "Car" and then "Number", car ID takes the
        // first column and "Number" is listed as ignored.
        if (col >= 0 && found[col] < 0)
            found[col] = c;
        else if (!cells[c].trimmed().isEmpty())
            unknown << cells[c].trimmed();
    }
    // If no cell names a known field, m keeps its defaults (columns 0, 1, 2, no header) and the
    // first line is read as a racer.
    if (found[0] < 0 && found[1] < 0 && found[2] < 0)
        return m;
    m.HasHeader = true;
    // A field that the header does not name becomes -1 and is read as empty.
    m.CarId = found[0];
    m.NameLast = found[1];
    m.NameFirst = found[2];
    m.Unknown = unknown;
    return m;
}

QString TRosterColumns::Describe(const QStringList &firstRow) const
{
    QStringList parts;
    const int columns[] = {CarId, NameLast, NameFirst};
    for (int i = 0; i < 3; ++i) {
        QString part = QString("%1: ").arg(QLatin1String(kNames[i]));
        if (columns[i] < 0)
            part += "none";
        else if (HasHeader)
            part += QString("column %1 \"%2\"").arg(columns[i] + 1).arg(cell(firstRow, columns[i]).trimmed());
        else
            part += QString("column %1").arg(columns[i] + 1);
        parts << part;
    }
    QString text = (HasHeader ? "Header line: " : "No header line, the first line is a racer: ") + parts.join("; ") + '.';
    if (HasHeader && !Unknown.isEmpty())
        text += " Ignored: \"" + Unknown.join("\", \"") + "\".";
    return text;
}

QList<TDriverImportRow> TRosterColumns::Racers(const QList<QStringList> &rows) const
{
    QList<TDriverImportRow> racers;
    // With a header, row 0 is skipped. Line is r + 1, so it matches the file's line numbers.
    for (int r = HasHeader ? 1 : 0; r < rows.size(); ++r) {
        TDriverImportRow row{r + 1, cell(rows[r], CarId), cell(rows[r], NameLast), cell(rows[r], NameFirst)};
        // A blank line of the file is no racer.
        if (!row.CarId.trimmed().isEmpty() || !row.NameLast.trimmed().isEmpty() ||
            !row.NameFirst.trimmed().isEmpty())
            racers << row;
    }
    return racers;
}

QStringList DuplicateCarIds(const QList<TDriverImportRow> &rows)
{
    QStringList order;
    QHash<QString, QList<int>> lines;
    for (const TDriverImportRow &r : rows) {
        const QString car = r.CarId.trimmed();
        if (car.isEmpty())
            continue;
        if (!lines.contains(car))
            order << car;
        lines[car] << r.Line;
    }
    QStringList texts;
    for (const QString &car : order) {
        const QList<int> &at = lines[car];
        if (at.size() < 2)
            continue;
        QStringList numbers;
        for (int l : at)
            numbers << QString::number(l);
        const QString last = numbers.takeLast();
        texts << QString("Car %1 on lines %2 and %3").arg(car, numbers.join(", "), last);
    }
    return texts;
}
