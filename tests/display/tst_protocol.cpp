// Byte-level tests of the wire format: parameter buffers, comma text, grid
// and memo text, request and answer lines.
#include "parameterbuffer.h"
#include "racerequest.h"
#include "wiretext.h"

#include <QTest>

using Records = QList<ParameterBuffer::Record>;

static QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

class TstProtocol : public QObject
{
    Q_OBJECT
private slots:
    void bufferWrite_data();
    void bufferWrite();
    void bufferReadBack();
    void bufferReadErrors_data();
    void bufferReadErrors();
    void bufferLenientEnd();

    void memoText();
    void memoBounds_data();
    void memoBounds();

    void gridWrite();
    void gridBounds();

    void raceRequestLayout();
    void raceRequestRoundTrip();
    void raceRequestTooFewRecords();
    void requestLineSplit_data();
    void requestLineSplit();
    void answers();
};

// Each row pairs records with their exact wire bytes: a three-byte header, each field followed by
// the header's second byte, records split by its third byte, and that third byte twice at the end.
// For example, {{"a","b"},{"c"}} gives header, 61 12, 62 12, a lone 14, 63 12, then 14 14.
void TstProtocol::bufferWrite_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QByteArray>("bytes");
    // An empty list is the header and the end mark only, and it must read back as no records. The
    // empty-field row below differs by one field separator and reads back as one record with one
    // empty field.
    QTest::newRow("empty buffer") << Records{} << hex("7F121414 14");
    QTest::newRow("one record abc") << Records{{"abc"}} << hex("7F1214 616263 12 1414");
    QTest::newRow("field with CR LF") << Records{{"a\r\nb"}} << hex("7F1214 61 7F43 7F4C 62 12 1414");
    // The explicit length 5 is needed because the literal holds a NUL, where the one-argument
    // constructor would stop. The escape, field, record and NUL bytes each become the escape byte
    // followed by a code byte, while the plain 'x' goes through as is.
    QTest::newRow("special bytes escaped")
        << Records{{QByteArray("\x7f\x12\x14\0x", 5)}} << hex("7F1214 7F7F 7F46 7F52 7F4E 78 12 1414");
    QTest::newRow("empty field") << Records{{""}} << hex("7F1214 12 1414");
    QTest::newRow("two records, two fields") << Records{{"a", "b"}, {"c"}} << hex("7F1214 6112 6212 14 6312 1414");
}

void TstProtocol::bufferWrite()
{
    QFETCH(Records, records);
    QFETCH(QByteArray, bytes);
    // Comparing hex with blanks makes a failure print readable byte groups. The second comparison
    // reads the expected bytes back, so every row checks both directions.
    QCOMPARE(ParameterBuffer::Write(records).toHex(' '), bytes.toHex(' '));
    QCOMPARE(ParameterBuffer::Read(bytes), records);
}

void TstProtocol::bufferReadBack()
{
    // Every byte value survives a round trip, and a buffer never holds a
    // line end or NUL, so it fits in one line.
    QByteArray all;
    // All 256 byte values in one field, next to an empty field, cover every escape case at once.
    for (int i = 0; i < 256; ++i)
        all += char(i);
    const QByteArray buffer = ParameterBuffer::Write({{all, ""}, {all}});
    QVERIFY(!buffer.contains('\r') && !buffer.contains('\n') && !buffer.contains('\0'));
    QCOMPARE(ParameterBuffer::Read(buffer), (Records{{all, ""}, {all}}));

    // The reader takes its special bytes from the buffer's header.
    QCOMPARE(ParameterBuffer::Read(QByteArray("\\|#ab|c\\Fd|#e|##")), (Records{{"ab", "c|d"}, {"e"}}));
}

// Each row is a buffer that Read must refuse with TProtocolError: too short for a header, a field
// never closed, an escape byte with nothing after it, an escape pair with an unknown code, and a
// header that gives one byte two roles.
void TstProtocol::bufferReadErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header cut") << hex("7F12");
    QTest::newRow("field without separator") << hex("7F1214 616263");
    QTest::newRow("escape as last byte") << hex("7F1214 6162 7F");
    QTest::newRow("unknown escape pair") << hex("7F1214 7F41 12 1414");
    QTest::newRow("header repeats a byte") << hex("7F7F14 12 1414");
}

