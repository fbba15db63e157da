/*
 * Add appends by writing at index Count through Put, which grows the vector with zeros; Get checks
 * both bounds, Put only the lower one.
 */
#include "tdoublelist.h"

int TDoubleList::Add(double value)
{
    const int index = Count();
    Put(index, value);
    return index;
}

double TDoubleList::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return m_items[size_t(index)];
}

void TDoubleList::Put(int index, double value)
{
    if (index < 0)
        throw EListError(index);
    if (index >= Count())
        m_items.resize(size_t(index) + 1, 0.0);
    m_items[size_t(index)] = value;
}
