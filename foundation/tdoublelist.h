#pragma once
#include "listerror.h"

#include <vector>

// A growable array of reals; writing past the end fills the gap with 0.0.
class TDoubleList
{
public:
    TDoubleList() = default;
    virtual ~TDoubleList() = default;

    int Add(double value);
    int Count() const { return int(m_items.size()); }
    // Throws EListError outside 0..Count-1 rather than reading stray memory.
    double Get(int index) const;
    // Throws EListError for a negative index.
    void Put(int index, double value);

private:
    std::vector<double> m_items;
};
