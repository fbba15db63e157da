/*
 * Tests the table engine and the page flow, both printing to TRecordingSurface. TTableLine holds
 * TOneCol columns whose widths, pads and gaps come from measured titles and values. Columns break
 * into groups of printed lines when wrap is on, and a fitToPage column is shortened when wrap is
 * off. Other tests check shading and colours, errors, and how TReportTemplate uses a
 * TReportDefinition to load settings and start pages. main runs both test classes in turn.
 */
#include "tonecol.h"
#include "trecordingsurface.h"
#include "treporttemplate.h"

#include <QTest>

namespace {
using Cell = TRecordingSurface::Cell;

// The table takes ownership; the raw pointer stays usable while the column remains in the table.
TOneCol *addCol(TTableLine &t, const QString &title, quint8 alignment = 1)
{
    auto c = std::make_unique<TOneCol>();
    TOneCol *p = c.get();
    t.AddColumn(std::move(c));
    p->SetTitle(title);
    p->SetAlignment(alignment);
    return p;
}

// The cell of a printed line holding text (trimmed); fails the test if absent.
Cell cellWith(const TRecordingSurface::Line &line, const QString &text)
{
    for (const Cell &c : line.cells)
        if (c.text.trimmed() == text)
            return c;
    // qFatal ends the process, so this return only satisfies the signature.
    qFatal("no cell with %s", qPrintable(text));
    return {};
}
} // namespace

class TstReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void wideValueSetsWidth()
    {
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        TOneCol *c = addCol(t, "ab");
        // Setting the value before the headings lets its width count toward the heading cell; it
        // is set again for the row that prints it.
        c->SetValue("abcdefghij");
        t.PrintHeadings();
        c->SetValue("abcdefghij");
        t.PrintRow();

        // Ten characters at 0.1 inch is 1.0, plus 0.02 added by measuring, plus a 0.001 gap. A
        // 0.001 pad on each side gives a width of 1.023. The value's left edge is margin 0.5 +
        // spacer + pad + gap = 0.503.
        const double v = 0.001 + (1.0 + 0.02); // first gap + measured value
        QCOMPARE(c->width, v + 0.002);
        QCOMPARE(c->leftPad, 0.001);
        QCOMPARE(c->rightPad, 0.001);
        // The heading cell spans the same width as the row beneath it.
        QCOMPARE(cellWith(s.lines[0], "ab").width, v + 0.002);
        const Cell value = cellWith(s.lines[1], "abcdefghij");
        QCOMPARE(value.left, 0.5 + 0.001 + 0.001 + 0.001);
        QCOMPARE(value.width, 1.02);
    }

    void spareWidthFollowsAlignment_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        // Title "Driver Name" is 1.12 wide; value "Al" with its gap 0.221: spare 0.899.
        QTest::newRow("left") << 1 << 0.001 << 0.898;
        // Right alignment puts the spare width on the left. Any value other than 1 or 2 centres,
        // as 7 shows: 0.4495 + 0.221 + 0.4495 = 1.12.
        QTest::newRow("right") << 2 << 0.898 << 0.001;
        QTest::newRow("centred") << 0 << 0.4495 << 0.4495;
        QTest::newRow("other") << 7 << 0.4495 << 0.4495;
    }
    void spareWidthFollowsAlignment()
    {
        QFETCH(int, alignment);
        QFETCH(double, left);
        QFETCH(double, right);
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        TOneCol *c = addCol(t, "Driver Name");
        c->alignment = quint8(alignment);
        c->SetValue("Al");
        t.PrintRow();

        QVERIFY(qAbs(c->leftPad - left) < 1e-9);
        QVERIFY(qAbs(c->rightPad - right) < 1e-9);
        QVERIFY(qAbs(c->leftPad + c->ValuesWidth() + c->rightPad - c->width) < 1e-9);
        const Cell value = cellWith(s.lines[0], "Al");
        // Value left = margin 0.5 + spacer 0.001 + left pad + gap 0.001.
        QVERIFY(qAbs(value.left - (0.5 + 0.001 + left + 0.001)) < 1e-9);
    }

    void columnGroups_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<QStringList>>("lines");
        const QString w(20, 'W'); // 2.02 inch each: three fit in 7.5 inch with their gaps
        const QStringList five{w + "1", w + "2", w + "3", w + "4", w + "5"};
        QTest::newRow("wrap on") << true << five
                                 << QList<QStringList>{{five[0], five[1], five[2]}, {five[3], five[4]}};
        QTest::newRow("wrap off") << false << five << QList<QStringList>{five};
        const QString huge(80, 'H');
        // A column wider than the page gets a line to itself, and it breaks the line both before
        // and after it.
        QTest::newRow("one column wider than the page")
            << true << QStringList{huge, "B", "C"} << QList<QStringList>{{huge}, {"B", "C"}};
        QTest::newRow("wide column after narrow ones")
            << true << QStringList{"A", huge, "C"} << QList<QStringList>{{"A"}, {huge}, {"C"}};
    }
    void columnGroups()
    {
        QFETCH(bool, wrap);
        QFETCH(QStringList, titles);
        QFETCH(QList<QStringList>, lines);
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        t.wrap = wrap;
        for (const QString &title : titles)
            addCol(t, title);
        t.PrintHeadings();
        QCOMPARE(s.lines.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(s.lines[i].Texts(), lines[i]);
            // Every group starts at the left edge with its 0.001 spacer.
            QCOMPARE(s.lines[i].cells.first().left, s.PrintLeft());
            QCOMPARE(s.lines[i].cells.first().width, 0.001);
        }

        // A data row takes one printed line per group as well.
        s.lines.clear();
        for (int k = 0; k < titles.size(); ++k)
            static_cast<TOneCol *>(t.Column(k))->SetValue(QString::number(k));
        t.PrintRow();
        QCOMPARE(s.lines.size(), lines.size());
        QStringList all;
        for (const auto &l : s.lines)
            all << l.Texts();
        // Across all groups, each column's value is printed exactly once.
        QCOMPARE(all.size(), titles.size());
    }

    // With wrap off, a fitToPage column takes only the width the others
    // leave: every column stays on the page, and a value that does not fit
    // is shortened with an ellipsis in its own cell.
    void fitToPageColumn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("printed");
        // Page 7.5 inch wide; "Heat" 0.42, "Finish" 0.62, spacers 0.081: the
        // name column may take 6.379, its text 6.356 (63 characters).
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("short") << "Al Bo" << "Al Bo";
        QTest::newRow("exactly the room") << QString(63, 'N') << QString(63, 'N');
        // 64 characters do not fit, so 62 are kept and the ellipsis takes the 63rd place.
        QTest::newRow("one character more") << QString(64, 'N') << QString(62, 'N') + ellipsis;
        QTest::newRow("far too long") << QString(200, 'N') << QString(62, 'N') + ellipsis;
        // The cut at 62 characters ends on the blank, which is dropped, leaving 61 characters
        // before the ellipsis.
        QTest::newRow("cut after a blank")
            << QString(61, 'N') + " Christophersen" << QString(61, 'N') + ellipsis;
    }
    void fitToPageColumn()
    {
        QFETCH(QString, name);
        QFETCH(QString, printed);
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        t.wrap = false;
        TOneCol *heat = addCol(t, "Heat");
        TOneCol *driver = addCol(t, "Name");
        TOneCol *finish = addCol(t, "Finish");
        driver->fitToPage = true;
        driver->SetValue(name); // measured before the headings, as the staging sheet does
        t.PrintHeadings();
        heat->SetValue("1");
        driver->SetValue(name);
        finish->SetValue("4");
        t.PrintRow();
        // Heat gets no new value, so its cell prints blank on this line.
        driver->SetValue("Al");
        finish->SetValue("2");
        t.PrintRow();

        QCOMPARE(s.lines.size(), 3);
        QCOMPARE(s.lines[0].Texts(), (QStringList{"Heat", "Name", "Finish"}));
        QCOMPARE(s.lines[1].Texts(), (QStringList{"1", printed, "4"}));
        QCOMPARE(s.lines[2].Texts(), (QStringList{"Al", "2"}));
        const double finishLeft = cellWith(s.lines[0], "Finish").left;
        for (const auto &line : s.lines) {
            const Cell &last = line.cells.last();
            QVERIFY2(last.left + last.width <= s.PrintRight() + 1e-9, qPrintable(line.Texts().join('|')));
        }
        // The finish column stands in the same place on every line.
        QVERIFY(qAbs(cellWith(s.lines[1], "4").left - (finishLeft + 0.002)) < 1e-9);
        QVERIFY(qAbs(cellWith(s.lines[2], "2").left - (finishLeft + 0.002)) < 1e-9);
    }

    void headingRowsAndShades()
    {
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        TOneCol *heat = addCol(t, "Heat");
        // A second title line for one column makes the heading two rows tall.
        heat->SetTitleLine(1, "#");
        addCol(t, "Name");
        t.SetHeadingShade(7);
        QCOMPARE(t.HeadingRowCount(), 2);
        t.PrintHeadings();

        QCOMPARE(s.lines.size(), 2);
        QCOMPARE(s.lines[0].Texts(), (QStringList{"Heat", "Name"}));
        QCOMPARE(s.lines[1].Texts(), QStringList{"#"});
        // Spacer, column, spacer, column: all in the heading shade, the
        // one-line column's empty second row included.
        for (const auto &line : s.lines) {
            QCOMPARE(line.cells.size(), 4);
            for (const Cell &c : line.cells)
                QCOMPARE(c.shade, quint8(7));
        }
        QCOMPARE(s.lines[1].cells[3].text, QString());
        // The empty cell keeps its column's width, so the shade covers the whole row.
        QCOMPARE(s.lines[1].cells[3].width, s.lines[0].cells[3].width);
    }

    void rowShadesAndValueColour()
    {
        TRecordingSurface s;
        TTableLine t;
        t.bodyShade = 3;
        t.SetSurface(&s);
        TOneCol *a = addCol(t, "A");
        TOneCol *b = addCol(t, "B");
        b->valueColor = 0xFFFF0000;
        a->SetValue("x");
        b->SetValue("y");
        t.PrintRow();
        const auto &cells = s.lines[0].cells;
        // spacer, left pad, gap, value, right pad per column.
        QCOMPARE(cells.size(), 10);
        // The leading spacer takes the heading shade and the spacer before B (index 5) is
        // unshaded, while pads, gaps and values take bodyShade.
        QCOMPARE(cells[0].shade, t.HeadingShade());
        QCOMPARE(cells[5].shade, quint8(0));
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9})
            QCOMPARE(cells[i].shade, quint8(3));
        // valueColor applies only to B's value cell, and the font colour is black again after the
        // row.
        QCOMPARE(cells[3].color, 0xFF000000u);
        QCOMPARE(cells[8].color, 0xFFFF0000u);
        QCOMPARE(s.Font().color, 0xFF000000u);
        // Cells follow each other without holes; the spacer before B is 0.04.
        for (int i = 1; i < cells.size(); ++i)
            QVERIFY(qAbs(cells[i].left - (cells[i - 1].left + cells[i - 1].width)) < 1e-9);
        // The first spacer is 0.001 wide, but the one between columns is 0.04.
        QCOMPARE(cells[5].width, 0.04);
    }

    void rowWithoutNewValuesPrintsBlanks()
    {
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        TOneCol *a = addCol(t, "A");
        TOneCol *b = addCol(t, "B");
        a->SetValue("12");
        b->SetValue("Ann");
        t.PrintRow();
        t.PrintRow();
        QCOMPARE(s.lines[0].Texts(), (QStringList{"12", "Ann"}));
        // Values are used once: a second PrintRow keeps the same cells but leaves their text
        // empty.
        QCOMPARE(s.lines[1].Texts(), QStringList());
        QCOMPARE(s.lines[1].cells.size(), s.lines[0].cells.size());
    }

    void invisibleColumnPrintsNothing()
    {
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        addCol(t, "A");
        addCol(t, "Hidden")->visible = false;
        addCol(t, "C");
        t.PrintHeadings();
        QCOMPARE(s.lines[0].Texts(), (QStringList{"A", "C"}));
        // A hidden column adds neither a spacer nor a cell: two columns give four cells.
        QCOMPARE(s.lines[0].cells.size(), 4);
    }

    void errors()
    {
        TTableLine t;
        QVERIFY_THROWS_EXCEPTION(EReportError, t.Unsupported());
        try {
            t.Unsupported();
        } catch (const EReportError &e) {
            QCOMPARE(QString(e.what()), QString("TTableLine function error"));
        }
        addCol(t, "A");
        // Column indexes out of range throw EListError in either direction, and so does a cell
        // index past the column's single value row.
        QVERIFY_THROWS_EXCEPTION(EListError, t.Column(1));
        QVERIFY_THROWS_EXCEPTION(EListError, t.Column(-1));
        QVERIFY_THROWS_EXCEPTION(EListError, t.Column(0)->SetCellValue(1, "x"));

        TOneCol loose;
        // Removing a column the table does not hold returns empty; removing a held one hands
        // ownership back.
        QVERIFY(!t.RemoveColumn(&loose));
        TTableCol *a = t.Column(0);
        auto back = t.RemoveColumn(a);
        QCOMPARE(back.get(), a);
        QCOMPARE(t.ColumnCount(), 0);
    }

    void resetWidthsShrinks()
    {
        TRecordingSurface s;
        TOneCol c;
        c.SetSurface(&s);
        c.SetTitle("Long title");
        c.SetValue("value");
        c.Layout();
        c.ResetWidths();
        // Widths drop back to the 0.001 minimum and the titles are cleared.
        QCOMPARE(c.width, 0.001);
        QCOMPARE(c.valueWidths.Get(0), 0.001);
        QCOMPARE(c.TitleCount(), 0);
    }

    void equalizeWidths()
    {
        TRecordingSurface s;
        TTableLine t;
        t.SetSurface(&s);
        addCol(t, "AAAA");
        addCol(t, "B")->SetValue("BBBBBBBB");
        t.EqualizeWidths(0.1);
        // Both columns take the widest measure, eight characters (0.8 + 0.02), plus the 0.1 passed
        // in.
        QCOMPARE(t.Column(0)->width, 0.8 + 0.02 + 0.1);
        QCOMPARE(t.Column(1)->width, 0.8 + 0.02 + 0.1);
    }
};

