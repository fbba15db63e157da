#include "wiretext.h"

QStringList MemoText::Read(const QByteArray &text)
{
    return ReadCommaText(FromWire(text), MaxLines);
}

QByteArray WireGrid::Bounded(const QByteArray &text)
{
    qsizetype pos = text.indexOf('#');
    for (int rows = 0; pos >= 0 && rows < MaxRows; ++rows)
        pos = text.indexOf("\r\n", pos + 1);
    return pos < 0 ? text : text.left(pos + 2);
}

bool WireGrid::Read(const QByteArray &text, TGridRows &grid)
{
    return ReadGridText(FromWire(Bounded(text)), grid);
}
