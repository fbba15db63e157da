#pragma once
#include "tdoublelist.h"
#include "ttablecol.h"

#include <memory>
#include <vector>

// The table of a report: columns laid out side by side, broken into column
// groups when they do not fit across the page (wrap on), or printed on one
// line whatever their width (wrap off).
class TTableLine
{
public:
    TTableLine();
    virtual ~TTableLine();
    TTableLine(const TTableLine &) = delete;
    TTableLine &operator=(const TTableLine &) = delete;

    virtual void PrintHeadings();
    virtual void PrintRow();
    // Takes ownership; returns the column's index.
    virtual int AddColumn(std::unique_ptr<TTableCol> column);
    // Gives ownership back; empty when the column is not in the table.
    virtual std::unique_ptr<TTableCol> RemoveColumn(TTableCol *column);
    virtual void InsertColumn(int index, std::unique_ptr<TTableCol> column);
    virtual void ClearColumns();
    virtual void ResetValues();
    [[noreturn]] virtual void Unsupported();
    virtual void LayoutColumns();
    virtual void EqualizeWidths(double extra);

    int ColumnCount() const { return int(m_columns.size()); }
    // Throws EListError for an index outside the list.
    TTableCol *Column(int index) const;
    // Largest number of title lines of any column, at least 1.
    int HeadingRowCount() const;
    void SetSurface(TReportSurface *s);
    TReportSurface *Surface() const { return m_surface; }
    void SetHeadingShade(quint8 shade);
    quint8 HeadingShade() const { return m_headingShade; }
    // The gap before column i (every gap is the default spacing unless written).
    double Spacing(int i);

    double defaultSpacing = 0.04;
    quint8 bodyShade = 0;
    bool wrap = true;

private:
    // Calls print(first, last) for every column group in turn.
    template <typename F> void forEachGroup(F print);
    void fitToPage();
    void addSpacer(int k, int first, quint8 shade);

    std::vector<std::unique_ptr<TTableCol>> m_columns;
    TReportSurface *m_surface = nullptr;
    quint8 m_headingShade = 5;
    TDoubleList m_spacings;
};