void TstProtocol::bufferReadErrors()
{
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(TProtocolError, ParameterBuffer::Read(bytes));
}

// Unlike the error rows, a missing end mark and a field closed only by the record byte are
// accepted. A trailing field with no separator at all still throws.
void TstProtocol::bufferLenientEnd()
{
    // Complete fields without the end mark are still read.
    QCOMPARE(ParameterBuffer::Read(hex("7F1214 6112")), (Records{{"a"}}));
    // A field ended by the record separator alone ends its record.
    QCOMPARE(ParameterBuffer::Read(hex("7F1214 61 14 6212 1414")), (Records{{"a"}, {"b"}}));
}

void TstProtocol::memoText()
{
    // A memo of one empty line travels as two double quotes and comes back
    // as one empty line; a memo of no lines travels as an empty field.
    QCOMPARE(MemoText::Write({""}), QByteArray("\"\""));
    QCOMPARE(MemoText::Read("\"\""), QStringList{""});
    QCOMPARE(MemoText::Write({}), QByteArray());
    QCOMPARE(MemoText::Read(""), QStringList{});
    // An empty memo placed in a buffer gives the same bytes as the empty-field row of bufferWrite.
    QCOMPARE(ParameterBuffer::Write({{MemoText::Write({})}}), hex("7F1214 12 1414"));
    // Leading blanks and an empty middle line must survive the comma text round trip unchanged.
    const QStringList champ{"  Rollway Champion", "", "17    Ann Lee"};
    QCOMPARE(MemoText::Read(MemoText::Write(champ)), champ);
    // Latin-1 on the wire, one byte per character.
    QCOMPARE(MemoText::Write({QString::fromUtf8("Zoë")}), QByteArray("Zo\xeb"));
    QCOMPARE(MemoText::Read("Zo\xeb"), QStringList{QString::fromUtf8("Zoë")});
}

// A received memo is bounded by its size as well as its line count.
void TstProtocol::memoBounds_data()
{
    QTest::addColumn<QByteArray>("memo");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("size"); // the memo's text, line breaks counted

    const int cap = MemoText::MaxChars;
    // A 900 KiB line with no comma is read as one line cut to MaxLineChars.
    QTest::newRow("one line without blanks") << QByteArray(900 * 1024, 'x') << 1 << MemoText::MaxLineChars;
    // Both long lines are cut to MaxLineChars while the short "y" survives; the 3 in the size is
    // "y" plus the two line breaks.
    QTest::newRow("long lines") << QByteArray(30 * 1024, 'x') + ",y," + QByteArray(2000, 'z') << 3
                                << MemoText::MaxLineChars + 3 + MemoText::MaxLineChars;
    // 300,000 lines of "ab" stop at cap characters. Each line costs 3 with its break, so (cap + 2)
    // / 3 lines are kept and the last may be cut short; with a cap of 7 this would be "ab\nab\na",
    // 3 lines and 7 characters.
    QTest::newRow("many short lines") << QByteArray("ab,").repeated(300 * 1000) << (cap + 2) / 3 << cap;
    // Lines of 999 characters cost 1000 with their break, so the text reaches cap within line cap
    // / 1000 + 1, which ends cut. With a cap of 5500 that is five full lines and a sixth of 500
    // characters.
    QTest::newRow("long lines up to the size") << (QByteArray(999, 'w') + ',').repeated(100) << cap / 1000 + 1 << cap;
}

void TstProtocol::memoBounds()
{
    QFETCH(QByteArray, memo);
    QFETCH(int, lines);
    QFETCH(int, size);
    const QStringList read = MemoText::Read(memo);
    QCOMPARE(read.size(), lines);
    QCOMPARE(read.join('\n').size(), size);
    // Every line, cut or not, stays within MaxLineChars.
    for (const QString &line : read)
        QVERIFY(line.size() <= MemoText::MaxLineChars);
}

