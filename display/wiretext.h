#pragma once
#include "commatext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text on the wire is single-byte: Latin-1 here, so every byte maps to one
// character and back. Characters outside Latin-1 go out as "?".
inline QByteArray ToWire(const QString &text)
{
    return text.toLatin1();
}
inline QString FromWire(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

// The lines of a memo as comma text, one item per line: a memo of one empty
// line travels as "" (two double quotes), a memo of no lines as empty text.
namespace MemoText {
inline QByteArray Write(const QStringList &lines)
{
    return ToWire(CommaText(lines));
}
// Every item becomes a line, within bounds: at most MaxLines lines and
// MaxChars characters in all (line breaks counted), each line cut to
// MaxLineChars. A board's memo is a few dozen short lines; a long line
// without blanks costs a wrapping memo box time that grows with the square
// of its length, and a big memo holds the station for as long.
QStringList Read(const QByteArray &text);
constexpr int MaxLines = 10000;
constexpr int MaxChars = 8 * 1024;
constexpr int MaxLineChars = 1000;
} // namespace MemoText

// Reading a received grid text with a bound on the rows as well as the
// columns (kMaxGridColumns): a board has a handful of each, and a hostile
// request must not make a station build and measure hundreds of thousands
// of cells. Rows beyond MaxRows, or beyond MaxCells cells in all, are
// dropped. Returns false as ReadGridText does (no "#", or "#" first).
namespace WireGrid {
constexpr int MaxRows = 1000;
constexpr int MaxCells = 4096;
// The text cut after its last row within the bounds.
QByteArray Bounded(const QByteArray &text);
bool Read(const QByteArray &text, TGridRows &grid);
} // namespace WireGrid
