/*
 * Builds and parses the grid text form. Write puts the column count and "#" before the rows, each
 * row as comma text ended by CR LF. Read reverses this, capping columns and rows and storing empty
 * cells as one blank. WireTextToInt leniently reads the count before the "#".
 */
#include "gridtext.h"

#include "commatext.h"

#include <limits>

QByteArray TGridText::Write(int colCount, const QList<QList<QByteArray>> &rows)
{
    QByteArray out = QByteArray::number(colCount);
    out += '#';
    for (const QList<QByteArray> &row : rows) {
        out += CommaText::Write(row);
        out += "\r\n";
    }
    return out;
}

TGridText TGridText::Read(const QByteArray &text)
{
    TGridText grid;
    const qsizetype hash = text.indexOf('#');
    // With no "#", or a "#" at the start, the result stays invalid with no rows.
    if (hash <= 0)
        return grid;
    grid.Valid = true;
    // A count of 0, a negative count or an unreadable one becomes 1, and a count above MaxColumns
    // becomes MaxColumns.
    grid.ColCount = qBound(1, WireTextToInt(text.left(hash)), MaxColumns);

    qsizetype pos = hash + 1;
    const qsizetype n = text.size();
    // A CR LF at the very end does not make an extra row; an empty rest makes
    // one empty row (the grid always keeps one).
    while (grid.Rows.size() < MaxRows) {
        qsizetype eol = text.indexOf("\r\n", pos);
        const qsizetype end = eol < 0 ? n : eol;
        QList<QByteArray> cells;
        // Example: "2#a,,c\r\n" gives one row of a and a blank. c lies beyond the two columns and
        // is dropped.
        for (const QByteArray &item : CommaText::Read(text.mid(pos, end - pos))) {
            if (cells.size() >= grid.ColCount)
                break;
            cells += item.isEmpty() ? QByteArrayLiteral(" ") : item;
        }
        grid.Rows += cells;
        if (eol < 0)
            break;
        pos = eol + 2;
        if (pos >= n)
            break;
    }
    return grid;
}

int WireTextToInt(const QByteArray &text)
{
    if (text.isEmpty())
        return 0;
    QByteArray s = text;
    const qsizetype plus = s.indexOf('+');
    const qsizetype minus = s.indexOf('-');
    // The value is negative only when a "-" comes before every "+". All signs are then removed,
    // and one "-" is put in front.
    const bool negative = minus >= 0 && (plus < 0 || minus < plus);
    s.replace('+', QByteArray()).replace('-', QByteArray());
    if (negative)
        s.prepend('-');
    // Only the first point stays a point, and the digits keep their order, so "1.2.3" becomes
    // "1.23". The fraction is then cut off, so "-3.9" gives -3.
    const qsizetype point = s.indexOf('.');
    if (point >= 0) {
        s.replace('.', QByteArray());
        if (point > s.size())
            s += '.';
        else
            s.insert(point, '.');
    }
    QByteArray kept;
    for (char c : s)
        if (c == '-' || c == '.' || (c >= '0' && c <= '9'))
            kept += c;
    if (kept.isEmpty())
        kept = "0";
    const qsizetype dot = kept.indexOf('.');
    if (dot >= 0)
        kept.truncate(dot);
    bool ok = false;
    const qlonglong v = kept.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return 0;
    return int(v);
}
