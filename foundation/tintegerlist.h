#pragma once
#include "listerror.h"

#include <QList>
#include <QString>

// A growable list of 32-bit integers with a built-in cursor. Callers walk it
// with First / while (!Eof()) { Current(); Next(); }. Put moves the cursor, so
// a caller that writes while walking calls First again afterwards.
class TintegerList
{
public:
    TintegerList() = default;
    virtual ~TintegerList() = default;

    // The item at the cursor as decimal text.
    virtual QString CurrentAsText() const;

    int Add(int value);
    int Count() const { return int(m_items.size()); }
    // Throws EListError outside 0..Count-1.
    int Get(int index) const;
    // Moves the cursor to index and extends the list with zeros up to it.
    // A negative index throws EListError (after moving the cursor).
    void Put(int index, int value);
    void Clear();

    void First() { m_cursor = 0; }
    // Throws std::overflow_error past the largest 32-bit value.
    void Next();
    bool Eof() const { return m_cursor >= Count(); }
    int Current() const { return Get(m_cursor); }
    int Cursor() const { return m_cursor; }

    // n-1 swaps of item i with an item drawn from the whole list by the
    // program-wide generator (not Fisher-Yates; schedules depend on this exact
    // sequence of draws). Leaves the cursor at Count-2.
    void Shuffle();

private:
    QList<int> m_items;
    int m_cursor = 0;
};
