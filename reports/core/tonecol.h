#pragma once
#include "ttablecol.h"

// A column with one title and one value.
class TOneCol : public TTableCol
{
public:
    void ResetValues() override;
    // Sets the alignment, the title justification and the value justification.
    virtual void SetAlignment(quint8 a);
    // Stores and measures the value and widens the column to its natural width.
    virtual void SetValue(const QString &text);
    virtual void SetTitle(const QString &text);
};
