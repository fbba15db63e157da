/*
 * Keeps the integers in a QList beside a cursor; Put grows the list with zeros and moves the
 * cursor, and Shuffle swaps through Get and Put using draws from Random.
 */
#include "tintegerlist.h"
#include "random.h"

#include <climits>
#include <stdexcept>

QString TintegerList::CurrentAsText() const
{
    return QString::number(Current());
}

int TintegerList::Add(int value)
{
    m_items.append(value);
    return Count() - 1;
}

int TintegerList::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return m_items[index];
}

void TintegerList::Put(int index, int value)
{
    m_cursor = index;
    if (index < 0)
        throw EListError(index);
    if (index >= Count())
        m_items.resize(qsizetype(index) + 1, 0);
    m_items[index] = value;
}

void TintegerList::Clear()
{
    m_items.clear();
    m_cursor = 0;
}

void TintegerList::Next()
{
    // Checked before the increment because ++ on INT_MAX overflows a signed int.
    if (m_cursor == INT_MAX)
        throw std::overflow_error("Integer overflow");
    ++m_cursor;
}

void TintegerList::Shuffle()
{
    const int n = Count();
    if (n < 2)
        return;
    for (int i = 0; i < n - 1; ++i) {
        // r may equal i, which leaves that item in place for this step.
        const int r = Random(n);
        const int atI = Get(i);
        const int atR = Get(r);
        Put(r, atI);
        Put(i, atR);
    }
}
