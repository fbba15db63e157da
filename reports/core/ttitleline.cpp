/*
 * Prints the report title as a single cell spanning the full printable width, then resets the
 * column's widths.
 */
#include "ttitleline.h"

TTitleLine::TTitleLine()
{
    SetAlignment(jCenter);
}

void TTitleLine::PrintFirstTitle()
{
    surface->ClearCells();
    surface->AddCellAt(surface->PrintLeft(), quint8(valueJustify.Get(0)),
                       surface->PrintRight() - surface->PrintLeft(), bodyShade);
    surface->PrintCell(values.at(0));
    surface->NewLine();
    ResetWidths();
}

void TTitleLine::PrintValues()
{
    PrintFirstTitle();
}
