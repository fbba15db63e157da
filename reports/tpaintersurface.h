#pragma once
#include "treportsurface.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The printing surface on Qt's painter. Pages are laid out in inches and kept
// as a list of shaded, justified text cells, so one generated report can be
// drawn on a printer, a PDF file or the preview (which repaints at will).
// Text is measured at a fixed 1200 dpi, whatever the output device, so a
// report lays out the same on every output.
class TPainterSurface : public TReportSurface
{
public:
    // paper: the size of the sheet in inches; the origin is its top left corner.
    explicit TPainterSurface(QSizeF paper);

    // Starts a new page at the top margin; cells and font carry over.
    void BeginPage();
    int PageCount() const { return int(m_pages.size()); }
    QSizeF Paper() const { return m_paper; }
    // Draws page index on a painter whose device has dpi pixels per inch and
    // whose origin is the paper's top left corner.
    void RenderPage(int index, QPainter &painter, double dpiX, double dpiY) const;
    // Text drawn on page index, line by line (for tests and diagnostics).
    QStringList PageText(int index) const;

    void SetLeftMargin(double inches) override { m_left = inches; }
    void SetRightMargin(double inches) override { m_right = inches; }
    void SetTopMargin(double inches) override { m_top = inches; }
    void SetBottomMargin(double inches) override { m_bottom = inches; }
    double LeftMargin() const override { return m_left; }
    double PrintLeft() const override { return m_left; }
    double PrintRight() const override { return m_paper.width() - m_right; }

    void SetFont(const TReportFont &font) override;
    TReportFont Font() const override { return m_font; }
    void SetFontColor(quint32 argb) override { m_font.color = argb; }
    double TextWidth(const QString &text) const override;

    void ClearCells() override;
    void AddCellAt(double left, quint8 justify, double width, quint8 shade) override;
    void AddCell(quint8 justify, double width, quint8 shade) override;
    void PrintCell(const QString &text) override;
    void SetPosX(double inches) override { m_x = inches; }
    void Home() override;
    void NewLine() override;
    int LinesLeft() const override;

    // Height of a line in the current font, inches.
    double LineHeight() const { return m_lineHeight; }
    double PosY() const { return m_y; }

    static constexpr double DefaultMargin = 0.5;

private:
    struct Cell
    {
        double left;
        double width;
        quint8 justify;
        quint8 shade;
    };
    struct Drawn
    {
        QRectF rect; // inches
        quint8 justify;
        quint8 shade;
        QString text;
        TReportFont font;
    };
    struct Page
    {
        QList<Drawn> items;
    };

    QSizeF m_paper;
    double m_left = DefaultMargin, m_right = DefaultMargin, m_top = DefaultMargin, m_bottom = DefaultMargin;
    TReportFont m_font;
    double m_lineHeight = 0;
    QList<Cell> m_cells;
    int m_nextCell = 0;
    double m_x = DefaultMargin;
    double m_y = DefaultMargin;
    QList<Page> m_pages;
};
