#include "wiretext.h"

QStringList MemoText::Read(const QByteArray &text)
{
    return ReadCommaText(FromWire(text), MaxLines);
}

bool WireGrid::Read(const QByteArray &text, TGridRows &grid)
{
    // Cut after MaxRows line ends before the rows are built.
    qsizetype pos = text.indexOf('#');
    for (int rows = 0; pos >= 0 && rows < MaxRows; ++rows) {
        pos = text.indexOf("\r\n", pos + 1);
    }
    return ReadGridText(FromWire(pos < 0 ? text : text.left(pos + 2)), grid);
}
