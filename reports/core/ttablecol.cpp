/*
 * Lays out one table column as a left pad, then a gap and a value cell for each value, then a
 * right pad. Titles and values are measured when they are set, if a surface is present. Layout
 * measures everything again, raises each length to at least MinLength, places the pads by
 * alignment, and shrinks the values when maxWidth is set. AddBodyCells and PrintValues walk the
 * same cell order, since each PrintCell fills the next cell that was added.
 */
#include "ttablecol.h"

#include "listerror.h"
#include <algorithm>

namespace {
// The least length of any pad, gap, value cell or column width, so no cell is zero-wide.
constexpr double MinLength = 0.001;
// Measured texts get this much beyond their ink width.
constexpr double MeasureSlack = 0.02;
} // namespace

TTableCol::TTableCol()
{
    // A column starts with one empty, left-justified value, so index 0 exists from the start.
    values << QString();
    valueWidths.Add(0);
    valueGaps.Add(0);
    valueJustify.Add(jLeft);
}

void TTableCol::checkValueIndex(int i) const
{
    if (i < 0 || i >= values.size())
        throw EListError(i);
}

void TTableCol::SetTitleLine(int i, const QString &text)
{
    // Empty text is ignored: it neither stores nor clears the line.
    if (text.isEmpty())
        return;
    if (i < 0)
        throw EListError(i);
    // Missing lines up to i are filled with empty strings.
    while (titles.size() <= i)
        titles << QString();
    titles[i] = text;
    if (surface)
        width = std::max(width, surface->TextWidth(text) + MeasureSlack);
}

void TTableCol::SetCellValue(int i, const QString &text)
{
    checkValueIndex(i);
    // An empty value is stored as a single space, so it still gets a measured cell.
    const QString stored = text.isEmpty() ? QStringLiteral(" ") : text;
    values[i] = stored;
    if (surface) {
        const double measured = surface->TextWidth(stored) + MeasureSlack;
        // A cell width grows here but never shrinks: a shorter text keeps the earlier width.
        if (i >= valueWidths.Count() || valueWidths.Get(i) < measured)
            valueWidths.Put(i, measured);
    }
}

double TTableCol::ValuesWidth() const
{
    if (!visible)
        return 0;
    double v = 0;
    // A hidden column takes no width, and a missing gap or width entry counts as 0.
    for (int i = 0; i < values.size(); ++i) {
        v += i < valueGaps.Count() ? valueGaps.Get(i) : 0;
        v += i < valueWidths.Count() ? valueWidths.Get(i) : 0;
    }
    return v;
}

double TTableCol::NaturalWidth() const
{
    return std::max(width, ValuesWidth());
}

void TTableCol::Layout()
{
    // The titles are copied first, because SetTitleLine writes into titles while this loop reads
    // them.
    const QStringList t = titles;
    for (int j = 0; j < t.size(); ++j)
        SetTitleLine(j, t.at(j));
    for (int i = 0; i < values.size(); ++i)
        SetCellValue(i, values.at(i));

    for (int i = 0; i < values.size(); ++i) {
        if (i >= valueWidths.Count() || valueWidths.Get(i) < MinLength)
            valueWidths.Put(i, MinLength);
        if (i >= valueGaps.Count() || valueGaps.Get(i) < MinLength)
            valueGaps.Put(i, MinLength);
    }
    // The first value sits right after the left pad, so its gap is set to MinLength whatever it
    // was.
    valueGaps.Put(0, MinLength);
    width = std::max(width, MinLength);

    placeValues();
    applyMaxWidth();
}

void TTableCol::placeValues()
{
    const double v = ValuesWidth();
    // When the values fill the width, the column grows to hold them with the least pads: values
    // 1.5 give width 1.502.
    if (v >= width) {
        leftPad = rightPad = MinLength;
        width = v + 2 * MinLength;
        return;
    }
    const double spare = width - v;
    // 1 is left, 2 is right, anything else is centred. With width 2 and values 1.5 the spare is
    // 0.5: centring gives pads of 0.25, and left gives 0.001 and 0.499.
    switch (alignment) {
    case 1:
        leftPad = MinLength;
        rightPad = std::max(spare - MinLength, MinLength);
        break;
    case 2:
        rightPad = MinLength;
        leftPad = std::max(spare - MinLength, MinLength);
        break;
    default:
        leftPad = rightPad = std::max(spare / 2, MinLength);
        break;
    }
}

