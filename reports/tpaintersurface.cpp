/*
 * Records report output as positioned text cells per page, in inches, and replays them onto any
 * QPainter. Callers set a font and a row of cells, print one text per cell and move down with
 * NewLine; each PrintCell that draws something appends an item to the last page. Text is measured
 * on a 1x1 image at 1200 dpi, and pixel results are divided by 1200 to get inches. RenderPage
 * multiplies the stored inch rectangles by the device resolution.
 */
#include "tpaintersurface.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <map>

namespace {
constexpr double MeasureDpi = 1200;

const QImage &measureDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // 1200 dpi is 1200 / 0.0254 = 47244.09 dots per meter, rounded to the nearest whole
        // number, 47244.
        const int dpm = int(MeasureDpi / 0.0254 + 0.5);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return image;
}

QFont toQFont(const TReportFont &f)
{
    QFont q(f.name);
    // A size of zero or below is replaced by 1 point.
    q.setPointSizeF(f.size > 0 ? f.size : 1);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    return q;
}

QColor shadeColor(quint8 shade)
{
    // Shades above 100 are drawn as full grey.
    const int g = 255 - 255 * std::min<int>(shade, 100) / 100;
    return QColor(g, g, g);
}

Qt::Alignment alignmentOf(quint8 justify)
{
    switch (justify) {
    case jLeft:
        return Qt::AlignLeft;
    case jRight:
        return Qt::AlignRight;
    default:
        // Any other justify value is centered.
        return Qt::AlignHCenter;
    }
}
} // namespace

TPainterSurface::TPainterSurface(QSizeF paper) : m_paper(paper)
{
    SetFont(m_font);
    BeginPage();
}

void TPainterSurface::BeginPage()
{
    m_pages.append(Page());
    m_y = m_top;
    m_nextCell = 0;
}

void TPainterSurface::SetFont(const TReportFont &font)
{
    m_font = font;
    m_lineHeight = QFontMetricsF(toQFont(font), &measureDevice()).lineSpacing() / MeasureDpi;
}

double TPainterSurface::TextWidth(const QString &text) const
{
    return QFontMetricsF(toQFont(m_font), &measureDevice()).horizontalAdvance(text) / MeasureDpi;
}

void TPainterSurface::ClearCells()
{
    m_cells.clear();
    m_nextCell = 0;
}

void TPainterSurface::AddCellAt(double left, quint8 justify, double width, quint8 shade)
{
    m_cells.append(Cell{left, width, justify, shade});
}

void TPainterSurface::AddCell(quint8 justify, double width, quint8 shade)
{
    // The first cell starts at the print position; each later one starts where the previous ends,
    // e.g. a cell at 0.5 with width 1.0 puts the next at 1.5.
    const double left = m_cells.isEmpty() ? m_x : m_cells.last().left + m_cells.last().width;
    m_cells.append(Cell{left, width, justify, shade});
}

void TPainterSurface::PrintCell(const QString &text)
{
    // Text beyond the last cell is printed left-justified at the print position.
    const Cell c =
        m_nextCell < m_cells.size() ? m_cells.at(m_nextCell) : Cell{m_x, TextWidth(text), jLeft, 0};
    ++m_nextCell;
    m_x = c.left + c.width;
    // An empty unshaded cell still moves the print position, but adds no item to the page.
    if (text.isEmpty() && c.shade == 0)
        return;
    m_pages.last().items.append(
        Drawn{QRectF(c.left, m_y, c.width, m_lineHeight), c.justify, c.shade, text, m_font});
}

void TPainterSurface::Home()
{
    m_y = m_top;
    m_x = m_left;
    m_nextCell = 0;
}

void TPainterSurface::NewLine()
{
    m_y += m_lineHeight;
    m_x = m_left;
    m_nextCell = 0;
}

int TPainterSurface::LinesLeft() const
{
    const double room = m_paper.height() - m_bottom - m_y;
    if (room <= 0 || m_lineHeight <= 0)
        return 0;
    // The small epsilon counts an exact fit in full: room 2.0 over line height 0.2 that divides to
    // 9.9999999 gives 10 lines, not 9.
    return int(room / m_lineHeight + 1e-9);
}

void TPainterSurface::RenderPage(int index, QPainter &painter, double dpiX, double dpiY) const
{
    painter.save();
    for (const Drawn &d : m_pages.at(index).items) {
        const QRectF r(d.rect.left() * dpiX, d.rect.top() * dpiY, d.rect.width() * dpiX,
                       d.rect.height() * dpiY);
        if (d.shade > 0)
            painter.fillRect(r, shadeColor(d.shade));
        if (d.text.isEmpty())
            continue;
        painter.setFont(toQFont(d.font));
        painter.setPen(QColor::fromRgba(d.font.color));
        // TextDontClip lets text wider than its cell run past the cell edge instead of being cut.
        painter.drawText(r, int(alignmentOf(d.justify) | Qt::AlignVCenter | Qt::TextDontClip), d.text);
    }
    painter.restore();
}

QStringList TPainterSurface::PageText(int index) const
{
    // Keying by the top coordinate sorts lines top to bottom; texts on the same line are joined
    // with spaces in the order they were printed.
    std::map<double, QStringList> lines;
    for (const Drawn &d : m_pages.at(index).items)
        if (!d.text.trimmed().isEmpty())
            lines[d.rect.top()] << d.text.trimmed();
    QStringList out;
    for (const auto &[y, texts] : lines)
        out << texts.join(' ');
    return out;
}
