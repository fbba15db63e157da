/*
 * Implements TReportSurface by recording instead of drawing. AddCell and AddCellAt lay out a row
 * of cell slots, each PrintCell copies the next slot into the pending line with its text and the
 * current font colour, and NewLine files that line with the font, y and x, then moves y down by
 * lineHeight. Tests read the results back from `lines`. Margins are plain fields: Home puts y at
 * the top margin, and LinesLeft counts the whole lines left above the bottom margin.
 */
#pragma once
#include "treportsurface.h"

#include <QList>
#include <QString>
#include <QStringList>

// A printing surface that keeps every printed line with its cells, for
// checking layouts without a printer. Text is 0.1 inch per character at 10
// points; every line is 0.2 inch high on a letter page.
class TRecordingSurface : public TReportSurface
{
public:
    struct Cell
    {
        double left = 0;
        double width = 0;
        quint8 justify = 0;
        quint8 shade = 0;
        QString text;
        quint32 color = 0xFF000000;
    };
    struct Line
    {
        QList<Cell> cells; // those printed into, in order
        TReportFont font;
        double y = 0;
        double posX = 0;
        // Texts of the non-empty cells, trimmed; spacers and pads drop out.
        QStringList Texts() const
        {
            QStringList t;
            for (const Cell &c : cells)
                if (!c.text.trimmed().isEmpty())
                    t << c.text.trimmed();
            return t;
        }
    };

    double pageWidth = 8.5;
    double pageHeight = 11;
    double lineHeight = 0.2;
    double left = 0.5, right = 0.5, top = 0.5, bottom = 0.5;
    QList<Line> lines;

    void SetLeftMargin(double in) override { left = in; }
    void SetRightMargin(double in) override { right = in; }
    void SetTopMargin(double in) override { top = in; }
    void SetBottomMargin(double in) override { bottom = in; }
    double LeftMargin() const override { return left; }
    double PrintLeft() const override { return left; }
    double PrintRight() const override { return pageWidth - right; }

    void SetFont(const TReportFont &f) override { m_font = f; }
    TReportFont Font() const override { return m_font; }
    void SetFontColor(quint32 argb) override { m_font.color = argb; }
    // Width scales with font size: "ab" at 14 points is 2 * 0.1 * 14 / 10 = 0.28 inch.
    double TextWidth(const QString &text) const override { return text.size() * 0.1 * m_font.size / 10; }

    void ClearCells() override { m_cells.clear(); }
    void AddCellAt(double l, quint8 j, double w, quint8 s) override { m_cells << Cell{l, w, j, s, {}, 0}; }
    void AddCell(quint8 j, double w, quint8 s) override
    {
        // A cell follows the previous one, or starts at posX if it is the first: posX 0.5 and a
        // 0.001 spacer put the next cell at 0.501.
        const double l = m_cells.isEmpty() ? m_x : m_cells.last().left + m_cells.last().width;
        m_cells << Cell{l, w, j, s, {}, 0};
    }
    void PrintCell(const QString &text) override
    {
        // Printing past the laid-out slots records a zero-width, justify-1 cell at posX rather
        // than failing.
        Cell c = m_next < m_cells.size() ? m_cells.at(m_next) : Cell{m_x, 0, 1, 0, {}, 0};
        ++m_next;
        c.text = text;
        c.color = m_font.color;
        m_line.cells << c;
    }
    void SetPosX(double in) override { m_x = in; }
    void Home() override { m_y = top; }
    void NewLine() override
    {
        m_line.font = m_font;
        m_line.y = m_y;
        m_line.posX = m_x;
        lines << m_line;
        // Only the pending line and the slot index reset, and m_cells is kept, so the next line
        // prints into the same layout unless ClearCells is called.
        m_line = Line();
        m_next = 0;
        m_y += lineHeight;
    }
    int LinesLeft() const override
    {
        const double room = pageHeight - bottom - m_y;
        // The small epsilon keeps rounding from dropping a line: 10 inches of room is 50 lines
        // even if 10 / 0.2 comes out just under 50.
        return room < 0 ? 0 : int(room / lineHeight + 1e-9);
    }

private:
    TReportFont m_font;
    QList<Cell> m_cells;
    Line m_line;
    int m_next = 0;
    double m_x = 0;
    // Starts at the default top margin, so lines printed before any Home sit at 0.5.
    double m_y = 0.5;
};