void TTableCol::applyMaxWidth()
{
    // A maxWidth of 0 or less means no limit.
    if (maxWidth <= 0 || width <= maxWidth)
        return;
    // Values give up the excess, the last one first; the pads and gaps keep
    // their least length. The next Layout measures the full texts again.
    double excess = ValuesWidth() + 2 * MinLength - maxWidth;
    for (int i = int(values.size()) - 1; i >= 0 && excess > 0; --i) {
        const double take = std::min(excess, valueWidths.Get(i) - MinLength);
        if (take > 0) {
            valueWidths.Put(i, valueWidths.Get(i) - take);
            excess -= take;
        }
    }
    width = maxWidth;
    // In the example the values now total 2.498, so centred pads of 0.001 fill the 2.5.
    placeValues();
}

QString TTableCol::fitted(const QString &text, double room) const
{
    if (surface->TextWidth(text) <= room)
        return text;
    const QString ellipsis(QChar(0x2026));
    // The longest start of the text that fits with the ellipsis.
    int lo = 0;
    // Binary search over the prefix length 0..size; a room too small for even the ellipsis ends at
    // 0 and gives the ellipsis alone.
    int hi = int(text.size());
    while (lo < hi) {
        // mid rounds up, so lo = mid always moves forward and the loop ends.
        const int mid = (lo + hi + 1) / 2;
        if (surface->TextWidth(text.left(mid) + ellipsis) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Cutting right after a high surrogate would split a pair, so the cut steps back one.
    if (lo > 0 && text.at(lo - 1).isHighSurrogate())
        --lo;
    QString start = text.left(lo);
    // Trailing spaces are dropped so the ellipsis follows the last visible character.
    while (start.endsWith(' '))
        start.chop(1);
    return start + ellipsis;
}

void TTableCol::Relayout()
{
    Layout();
}

void TTableCol::ResetWidths()
{
    // The value widths, pads and width drop to MinLength and the titles go; gaps and values stay.
    for (int i = 0; i < valueWidths.Count(); ++i)
        valueWidths.Put(i, MinLength);
    width = leftPad = rightPad = MinLength;
    titles.clear();
}

void TTableCol::AddBodyCells()
{
    // The cells are added in the order PrintValues fills them: pad, then gap and value for each
    // value, then pad.
    surface->AddCell(jLeft, leftPad, bodyShade);
    for (int i = 0; i < values.size(); ++i) {
        surface->AddCell(jLeft, valueGaps.Get(i), bodyShade);
        const int j = i < valueJustify.Count() ? valueJustify.Get(i) : jLeft;
        surface->AddCell(quint8(j), valueWidths.Get(i), bodyShade);
    }
    surface->AddCell(jLeft, rightPad, bodyShade);
}

void TTableCol::PrintValues()
{
    // Blank prints fill the pad and gap cells so that each text lands in its value cell.
    surface->PrintCell(QString());
    for (int i = 0; i < values.size(); ++i) {
        surface->SetFontColor(valueColor);
        surface->PrintCell(QString());
        // With a maxWidth, the text is cut to the value cell minus the slack that measuring added.
        surface->PrintCell(maxWidth > 0 ? fitted(values.at(i), valueWidths.Get(i) - MeasureSlack)
                                        : values.at(i));
        // Each printed value becomes a space, so the next line starts blank unless it is set
        // again.
        values[i] = QStringLiteral(" ");
        surface->SetFontColor(0xFF000000);
    }
    surface->PrintCell(QString());
}

void TTableCol::PrintFirstTitle()
{
    // A hidden column prints no title cell.
    if (visible)
        surface->PrintCell(TitleLine(0));
}

void TTableCol::Spare()
{
}
