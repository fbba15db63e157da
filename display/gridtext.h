#pragma once
#include <QByteArray>
#include <QList>

// The text form of a grid of cells: the column count in decimal, "#", then
// every row from the top (header row included) as comma text ended by CR LF.
struct TGridText
{
    // Limits on what a received grid text may ask a station to build; a
    // board has a handful of rows and columns. Rows and cells beyond are
    // dropped so a hostile request cannot make the grid huge.
    static constexpr int MaxColumns = 256;
    static constexpr int MaxRows = 1000;

    int ColCount = 1;
    // Each row holds at most ColCount cells; a cell read as an empty item is
    // stored as one blank, so it counts as taken (as the grid helpers do).
    QList<QList<QByteArray>> Rows;
    // False when the text had no "#" or began with it: the receiving grid is
    // left with a single empty row and no fixed rows.
    bool Valid = false;

    static QByteArray Write(int colCount, const QList<QList<QByteArray>> &rows);
    static TGridText Read(const QByteArray &text);
};

// The lenient integer conversion of typed-in numbers: signs and points are
// tidied, other characters dropped, and anything unconvertible (or outside
// 32 bits) gives 0.
int WireTextToInt(const QByteArray &text);
