/*
 * Tests grid file code on TStringGrid. LoadCsvIntoGrid reads a file into rows, widening the grid
 * but never narrowing it. SaveGridAsCsv writes every row, fixed rows included, as CRLF-ended comma
 * text. GridToText and TextToGrid convert a grid to and from the "count#rows" text. FitGridColumns
 * sizes columns and rows to the font, and SetControlAlign keeps a child sized against its parent.
 * rowsOf and writeFile let each case compare whole grids and load prepared bytes.
 */
#include "commatext.h"
#include "controlalign.h"
#include "gridfiles.h"
#include "tstringgrid.h"

#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>

using Rows = QList<QStringList>;

namespace {
// Collects every row, so a whole grid can be checked in one QCOMPARE.
Rows rowsOf(const TStringGrid &g)
{
    Rows out;
    for (int r = 0; r < g.RowCount(); ++r)
        out << g.Row(r);
    return out;
}

// Every call writes to the same "in.csv", so a later call in the same folder replaces the earlier
// file. The QFile closes as the function returns, so the bytes are on disk before the caller loads
// them.
QString writeFile(const QTemporaryDir &dir, const QByteArray &data)
{
    const QString name = dir.filePath("in.csv");
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return name;
}
} // namespace

class TestGridFiles : public QObject
{
    Q_OBJECT
private slots:
    // startCols is the grid width before loading. The width grows to the line's comma count plus
    // one, and the comma inside quotes counts too. So the roster line, with four commas and four
    // fields, makes five columns with a trailing empty cell. Unquoted blanks do not split fields
    // here, and empty fields are stored as a single blank.
    void loadCsv_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("startCols");
        QTest::addColumn<Rows>("rows");
        QTest::newRow("roster line widened by the quoted comma")
            << QByteArray("17,John Smith,\"Doe, Jr.\",T\r\n") << 1
            << Rows{{"17", "John Smith", "Doe, Jr.", "T", ""}};
        QTest::newRow("empty middle field") << QByteArray("5,,x\n") << 3 << Rows{{"5", " ", "x"}};
        QTest::newRow("never narrowed") << QByteArray("a,b\n") << 4 << Rows{{"a", "b", "", ""}};
        QTest::newRow("no final line end") << QByteArray("a,b\r\nc,d") << 2 << Rows{{"a", "b"}, {"c", "d"}};
        // An empty file leaves one empty row at the starting width.
        QTest::newRow("empty file") << QByteArray() << 2 << Rows{{"", ""}};
        QTest::newRow("only unterminated text") << QByteArray("a,b,c") << 1 << Rows{{"a", "b", "c"}};
        // Older spreadsheet exports end lines with a lone CR.
        QTest::newRow("CR line ends")
            << QByteArray("a,b\r1,2\r3,4") << 2 << Rows{{"a", "b"}, {"1", "2"}, {"3", "4"}};
        QTest::newRow("mixed line ends, blank lines kept")
            << QByteArray("a\r\n\r\rb\n\nc\r") << 1 << Rows{{"a"}, {""}, {""}, {"b"}, {""}, {"c"}};
        // The file is read in 64 KiB pieces: the CR is the last byte of the first.
        const QByteArray longLine(65535, 'x');
        QTest::newRow("CR LF split across reads")
            << (longLine + "\r\ny\r\n") << 1 << Rows{{QString(longLine)}, {"y"}};
        // An earlier, narrower line is widened with empty cells; a tab stays inside its field.
        QTest::newRow("widened on a later line")
            << QByteArray("a\tb\n1,2,3\n") << 1 << Rows{{"a\tb", "", ""}, {"1", "2", "3"}};
        QTest::newRow("Latin-1 fallback") << QByteArray("Zo\xeb,1\n") << 2 << Rows{{"Zo\u00eb", "1"}};
        QTest::newRow("UTF-8") << QByteArray("Zo\xc3\xab,1\n") << 2 << Rows{{"Zo\u00eb", "1"}};
        // The NUL ends the line's fields, so "c" is lost and the third cell is cleared.
        QTest::newRow("NUL ends the line's fields")
            << QByteArray("a,b\0,c\n", 7) << 3 << Rows{{"a", "b", ""}};
    }
    // The grid starts with three rows and a stale cell, so the expected rows show that the file
    // alone decides the row count and the contents.
    void loadCsv()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, startCols);
        QFETCH(Rows, rows);
        QTemporaryDir dir;
        TStringGrid g;
        g.SetColCount(startCols);
        g.SetRowCount(3);
        g.SetCell(0, 0, "stale");
        LoadCsvIntoGrid(&g, writeFile(dir, data));
        QCOMPARE(rowsOf(g), rows);
    }

    // The grid starts with two fixed rows. Loading one line drops them, while loading three lines
    // keeps both.
    void loadCsvFixedRows_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("fixedRows");
        QTest::newRow("one line drops them") << QByteArray("a\n") << 0;
        QTest::newRow("three lines keep them") << QByteArray("a\nb\nc\n") << 2;
    }
    void loadCsvFixedRows()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, fixedRows);
        QTemporaryDir dir;
        TStringGrid g;
        g.SetRowCount(5);
        QVERIFY(g.SetFixedRows(2));
        LoadCsvIntoGrid(&g, writeFile(dir, data));
        QCOMPARE(g.FixedRows(), fixedRows);
    }

    // A missing file leaves one empty row at the old width, with no fixed rows.
    void loadMissingCsvLeavesOneEmptyRow()
    {
        TStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(4);
        g.SetFixedRows(1);
        g.SetCell(1, 0, "x");
        LoadCsvIntoGrid(&g, "/no/such/file.csv");
        QCOMPARE(rowsOf(g), (Rows{{"", ""}}));
        QCOMPARE(g.FixedRows(), 0);
    }

    // The line repeats "x y," 2621440 times, far beyond the column cap. The grid stops at
    // kMaxGridColumns columns, and the blank inside "x y" does not split a cell.
    void hostileCsvIsBounded()
    {
        QTemporaryDir dir;
        TStringGrid g;
        // A single 10 MB line of commas and blanks.
        QByteArray line;
        line.reserve(10 * 1024 * 1024 + 1);
        while (line.size() < 10 * 1024 * 1024)
            line += "x y,";
        LoadCsvIntoGrid(&g, writeFile(dir, line + "\n"));
        QCOMPARE(g.RowCount(), 1);
        QCOMPARE(g.ColCount(), kMaxGridColumns);
        QCOMPARE(g.Cell(0, 0), QString("x y"));
        QCOMPARE(g.Cell(kMaxGridColumns - 1, 0), QString("x y"));

        // Random binary bytes, with and without a last line end.
        QByteArray binary(256 * 1024, '\0');
        // A xorshift generator with a fixed seed makes the same 256 KiB of bytes on every run.
        // Only the bounds on rows and columns are checked.
        quint32 x = 2463534242u;
        for (char &b : binary) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = char(x);
        }
        LoadCsvIntoGrid(&g, writeFile(dir, binary));
        QVERIFY(g.RowCount() >= 1);
        QVERIFY(g.ColCount() <= kMaxGridColumns);
    }

    // The fixed header row is saved like any other row. The cell with a comma and quotes is quoted
    // with its quotes doubled, and the empty row becomes ",,". On reading back, the three commas
    // in the middle line make four columns for every row, and empty cells come back as single
    // blanks.
    void saveCsvRoundTrip()
    {
        QTemporaryDir dir;
        TStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        g.SetFixedRows(1);
        const Rows rows{{"Car", "Name", "Active"}, {"17", "Doe, \"Jr\"", "T"}, {"", "", ""}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                g.SetCell(c, r, rows[r][c]);
        const QString name = dir.filePath("out.csv");
        QVERIFY(SaveGridAsCsv(&g, name));
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Car,Name,Active\r\n17,\"Doe, \"\"Jr\"\"\",T\r\n,,\r\n"));

        // Reading back widens by the quoted comma, which is counted too.
        TStringGrid back;
        LoadCsvIntoGrid(&back, name);
        QCOMPARE(rowsOf(back),
                 (Rows{{"Car", "Name", "Active", ""}, {"17", "Doe, \"Jr\"", "T", ""}, {" ", " ", " ", ""}}));

        // A fresh grid saves as one quoted empty cell, and the file from the first save is
        // overwritten.
        TStringGrid one;
        QVERIFY(SaveGridAsCsv(&one, name));
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\"\"\r\n"));
    }

    // Saving into a missing folder returns false. The folder is then made read-only, and the test
    // accepts either save result as long as the file holds exactly the new text or exactly the old
    // text. Permissions are restored before checking, so the temporary folder can be removed.
    void failedSaveKeepsTheOldFile()
    {
        QTemporaryDir dir;
        TStringGrid empty;
        QVERIFY(!SaveGridAsCsv(&empty, dir.filePath("missing/out.csv")));
        const QString name = writeFile(dir, "old\r\n");
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        TStringGrid g;
        g.SetCell(0, 0, "new");
        const bool saved = SaveGridAsCsv(&g, name);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), saved ? QByteArray("new\r\n") : QByteArray("old\r\n"));
    }

    // GridToText includes the fixed row and writes an empty last cell as nothing, giving "2,".
    // TextToGrid narrows the five-column grid to the stated two columns and stores the empty cell
    // as a blank. It keeps one fixed row when three rows arrive and drops it for a single row.
    // Text without a '#' leaves one empty cell, and an absurd count is capped.
    void gridTextBothWays()
    {
        TStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(3);
        g.SetFixedRows(1);
        g.SetCell(0, 0, "Lane");
        g.SetCell(1, 0, "Car");
        g.SetCell(0, 1, "1");
        g.SetCell(1, 1, "17");
        g.SetCell(0, 2, "2");
        const QString text = GridToText(&g);
        QCOMPARE(text, QString("2#Lane,Car\r\n1,17\r\n2,\r\n"));

        TStringGrid station;
        station.SetColCount(5);
        station.SetRowCount(4);
        station.SetFixedRows(1);
        TextToGrid(&station, text);
        QCOMPARE(rowsOf(station), (Rows{{"Lane", "Car"}, {"1", "17"}, {"2", " "}}));
        QCOMPARE(station.FixedRows(), 1);

        TextToGrid(&station, "3#a,b,c,d");
        QCOMPARE(rowsOf(station), (Rows{{"a", "b", "c"}}));
        QCOMPARE(station.FixedRows(), 0);

        TextToGrid(&station, "no hash");
        QCOMPARE(rowsOf(station), (Rows{{""}}));
        TextToGrid(&station, "2147483647#a");
        QCOMPARE(station.ColCount(), kMaxGridColumns);
    }

    // Each column gets the advance of its widest text plus 5, so an empty column is 5 wide. Every
    // row, and the default section size, gets the font height plus 2.
    void fitGridColumns()
    {
        TStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(2);
        g.SetCell(0, 0, "Lane");
        g.SetCell(0, 1, "A much wider cell");
        QFont big = g.font();
        big.setPointSize(30);
        g.setFont(big);
        FitGridColumns(&g);
        const QFontMetrics fm(big);
        QCOMPARE(g.columnWidth(0), fm.horizontalAdvance("A much wider cell") + 5);
        QCOMPARE(g.columnWidth(1), 5);
        QCOMPARE(g.rowHeight(0), fm.height() + 2);
        QCOMPARE(g.rowHeight(1), fm.height() + 2);
        QCOMPARE(g.verticalHeader()->defaultSectionSize(), fm.height() + 2);
    }

    // alTop stretches the child to the parent's width at the top and keeps its own height of 30.
    // alClient fills the parent. After a resize the geometry follows only once events are
    // processed, so QTRY_COMPARE waits for it.
    void controlAlignFollowsTheParent()
    {
        QWidget parent;
        parent.resize(300, 200);
        QWidget top(&parent), client(&parent);
        top.resize(50, 30);
        SetControlAlign(&top, TAlign::alTop);
        SetControlAlign(&client, TAlign::alClient);
        QCOMPARE(top.geometry(), QRect(0, 0, 300, 30));
        parent.resize(400, 250);
        QCoreApplication::sendPostedEvents();
        parent.show();
        QTRY_COMPARE(top.geometry(), QRect(0, 0, 400, 30));
        QCOMPARE(client.geometry(), QRect(0, 0, 400, 250));
    }
};

// QTEST_MAIN provides the full application that the widget tests need.
QTEST_MAIN(TestGridFiles)
#include "tst_gridfiles.moc"