// A definition window stand-in that records what the engine asks of it.
class TFakeDefinition : public TReportDefinition
{
public:
    // Records the order of the engine's calls, so tests can check that loading comes first and
    // happens once.
    QStringList calls;
    void LoadProfile() override { calls << "load"; }
    void SwitchProfile(const QString &n) override { calls << "switch " + n; }
    int TitleShade() override { return 12; }
    void ApplyMargins(TReportSurface &s) override
    {
        calls << "margins";
        s.SetLeftMargin(1);
        s.SetRightMargin(1.5);
        s.SetTopMargin(2);
        s.SetBottomMargin(1);
        // The title font is applied with the margins, so the title prints at 14 points bold.
        ApplyTitleFont(s);
    }
    void ApplyTitleFont(TReportSurface &s) override
    {
        TReportFont f;
        f.size = 14;
        f.bold = true;
        s.SetFont(f);
    }
    void ApplyBodyFont(TReportSurface &s) override
    {
        calls << "body";
        s.SetFont(TReportFont());
    }
};

// Prints n numbered lines, as many per page as fit.
class TCountingReport : public TReportTemplate
{
public:
    int rows = 0;
    int next = 0;
    QStringList pages;
    void PageHeader() override
    {
        TReportTemplate::PageHeader();
        pages << "first";
    }
    void NextPageHeader() override
    {
        TReportTemplate::NextPageHeader();
        pages << "next";
    }
    bool PrintBody() override
    {
        // Prints while rows remain and the page has room; returning true asks the caller for
        // another page.
        while (next < rows && Surface()->LinesLeft() > 0) {
            Title().SetValue(QString::number(next++));
            Title().PrintValues();
        }
        return next < rows;
    }
};

