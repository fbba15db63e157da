/*
 * Qt Test cases for the tie list that TcsPrintStringGrid and PrintTieList print from a
 * TStringGrid. fillGrid builds a three-column grid with an optional fixed heading row, and its
 * third column holds XTRA, which must never print. print runs the grid report into a numbered PDF,
 * with an optional report definition. It returns an empty string when Run fails or when the report
 * system still has a page event after the printer object is destroyed. TNoRoom is a definition
 * whose margins leave no room for a body line.
 */
#include "environment.h"
#include "pdftext.h"
#include "taworkfrm.h"
#include "tcsprintstringgrid.h"
#include "tpaintersurface.h"
#include "treportsystem.h"
#include "tstringgrid.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// A grid like the Sweet 16 window's: car number, name, and a column that must not print.
void fillGrid(TStringGrid &grid, int racers, bool heading)
{
    grid.SetColCount(3);
    grid.SetRowCount(racers + (heading ? 1 : 0));
    int r = 0;
    if (heading) {
        grid.SetCell(0, 0, "Car #");
        grid.SetCell(1, 0, "Name");
        grid.SetCell(2, 0, "Extra");
        // With one fixed row, the heading counts as part of the grid rather than as a racer, and
        // it is repeated on every page below.
        grid.SetFixedRows(1);
        r = 1;
    }
    for (int i = 0; i < racers; ++i, ++r) {
        // 37 and 1000 share no factor, so i * 37 % 1000 differs for each i below 1000: i = 0 gives
        // 1 and i = 1 gives 38, and all 150 numbers are distinct.
        grid.SetCell(0, r, QString::number(i * 37 % 1000 + 1));
        grid.SetCell(1, r, QStringLiteral("Racer%1").arg(i));
        grid.SetCell(2, r, "XTRA");
    }
}

// Page settings that leave no room for a body line.
class TNoRoom : public TReportDefinition
{
public:
    void LoadProfile() override {}
    void SwitchProfile(const QString &) override {}
    int TitleShade() override { return 5; }
    void ApplyMargins(TReportSurface &s) override
    {
        s.SetLeftMargin(1);
        s.SetRightMargin(1);
        // 10.3 + 0.3 = 10.6 of the 11-inch page, leaving 0.4 inch between the margins.
        s.SetTopMargin(10.3);
        s.SetBottomMargin(0.3);
    }
    void ApplyTitleFont(TReportSurface &) override {}
    void ApplyBodyFont(TReportSurface &) override {}
};
} // namespace

class TstTieList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString print(TStringGrid &grid, TReportDefinition *definition = nullptr, bool *didNotFit = nullptr)
    {
        // VELLORAN_REPORT_OUT keeps the PDFs for a look at them.
        const QString out = qEnvironmentVariable("VELLORAN_REPORT_OUT", m_dir.path());
        const QString pdf = out + QStringLiteral("/tielist%1.pdf").arg(++m_n);
        TReportSystem rs;
        rs.Destination = TReportSystem::rdPdfFile;
        rs.PdfFileName = pdf;
        {
            // p lives only in this block, so its destructor has run before HasPageEvent is
            // checked.
            TcsPrintStringGrid p("Tie List", definition, &grid, &rs);
            if (!p.Run())
                return QString();
            if (didNotFit)
                *didNotFit = p.Report().BodyDidNotFit();
        }
        // The owner is gone: the report system must not call its report any more.
        if (rs.HasPageEvent())
            return QString();
        return pdf;
    }
    int m_n = 0;

