/*
 * A column with one value in cell 0; setting the value widens the column to fit but never narrows
 * it.
 */
#include "tonecol.h"

#include <algorithm>

void TOneCol::ResetValues()
{
    values[0] = QStringLiteral(" ");
}

void TOneCol::SetAlignment(quint8 a)
{
    alignment = a;
    titleJustify = a;
    valueJustify.Put(0, a);
}

void TOneCol::SetValue(const QString &text)
{
    SetCellValue(0, text);
    width = std::max(width, NaturalWidth());
}

void TOneCol::SetTitle(const QString &text)
{
    // Clearing first drops every other title line, and an empty text leaves the column with no
    // title at all.
    titles.clear();
    SetTitleLine(0, text);
}