class TstReportPages : public QObject
{
    Q_OBJECT
private slots:
    void pageFlowWithDefinition()
    {
        TRecordingSurface s;
        TFakeDefinition d;
        TCountingReport r;
        r.SetDefinition(&d);
        r.rows = 50;
        int page = 0;
        int pages = 0;
        bool more = true;
        while (more) {
            // The caller counts pages and moves the page number on while PrintPage returns true.
            more = r.PrintPage(s, page);
            ++pages;
            ++page;
        }
        // 11 - 2 - 1 = 8 inches of 0.2 inch lines per page.
        QCOMPARE(pages, 2);
        // The base NextPageHeader runs the (overridden) PageHeader.
        QCOMPARE(r.pages, (QStringList{"first", "first", "next"}));
        // The profile is loaded once per report, before anything else happens.
        QCOMPARE(d.calls.count("load"), 1);
        QCOMPARE(d.calls.first(), QString("load"));
        QCOMPARE(r.Table().HeadingShade(), quint8(12));
        QCOMPARE(s.lines.size(), 50);
        QCOMPARE(s.lines[39].y, 2 + 39 * 0.2);
        QCOMPARE(s.lines[40].y, 2.0);
        // The title spans the printable area and is centred.
        QCOMPARE(s.lines[0].cells[0].left, 1.0);
        // 8.5 - 1 left - 1.5 right = 6.0 inches of printable width.
        QCOMPARE(s.lines[0].cells[0].width, 6.0);
        QCOMPARE(s.lines[0].cells[0].justify, quint8(jCenter));
    }

    void noDefinitionKeepsSurfaceSettings()
    {
        TRecordingSurface s;
        TCountingReport r;
        r.rows = 1;
        int page = 7;
        QVERIFY(!r.PrintPage(s, page));
        QCOMPARE(page, 1);
        // With no definition, the surface's own 0.5 margins stay in force.
        QCOMPARE(s.lines[0].cells[0].left, 0.5);
        QCOMPARE(s.lines[0].y, 0.5);
    }
};

int main(int argc, char *argv[])
{
    int status = 0;
    {
        TstReportEngine t;
        // Each object is destroyed before the next class runs. OR-ing the statuses makes the exit
        // code non-zero if either class fails.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TstReportPages t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_reportengine.moc"
