/*
 * Owns the table's columns and prints them: PrintHeadings prints one line per title row, and
 * PrintRow prints one line of values. Both first let fitToPage cap the fitToPage column when wrap
 * is off. Then forEachGroup splits the columns into groups and passes each group to a lambda. That
 * lambda adds a spacer cell and the column's own cells for every visible column, prints into those
 * cells in the same order, and ends the line.
 */
#include "ttableline.h"

#include "listerror.h"
#include <algorithm>

TTableLine::TTableLine() = default;
TTableLine::~TTableLine() = default;

TTableCol *TTableLine::Column(int index) const
{
    if (index < 0 || index >= ColumnCount())
        throw EListError(index);
    return m_columns[size_t(index)].get();
}

int TTableLine::HeadingRowCount() const
{
    int n = 1;
    for (const auto &c : m_columns)
        n = std::max(n, c->TitleCount());
    return n;
}

void TTableLine::SetSurface(TReportSurface *s)
{
    m_surface = s;
    for (const auto &c : m_columns)
        c->SetSurface(s);
}

void TTableLine::SetHeadingShade(quint8 shade)
{
    m_headingShade = shade;
    // Only columns already in the table take the shade; a column added later keeps its own
    // titleShade.
    for (const auto &c : m_columns)
        c->titleShade = shade;
}

double TTableLine::Spacing(int i)
{
    // Reading a gap creates it: the list is padded with defaultSpacing up to index i, so changing
    // defaultSpacing later leaves gaps already read unchanged.
    while (m_spacings.Count() <= i)
        m_spacings.Add(defaultSpacing);
    return m_spacings.Get(i);
}

int TTableLine::AddColumn(std::unique_ptr<TTableCol> column)
{
    column->SetSurface(m_surface);
    // bodyShade is copied once here, so changing the table's bodyShade later does not reach
    // columns already added.
    column->bodyShade = bodyShade;
    m_columns.push_back(std::move(column));
    return ColumnCount() - 1;
}

std::unique_ptr<TTableCol> TTableLine::RemoveColumn(TTableCol *column)
{
    const auto it = std::find_if(m_columns.begin(), m_columns.end(),
                                 [column](const auto &c) { return c.get() == column; });
    if (it == m_columns.end())
        return nullptr;
    std::unique_ptr<TTableCol> taken = std::move(*it);
    m_columns.erase(it);
    return taken;
}

void TTableLine::InsertColumn(int index, std::unique_ptr<TTableCol> column)
{
    if (index < 0 || index > ColumnCount())
        throw EListError(index);
    column->SetSurface(m_surface);
    column->bodyShade = bodyShade;
    m_columns.insert(m_columns.begin() + index, std::move(column));
}

void TTableLine::ClearColumns()
{
    m_columns.clear();
}

void TTableLine::ResetValues()
{
    for (const auto &c : m_columns)
        c->ResetValues();
}

void TTableLine::Unsupported()
{
    throw EReportError("TTableLine function error");
}

void TTableLine::LayoutColumns()
{
    for (const auto &c : m_columns)
        c->Layout();
}

void TTableLine::EqualizeWidths(double extra)
{
    // Every column gets the widest natural width plus extra: natural widths 0.5 and 0.8 with extra
    // 0.1 give both columns 0.9.
    double widest = 0;
    for (const auto &c : m_columns)
        widest = std::max(widest, c->NaturalWidth());
    for (const auto &c : m_columns)
        c->width = widest + extra;
}

template <typename F> void TTableLine::forEachGroup(F print)
{
    const int n = ColumnCount();
    int a = 0;
    while (a < n) {
        const double w = m_surface->PrintRight() - m_surface->PrintLeft();
        // Starting at minus the first gap leaves the group's first column without one, and
        // invisible columns count too. For example, widths 3, 3, 1 with gaps of 0.04 on a 6.5
        // printable width sum to 3, then 6.04, then 7.08, which breaks. Columns 0 and 1 form a
        // group, and column 2 forms the next.
        double r = -Spacing(a);
        int last = n - 1;
        for (int i = a; i < n; ++i) {
            // With wrap off, r stays 0, so no break happens and all columns form one group.
            r = wrap ? r + Spacing(i) + m_columns[size_t(i)]->width : 0;
            if (r >= w) {
                // A column wider than the page on its own still forms a group of one, so a always
                // advances.
                last = std::max(i - 1, a);
                break;
            }
        }
        print(a, last);
        if (!wrap || last >= n - 1)
            break;
        a = last + 1;
    }
}