void TstProtocol::gridWrite()
{
    // A cell with a blank or a comma is quoted, a double quote doubled, and
    // the CR LF between rows travels escaped.
    const QByteArray text = ToWire(GridText({3, {{"Lane", "Car ID", "Driver"}, {"1", "17", "Ann \"Speedy\" Lee, Jr."}}}));
    // The column count and hash come directly before the first cell, with nothing between.
    QVERIFY(text.startsWith("3#L"));
    QCOMPARE(text, QByteArray("3#Lane,\"Car ID\",Driver\r\n1,17,\"Ann \"\"Speedy\"\" Lee, Jr.\"\r\n"));
    // Inside the buffer only each CR and LF turns into an escape pair; blanks, commas and quotes
    // go through literally.
    QCOMPARE(ParameterBuffer::Write({{text}}).toHex(' '),
             (hex("7F1214") + "3#Lane,\"Car ID\",Driver" + hex("7F437F4C") +
              "1,17,\"Ann \"\"Speedy\"\" Lee, Jr.\"" + hex("7F437F4C") + hex("121414"))
                 .toHex(' '));
    // Reading back undoes both the quoting and the doubled quotes of the third cell.
    TGridRows back;
    QVERIFY(WireGrid::Read(text, back));
    QCOMPARE(back.rows.at(1).at(2), QString("Ann \"Speedy\" Lee, Jr."));
}

void TstProtocol::gridBounds()
{
    // A hostile column or row count cannot make a station build a huge grid.
    TGridRows g;
    // A column count of two billion is clamped to kMaxGridColumns, and rows stop where rows times
    // columns would pass MaxCells.
    QVERIFY(WireGrid::Read("2000000000#a\r\n" + QByteArray("x\r\n").repeated(5000), g));
    QCOMPARE(g.colCount, kMaxGridColumns);
    QCOMPARE(g.rows.size(), WireGrid::MaxCells / kMaxGridColumns);
    // With 16 columns the cell limit again decides the row count.
    QVERIFY(WireGrid::Read("16#a\r\n" + QByteArray("x\r\n").repeated(5000), g));
    QCOMPARE(g.rows.size(), WireGrid::MaxCells / 16);
    // With one column the row count stops at MaxRows, which here is tighter than MaxCells.
    QVERIFY(WireGrid::Read("1#a\r\n" + QByteArray("x\r\n").repeated(5000), g));
    QCOMPARE(g.rows.size(), WireGrid::MaxRows);
    // A last row without CR LF still counts, giving 2 rows.
    QVERIFY(WireGrid::Read("1#a\r\nb", g));
    QCOMPARE(g.rows.size(), 2);
    // A text without a hash is refused, and g is left with one row rather than the 2 of the
    // previous read.
    QVERIFY(!WireGrid::Read("no hash", g));
    QCOMPARE(g.rows.size(), 1);
}

void TstProtocol::raceRequestLayout()
{
    TRaceRequest r;
    r.UpdateId = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    r.BoardTitle = "";
    r.GridText = "1#x\r\n";
    r.MemoText = "";
    r.Status = "Ready";
    // After "RACE " come five one-field records in the order id, title, grid, memo, status, then
    // CR LF. The grid's CR LF travels as escape pairs.
    const QByteArray expected = hex("52414345 20 7F1214") + r.UpdateId + hex("1214") + hex("1214") + "1#x" +
                                hex("7F437F4C") + hex("1214") + hex("1214") + "Ready" + hex("121414 0D0A");
    QCOMPARE(r.Line().toHex(' '), expected.toHex(' '));
    // An empty title travels as a lone field separator in record 2.
    QVERIFY(r.Line().contains(hex("1214 12 14")));
}

