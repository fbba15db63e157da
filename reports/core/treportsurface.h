#pragma once
#include <QString>
#include <QtGlobal>
#include <stdexcept>

// A font as the reports use it: the style bits the settings file keeps
// (strike-out is deliberately absent).
struct TReportFont
{
    QString name = QStringLiteral("Arial");
    double size = 10;           // points
    quint32 color = 0xFF000000; // ARGB
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Cell justification as stored in columns: 0 centred, 1 left, 2 right.
enum TJustify : quint8
{
    jCenter = 0,
    jLeft = 1,
    jRight = 2
};

// Failures of the report engine itself (misuse, not data errors).
class EReportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The printing surface a report draws on. All lengths are in inches and all
// shades are percent of grey. A printed line is a row of cells; text goes into
// the next cell of the current line, justified and shaded as the cell says.
class TReportSurface
{
public:
    virtual ~TReportSurface() = default;

    virtual void SetLeftMargin(double inches) = 0;
    virtual void SetRightMargin(double inches) = 0;
    virtual void SetTopMargin(double inches) = 0;
    virtual void SetBottomMargin(double inches) = 0;
    virtual double LeftMargin() const = 0;
    // Edges of the printable area, measured from the left edge of the paper.
    virtual double PrintLeft() const = 0;
    virtual double PrintRight() const = 0;

    virtual void SetFont(const TReportFont &font) = 0;
    virtual TReportFont Font() const = 0;
    virtual void SetFontColor(quint32 argb) = 0;
    // Width of text in the current font.
    virtual double TextWidth(const QString &text) const = 0;

    virtual void ClearCells() = 0;
    // A cell with an explicit left edge.
    virtual void AddCellAt(double left, quint8 justify, double width, quint8 shade) = 0;
    // A cell directly after the previous one (or at the print position when it is the first).
    virtual void AddCell(quint8 justify, double width, quint8 shade) = 0;
    // Prints text into the next cell of the line.
    virtual void PrintCell(const QString &text) = 0;
    virtual void SetPosX(double inches) = 0;

    // Moves to the first line of the page.
    virtual void Home() = 0;
    virtual void NewLine() = 0;
    // Whole lines that still fit above the bottom margin, the current one
    // included; 0 when the current line is already below it.
    virtual int LinesLeft() const = 0;
};