// With wrap off every column is on one line: a fitToPage column is limited to
// the printable width the other columns and their spacers leave.
void TTableLine::fitToPage()
{
    if (wrap)
        return;
    const auto it = std::find_if(m_columns.begin(), m_columns.end(),
                                 [](const auto &c) { return c->visible && c->fitToPage; });
    if (it == m_columns.end())
        return;
    // Only the first visible fitToPage column is limited; any later one keeps its laid-out width.
    TTableCol *elastic = it->get();
    double taken = 0;
    bool first = true;
    for (int k = 0; k < ColumnCount(); ++k) {
        TTableCol *c = m_columns[size_t(k)].get();
        if (!c->visible)
            continue;
        // The 0.001 matches the spacer addSpacer puts before the first visible column; every other
        // visible column, the elastic one included, costs its gap.
        taken += first ? 0.001 : Spacing(k);
        first = false;
        if (c == elastic)
            continue;
        c->Layout();
        taken += c->width;
    }
    double titles = 0.001;
    for (const QString &t : elastic->titles)
        if (!t.isEmpty())
            titles = std::max(titles, m_surface->TextWidth(t) + 0.02);
    // For example, a printable width of 6.5 with 4.5 taken gives maxWidth 2.0, unless a title
    // needs more; the 0.02 matches SetTitleLine's widening.
    elastic->maxWidth = std::max(m_surface->PrintRight() - m_surface->PrintLeft() - taken, titles);
}

// The spacer before column k; the group's first visible column starts at the
// left edge of the printable area.
void TTableLine::addSpacer(int k, int first, quint8 shade)
{
    if (k == first)
        m_surface->AddCellAt(m_surface->PrintLeft(), jLeft, 0.001, shade);
    else
        m_surface->AddCell(jLeft, Spacing(k), shade);
}

namespace {
int firstVisible(const std::vector<std::unique_ptr<TTableCol>> &cols, int a, int b)
{
    for (int k = a; k <= b; ++k)
        if (cols[size_t(k)]->visible)
            return k;
    // Returns -1 when the group has no visible column; addSpacer is then never called.
    return -1;
}
} // namespace

void TTableLine::PrintHeadings()
{
    fitToPage();
    const int rows = HeadingRowCount();
    forEachGroup([&](int a, int b) {
        const int first = firstVisible(m_columns, a, b);
        for (int j = 0; j < rows; ++j) {
            m_surface->ClearCells();
            for (int k = a; k <= b; ++k) {
                TTableCol *c = m_columns[size_t(k)].get();
                if (!c->visible)
                    continue;
                addSpacer(k, first, m_headingShade);
                c->Layout();
                m_surface->AddCell(c->titleJustify, c->width, c->titleShade);
            }
            m_surface->SetPosX(m_surface->LeftMargin());
            for (int k = a; k <= b; ++k) {
                TTableCol *c = m_columns[size_t(k)].get();
                if (!c->visible)
                    continue;
                // There is one PrintCell per cell added above, in the same order: the blank fills
                // the spacer, then the title line. TitleLine gives an empty string to a column
                // with fewer lines.
                m_surface->PrintCell(QString());
                m_surface->PrintCell(c->TitleLine(j));
            }
            m_surface->NewLine();
        }
    });
    ResetValues();
}

void TTableLine::PrintRow()
{
    fitToPage();
    forEachGroup([&](int a, int b) {
        const int first = firstVisible(m_columns, a, b);
        m_surface->ClearCells();
        for (int k = a; k <= b; ++k) {
            TTableCol *c = m_columns[size_t(k)].get();
            if (!c->visible)
                continue;
            // Only the group's first spacer takes the heading shade; the gaps between columns are
            // unshaded.
            addSpacer(k, first, k == first ? m_headingShade : 0);
            // Layout runs before AddBodyCells, so the cells are sized from the values just set.
            c->Layout();
            c->AddBodyCells();
        }
        m_surface->SetPosX(m_surface->LeftMargin());
        for (int k = a; k <= b; ++k) {
            TTableCol *c = m_columns[size_t(k)].get();
            if (!c->visible)
                continue;
            m_surface->PrintCell(QString());
            c->PrintValues();
        }
        m_surface->NewLine();
    });
}
