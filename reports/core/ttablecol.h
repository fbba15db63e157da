#pragma once
#include "tdoublelist.h"
#include "tintegerlist.h"
#include "treportsurface.h"

#include <QStringList>

// One column of a table report. It measures its title lines and values in the
// surface's font and only ever grows while a report prints (ResetWidths
// shrinks it). The values of one row are printed side by side in the column.
class TTableCol
{
public:
    TTableCol();
    virtual ~TTableCol() = default;
    TTableCol(const TTableCol &) = delete;
    TTableCol &operator=(const TTableCol &) = delete;

    virtual void Layout();
    virtual void Relayout();
    virtual void ResetWidths();
    virtual void ResetValues() = 0;
    virtual void PrintValues();
    virtual void PrintFirstTitle();
    virtual void Spare();

    // Ignored for an empty text; widens the column to the text plus 0.02.
    void SetTitleLine(int i, const QString &text);
    // An empty text is stored as a single space. i must be an existing value.
    void SetCellValue(int i, const QString &text);
    // Sum of gap plus width over the values; 0 for an invisible column.
    double ValuesWidth() const;
    double NaturalWidth() const;
    // The body cells of one row: left pad, gap and value per value, right pad.
    void AddBodyCells();

    QString TitleLine(int j) const { return j >= 0 && j < titles.size() ? titles.at(j) : QString(); }
    QString Value(int i) const { return values.at(i); }
    int TitleCount() const { return titles.size(); }
    void SetSurface(TReportSurface *s) { surface = s; }

    QStringList titles;
    double width = 0.001;
    quint8 titleJustify = jLeft;
    quint8 titleShade = 10;
    quint32 valueColor = 0xFF000000;
    quint8 bodyShade = 0;
    QStringList values;
    TDoubleList valueWidths;
    TDoubleList valueGaps;
    TintegerList valueJustify;
    double leftPad = 0.001;
    double rightPad = 0.001;
    // Where spare width goes when the titles are wider than the values:
    // 1 values left (spare on the right), 2 values right, anything else centred.
    quint8 alignment = 1;
    TReportSurface *surface = nullptr;
    bool visible = true;
    // In a table with wrap off, this column gives up width so that the row
    // stays within the printable width (never below its titles); a value too
    // wide for what is left is shortened with an ellipsis in its cell.
    bool fitToPage = false;
    // The widest the column may be laid out, 0 for no limit; the table sets
    // it for a fitToPage column.
    double maxWidth = 0;

protected:
    void checkValueIndex(int i) const;

private:
    void placeValues();
    void applyMaxWidth();
    QString fitted(const QString &text, double room) const;
};
