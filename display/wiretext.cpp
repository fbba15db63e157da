#include "wiretext.h"

#include "numbers.h"

QStringList MemoText::Read(const QByteArray &text)
{
    // Comma text of more than MaxChars characters cannot yield more, so
    // the rest is not even read (every item costs at least one character).
    QStringList lines = ReadCommaText(FromWire(text.left(4 * MaxChars)), MaxLines);
    qsizetype room = MaxChars;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        line.truncate(qMin<qsizetype>(MaxLineChars, room));
        room -= line.size() + 1;
        if (room < 0) {
            lines.resize(i + 1);
            break;
        }
    }
    return lines;
}

QByteArray WireGrid::Bounded(const QByteArray &text)
{
    qsizetype pos = text.indexOf('#');
    if (pos < 0)
        return text;
    // The column count as the grid reader takes it.
    const int columns = qBound(1, TextToInt(FromWire(text.left(pos))), kMaxGridColumns);
    const int maxRows = qMin(MaxRows, MaxCells / columns);
    for (int rows = 0; pos >= 0 && rows < maxRows; ++rows)
        pos = text.indexOf("\r\n", pos + 1);
    return pos < 0 ? text : text.left(pos + 2);
}

bool WireGrid::Read(const QByteArray &text, TGridRows &grid)
{
    return ReadGridText(FromWire(Bounded(text)), grid);
}
