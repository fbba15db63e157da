/*
 * Tests the comma-text helpers and the number helpers. CommaText writes cells as one line, and
 * ReadCommaText splits text back into fields. The write test also reads every written line back,
 * so each write case checks both directions. Further slots cover the field cap, PutFieldsIntoRow,
 * NormalizeCsvLine and the "count#rows" grid text of GridText and ReadGridText. The number slots
 * cover CleanNumberText, TextToInt, TextToReal, CleanIntegerText and IntToText. Each data-driven
 * slot has a matching _data table whose columns it fetches by name.
 */
#include "commatext.h"
#include "numbers.h"

#include <QtTest>

class TestCommaText : public QObject
{
    Q_OBJECT
private slots:
    // A cell is quoted when it holds a blank, a tab or line break, a quote or a comma, and quotes
    // inside it are doubled. Non-ASCII letters such as "Zoë" do not trigger quoting. A lone empty
    // cell must be written as "" because empty text reads back as no fields at all. Two empty
    // cells become a bare "," instead, which reads back as two empty fields.
    void write_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringList{"1", "17", "Ann"} << "1,17,Ann";
        QTest::newRow("blank quoted") << QStringList{"John Smith", "T"} << "\"John Smith\",T";
        QTest::newRow("control quoted") << QStringList{"a\tb", "c\nd"} << "\"a\tb\",\"c\nd\"";
        QTest::newRow("quote doubled")
            << QStringList{"say \"hi\"", "x\"y"} << "\"say \"\"hi\"\"\",\"x\"\"y\"";
        QTest::newRow("comma quoted") << QStringList{"Doe, Jr."} << "\"Doe, Jr.\"";
        QTest::newRow("empty cells") << QStringList{"5", "", "x", ""} << "5,,x,";
        QTest::newRow("one empty cell") << QStringList{""} << "\"\"";
        QTest::newRow("two empty cells") << QStringList{"", ""} << ",";
        QTest::newRow("lone blank") << QStringList{" "} << "\" \"";
        QTest::newRow("non-ascii not quoted") << QStringList{"Zoë"} << "Zoë";
    }
    void write()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, text);
        QCOMPARE(CommaText(cells), text);
        // Whatever is written reads back as the same cells.
        QCOMPARE(ReadCommaText(text), cells);
    }

    // Unquoted blanks separate fields just like commas, so "John Smith" reads as two fields, and
    // blanks next to a comma are dropped.
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("leading blanks skipped") << "  \t a,b" << QStringList{"a", "b"};
        QTest::newRow("unquoted blank splits") << "John Smith,T" << QStringList{"John", "Smith", "T"};
        QTest::newRow("blanks around comma") << "a ,  b" << QStringList{"a", "b"};
        QTest::newRow("quoted comma and quote")
            << "\"Doe, Jr.\",\"a\"\"b\"" << QStringList{"Doe, Jr.", "a\"b"};
        QTest::newRow("empty middle") << "5,,x" << QStringList{"5", "", "x"};
        // A comma as the very last character yields a final empty field. In "a, " the trailing
        // blank ends the text without adding one.
        QTest::newRow("comma at very end") << "a," << QStringList{"a", ""};
        QTest::newRow("comma then blank at end") << "a, " << QStringList{"a"};
        // Characters after a closing quote start a new field, so "ab"cd gives "ab" and "cd". An
        // unterminated quote runs to the end of the text, commas included.
        QTest::newRow("text after closing quote") << "\"ab\"cd,e" << QStringList{"ab", "cd", "e"};
        QTest::newRow("unterminated quote") << "\"abc,d" << QStringList{"abc,d"};
        // A NUL character stops reading, so nothing after it is returned, and a leading NUL gives
        // no fields.
        QTest::newRow("NUL ends the text") << QString("a,b") + QChar(0) + ",c,d" << QStringList{"a", "b"};
        QTest::newRow("NUL first") << QString(QChar(0)) + "a" << QStringList{};
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        QCOMPARE(ReadCommaText(text), fields);
    }

    // A 10 MiB line of commas would hold 10485761 empty fields, but ReadCommaText stops at
    // kMaxGridColumns. The second argument lowers the cap, and with a cap of 1 the trailing empty
    // field of "a," is not added.
    void readIsBoundedByMaxFields()
    {
        const QString line(10 * 1024 * 1024, ',');
        const QStringList fields = ReadCommaText(line);
        QCOMPARE(fields.size(), kMaxGridColumns);
        QCOMPARE(ReadCommaText("a,b,c,d", 2), (QStringList{"a", "b"}));
        QCOMPARE(ReadCommaText("a,", 1), (QStringList{"a"}));
    }

    // Each row starts as `width` cells of "old". An empty field is stored as a single blank,
    // fields beyond the width are dropped, and cells past the last field are cleared to "".
    void putFieldsIntoRow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("empty field takes a blank")
            << 3 << QStringList{"5", "", "x"} << QStringList{"5", " ", "x"};
        QTest::newRow("surplus dropped") << 2 << QStringList{"a", "b", "c"} << QStringList{"a", "b"};
        QTest::newRow("short row cleared") << 3 << QStringList{"a"} << QStringList{"a", "", ""};
    }
    void putFieldsIntoRow()
    {
        QFETCH(int, width);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, row);
        QStringList cells(width, "old");
        PutFieldsIntoRow(cells, fields);
        QCOMPARE(cells, row);
    }

    // NormalizeCsvLine rewrites a line split only on commas into comma text whose fields read back
    // unchanged. Unquoted fields with blanks get quoted with their inner quotes doubled. Fields
    // that are already quoted, empty fields and plain fields are left as they are.
    void normalizeCsvLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("roster line") << "17,John Smith,\"Doe, Jr.\",T"
                                     << "17,\"John Smith\",\"Doe, Jr.\",T";
        QTest::newRow("unchanged") << "a,b,c"
                                   << "a,b,c";
        QTest::newRow("empty middle") << "5,,x"
                                      << "5,,x";
        QTest::newRow("last field with space") << "1,Ann Lee"
                                               << "1,\"Ann Lee\"";
        QTest::newRow("inner quote doubled") << "1,Al \"Ace\" Ray"
                                             << "1,\"Al \"\"Ace\"\" Ray\"";
        QTest::newRow("space inside quotes") << "\"a b\",c"
                                             << "\"a b\",c";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalizeCsvLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, normalized);
        QCOMPARE(NormalizeCsvLine(line), normalized);
    }

    // Without normalizing, "John Smith" would split at its blank and the roster line would read as
    // five fields instead of four.
    void normalizedRosterLineReadsAsFourFields()
    {
        QCOMPARE(ReadCommaText(NormalizeCsvLine("17,John Smith,\"Doe, Jr.\",T")),
                 (QStringList{"17", "John Smith", "Doe, Jr.", "T"}));
        QCOMPARE(ReadCommaText(NormalizeCsvLine("1,Al \"Ace\" Ray")), (QStringList{"1", "Al \"Ace\" Ray"}));
    }

    // The format is the column count, a '#', then each row as comma text ended by CRLF. A row
    // holding one empty cell is written as "" by the CommaText rule.
    void gridTextWrite()
    {
        TGridRows g;
        g.colCount = 2;
        g.rows = {{"Lane", "Car"}, {"1", "17"}};
        QCOMPARE(GridText(g), QString("2#Lane,Car\r\n1,17\r\n"));
        g.colCount = 1;
        g.rows = {{""}};
        QCOMPARE(GridText(g), QString("1#\"\"\r\n"));
    }

    // `ok` is ReadGridText's result, and `cols` and `rows` are what the grid holds afterwards.
    // Each row is padded or cut to the column count.
    void gridTextRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("cols");
        QTest::addColumn<QList<QStringList>>("rows");
        using Rows = QList<QStringList>;
        QTest::newRow("board") << "2#Lane,Car\r\n1,17\r\n" << true << 2 << Rows{{"Lane", "Car"}, {"1", "17"}};
        QTest::newRow("surplus field dropped") << "3#a,b,c,d\r\n" << true << 3 << Rows{{"a", "b", "c"}};
        // A final line without CRLF is still read, and it is padded to two cells.
        QTest::newRow("last line without CRLF") << "2#a,b\r\nc" << true << 2 << Rows{{"a", "b"}, {"c", ""}};
        QTest::newRow("no lines") << "2#" << true << 2 << Rows{{"", ""}};
        QTest::newRow("empty line kept") << "1#a\r\n\r\nb\r\n" << true << 1 << Rows{{"a"}, {""}, {"b"}};
        // Only CRLF ends a row. A lone LF stays inside the line and splits fields like a blank
        // does.
        QTest::newRow("lone LF is no break") << "2#a\nb\r\n" << true << 2 << Rows{{"a", "b"}};
        // Without a '#' preceded by text, reading fails. The grid is still reset to one column and
        // one empty row.
        QTest::newRow("hash first") << "#2,3" << false << 1 << Rows{{""}};
        QTest::newRow("no hash") << "2,3\r\n" << false << 1 << Rows{{""}};
        // The column count is capped at kMaxGridColumns, so the single row is "a" followed by
        // kMaxGridColumns - 1 empty cells.
        QTest::newRow("absurd column count capped") << "2147483647#a\r\n"
                                                    << true << kMaxGridColumns << Rows{[] {
                                                           QStringList r(kMaxGridColumns);
                                                           r[0] = "a";
                                                           return r;
                                                       }()};
        // A count that overflows int, a negative count and a non-numeric count all give one
        // column, and reading still succeeds because the '#' is present.
        QTest::newRow("overflowing count reads as 0") << "99999999999#a\r\n" << true << 1 << Rows{{"a"}};
        QTest::newRow("negative count") << "-4#a,b\r\n" << true << 1 << Rows{{"a"}};
        QTest::newRow("garbage count") << "x#a,b\r\n" << true << 1 << Rows{{"a"}};
    }
    void gridTextRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, cols);
        QFETCH(QList<QStringList>, rows);
        // The grid starts with a stale colCount of 9 and a stale row, so each case proves that
        // ReadGridText overwrites both, failures included.
        TGridRows g;
        g.colCount = 9;
        g.rows = {{"stale"}};
        QCOMPARE(ReadGridText(text, g), ok);
        QCOMPARE(g.colCount, cols);
        QCOMPARE(g.rows, rows);
    }

    // CleanNumberText keeps digits and the first dot, and drops later dots, commas, letters and
    // other characters. The first sign character decides the sign: "+-3" gives "3" while "-+3" and
    // "5-" give negatives. Text with no digits becomes "0", except that a lone "-" or "." stays as
    // it is. For those two, TextToInt gives 0 and TextToReal throws EConvertError. TextToInt drops
    // the fraction, and it gives 0 beyond 32-bit range, where TextToReal still returns the value.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<QString>("asReal"); // "fail" when TextToReal throws
        QTest::newRow("money") << "$1,234.50"
                               << "1234.50" << 1234 << "1234.5";
        QTest::newRow("dots") << "1.2.3"
                              << "1.23" << 1 << "1.23";
        QTest::newRow("trailing minus") << "5-"
                                        << "-5" << -5 << "-5";
        QTest::newRow("plus before minus") << "+-3"
                                           << "3" << 3 << "3";
        QTest::newRow("minus before plus") << "-+3"
                                           << "-3" << -3 << "-3";
        QTest::newRow("letters") << "abc"
                                 << "0" << 0 << "0";
        QTest::newRow("empty") << ""
                               << "0" << 0 << "0";
        QTest::newRow("lone minus") << "-"
                                    << "-" << 0 << "fail";
        QTest::newRow("lone dot") << "."
                                  << "." << 0 << "fail";
        QTest::newRow("point five") << ".5"
                                    << ".5" << 0 << "0.5";
        QTest::newRow("truncated") << "12.9"
                                   << "12.9" << 12 << "12.9";
        QTest::newRow("bracketed") << "(7-)"
                                   << "-7" << -7 << "-7";
        QTest::newRow("thousands") << "1,234"
                                   << "1234" << 1234 << "1234";
        QTest::newRow("leading blank and unit") << " 1.25 in"
                                                << "1.25" << 1 << "1.25";
        QTest::newRow("int max") << "2147483647"
                                 << "2147483647" << 2147483647 << "2147483647";
        QTest::newRow("int min") << "-2147483648"
                                 << "-2147483648" << int(-2147483648LL) << "-2147483648";
        QTest::newRow("beyond 32 bits") << "2147483648"
                                        << "2147483648" << 0 << "2147483648";
        QTest::newRow("comma decimal ignored") << "3,5"
                                               << "35" << 35 << "35";
        QTest::newRow("minus dot five") << "-.5"
                                        << "-.5" << 0 << "-0.5";
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QFETCH(int, asInt);
        QFETCH(QString, asReal);
        QString s = text;
        CleanNumberText(s);
        QCOMPARE(s, cleaned);
        QCOMPARE(TextToInt(text), asInt);
        // The "fail" marker in the asReal column selects an exception check in place of a value
        // comparison.
        if (asReal == "fail") {
            QVERIFY_THROWS_EXCEPTION(EConvertError, TextToReal(text));
        } else {
            QCOMPARE(TextToReal(text), asReal.toDouble());
        }
    }

    // CleanIntegerText also cuts at the first dot, so "12.9" becomes "12" and ".5" becomes empty.
    // A lone "-" is left as it is.
    void cleanIntegerText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("cut at dot") << "12.9"
                                    << "12";
        QTest::newRow("dot first") << ".5"
                                   << "";
        QTest::newRow("lone minus stays") << "-"
                                          << "-";
    }
    void cleanIntegerText()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        CleanIntegerText(text);
        QCOMPARE(text, cleaned);
    }

    void intToText()
    {
        QCOMPARE(IntToText(123), QString("123"));
        QCOMPARE(IntToText(-45), QString("-45"));
    }
};

// QTEST_GUILESS_MAIN runs these tests with a core application, since no widgets are needed.
QTEST_GUILESS_MAIN(TestCommaText)
#include "tst_commatext.moc"
