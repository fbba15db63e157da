#pragma once
#include "tonecol.h"

// The report title: a one-value column printed across the whole printable
// width. It is never part of a table.
class TTitleLine : public TOneCol
{
public:
    TTitleLine();
    void PrintFirstTitle() override;
    void PrintValues() override;
};