void TstProtocol::raceRequestRoundTrip()
{
    TRaceRequest r;
    r.UpdateId = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    r.BoardTitle = "Round - 3  Heat - 1";
    r.GridText = ToWire(GridText({3, {{"Lane", "Car ID", "Driver"}, {"1", "17", "Ann Lee"}}}));
    r.MemoText = MemoText::Write({""});
    r.Status = "Done";
    QByteArray line = r.Line();
    QVERIFY(line.endsWith("\r\n"));
    // Past the final CR LF the line must hold no other CR or LF, so a line reader on the far end
    // sees one whole request.
    line.chop(2);
    QCOMPARE(line.count('\n') + line.count('\r'), 0);
    const TRequestLine split = TRequestLine::Split(line);
    QCOMPARE(split.FunctionCode, QByteArray("RACE"));
    // FromBuffer must restore each field byte for byte, including the grid's CR LF and the
    // two-quote memo.
    const TRaceRequest back = TRaceRequest::FromBuffer(split.Buffer);
    QCOMPARE(back.UpdateId, r.UpdateId);
    QCOMPARE(back.BoardTitle, r.BoardTitle);
    QCOMPARE(back.GridText, r.GridText);
    QCOMPARE(back.MemoText, r.MemoText);
    QCOMPARE(back.Status, r.Status);
}

void TstProtocol::raceRequestTooFewRecords()
{
    // A buffer of two records is refused, since a RACE request needs five.
    QVERIFY_THROWS_EXCEPTION(TProtocolError, TRaceRequest::FromBuffer(ParameterBuffer::Write({{"a"}, {"b"}})));
}

// The code is everything before the first space, and the buffer starts after the run of spaces
// that follows. Only spaces split, so a tab stays in the code, which NormalizedCode trims and
// upper-cases; a leading space gives an empty code and the rest of the line as buffer.
void TstProtocol::requestLineSplit_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("normalized");
    QTest::addColumn<QByteArray>("buffer");
    QTest::newRow("plain") << QByteArray("RACE xyz") << QByteArray("RACE") << QByteArray("RACE") << QByteArray("xyz");
    QTest::newRow("lower case, many blanks")
        << QByteArray("race    x y") << QByteArray("race") << QByteArray("RACE") << QByteArray("x y");
    QTest::newRow("no blank") << QByteArray("RACE") << QByteArray("RACE") << QByteArray("RACE") << QByteArray();
    QTest::newRow("leading blank") << QByteArray(" RACE x") << QByteArray("") << QByteArray("")
                                   << QByteArray("RACE x");
    QTest::newRow("tab kept in code") << QByteArray("\trace\t x") << QByteArray("\trace\t")
                                      << QByteArray("RACE") << QByteArray("x");
}

void TstProtocol::requestLineSplit()
{
    QFETCH(QByteArray, line);
    const TRequestLine r = TRequestLine::Split(line);
    QTEST(r.FunctionCode, "code");
    QTEST(r.NormalizedCode(), "normalized");
    QTEST(r.Buffer, "buffer");
}

void TstProtocol::answers()
{
    // An executed request answers 400 with an empty buffer.
    QCOMPARE(Answer::Executed(), QByteArray("400 ") + hex("7F12141414 0D0A"));
    // An unknown request answers 401 with two fields: the request word and the message.
    QCOMPARE(Answer::UnknownRequest("HELLO"),
             QByteArray("401 ") + hex("7F1214") + "HELLO" + hex("12") + "Unknown request" + hex("121414 0D0A"));
    QCOMPARE(Answer::Busy(), QByteArray("405 ") + hex("7F1214") + "Server object is busy" + hex("121414 0D0A"));
    // 404 carries one field built from the function, the exception class and its message. The
    // message's CR and LF each become a blank, hence the two blanks in "bad  field".
    QCOMPARE(Answer::Crashed("RACE", "EProtocolError", "bad\r\nfield"),
             QByteArray("404 ") + hex("7F1214") +
                 "ServerObject crashed. Function \"RACE\". EProtocolError: bad  field" + hex("121414 0D0A"));
    // The first word is cut to 64 characters.
    const QByteArray crashed = Answer::Crashed(QByteArray(100, 'X'), "E", "m");
    QVERIFY(crashed.contains("\"" + QByteArray(64, 'X') + "\""));
    QVERIFY(!crashed.contains(QByteArray(65, 'X')));
}

QTEST_GUILESS_MAIN(TstProtocol)
#include "tst_protocol.moc"