private slots:
    void initTestCase() { InitEnvironmentFor(m_dir.filePath("Velloran")); }

    // As the Sweet 16 window prints it: the definition window holds "TieList".
    void pagesRepeatHeadingsAndFill()
    {
        TStringGrid grid;
        fillGrid(grid, 150, true);
        // Row 140 is racer 139, since row 0 is the heading; the name's first word, "Maximilian",
        // is accepted below.
        grid.SetCell(1, 140, "Maximilian Alexander Wolfeschlegelsteinhausen");
        TaWorkFrm format;
        format.SwitchProfile("TieList");
        const QString pdf = print(grid, &format);
        QVERIFY(!pdf.isEmpty());

        const QStringList pages = PdfText::Pages(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        QSet<QString> printed;
        for (const QString &page : pages) {
            const QStringList lines = PdfText::Lines(page);
            QCOMPARE(lines.value(0), QString("Tie List"));
            QCOMPARE(lines.value(1), QString("Car # Name"));
            for (const QString &l : lines.mid(2)) {
                // The first field is the car number and the second is the start of the name; the
                // set collapses repeats, so its size counts distinct racers.
                const QStringList f = l.split(' ');
                printed << f.value(0);
                QVERIFY2(f.value(1).startsWith("Racer") || f.value(1) == "Maximilian", qPrintable(l));
            }
            QVERIFY(!page.contains("XTRA"));
        }
        QCOMPARE(printed.size(), 150);

        const auto words = PdfText::Words(pdf);
        // Car numbers share their right edge, names their left edge, on every
        // page alike: all rows are measured before the first page.
        QList<double> numberRight, nameLeft;
        QMap<int, double> lowest;
        for (const auto &w : words) {
            if (w.text.startsWith("Racer") || w.text == "Maximilian")
                nameLeft << w.xMin;
            bool isNumber = false;
            w.text.toInt(&isNumber);
            if (isNumber)
                numberRight << w.xMax;
            // yMax is the lowest point printed on each page, compared with the bottom margin
            // below.
            lowest[w.page] = qMax(lowest.value(w.page), w.yMax);
        }
        // "#" and the "Racer" names do not parse as integers, so exactly the 150 car numbers are
        // counted.
        QCOMPARE(numberRight.size(), 150);
        for (double x : numberRight)
            QVERIFY(qAbs(x - numberRight.first()) < 0.5);
        for (double x : nameLeft)
            QVERIFY(qAbs(x - nameLeft.first()) < 0.5);
        // Every page but the last is filled to the bottom margin (1 inch);
        // the surface's own font is the window's body font.
        const double lineHeight = TPainterSurface(QSizeF(8.5, 11)).LineHeight() * 72;
        for (int p = 0; p < pages.size() - 1; ++p) {
            // 10 * 72 = 720 points, the top of the 1-inch bottom margin: the page ends above it,
            // but within one line height of it.
            QVERIFY2(lowest[p] <= 10 * 72, qPrintable(QString::number(lowest[p])));
            QVERIFY2(lowest[p] + lineHeight > 10 * 72, qPrintable(QString::number(lowest[p])));
        }
    }

    void smallGrids_data()
    {
        QTest::addColumn<int>("racers");
        QTest::addColumn<bool>("heading");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("heading only") << 0 << true << QStringList{"Tie List", "Car # Name"};
        // Without fixed rows nothing is treated as a heading, so the body starts right under the
        // title.
        QTest::newRow("no fixed rows") << 2 << false << QStringList{"Tie List", "1 Racer0", "38 Racer1"};
        QTest::newRow("heading and two")
            << 2 << true << QStringList{"Tie List", "Car # Name", "1 Racer0", "38 Racer1"};
    }
    void smallGrids()
    {
        QFETCH(int, racers);
        QFETCH(bool, heading);
        QFETCH(QStringList, lines);
        TStringGrid grid;
        fillGrid(grid, racers, heading);
        const QString pdf = print(grid);
        const QStringList pages = PdfText::Pages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(PdfText::Lines(pages[0]), lines);
    }

    // The line saying how many of the tied racers go through sits under the
    // title on every page.
    void noteUnderTheTitle()
    {
        TStringGrid grid;
        fillGrid(grid, 150, true);
        const QString pdf = m_dir.filePath("tienote.pdf");
        TReportSystem rs;
        rs.Destination = TReportSystem::rdPdfFile;
        rs.PdfFileName = pdf;
        // PrintTieList takes the note as its third argument and returns true once the PDF is
        // written.
        QVERIFY(PrintTieList(&grid, &rs, "2 of the 5 racers tied at 9 go through."));
        const QStringList pages = PdfText::Pages(pdf);
        QVERIFY(pages.size() >= 2);
        for (const QString &page : pages) {
            const QStringList lines = PdfText::Lines(page);
            QCOMPARE(lines.mid(0, 3),
                     (QStringList{"Tie List", "2 of the 5 racers tied at 9 go through.", "Car # Name"}));
        }
        // On the first page the body starts after the title, the note and the heading.
        QCOMPARE(PdfText::Lines(pages[0]).value(3), QString("1 Racer0"));
    }

    void pageWithoutRoomEndsTheReport()
    {
        TStringGrid grid;
        fillGrid(grid, 5, true);
        TNoRoom noRoom;
        bool didNotFit = false;
        const QString pdf = print(grid, &noRoom, &didNotFit);
        QVERIFY(!pdf.isEmpty());
        // The body did not fit, yet the report still ends with one page, and the page event was
        // released, since print returned a name.
        QVERIFY(didNotFit);
        QCOMPARE(PdfText::Pages(pdf).size(), 1);
    }
};

QTEST_MAIN(TstTieList)
#include "tst_tielist.moc"
