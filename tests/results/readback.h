/*
 * Reads exported CSV text and XLSX workbooks back into plain lists, so tests can compare them with
 * the database. ParseCsv splits text into records of fields. Unzip pipes one archive member out of
 * the external unzip tool. SharedStrings and Workbook parse the workbook XML: Workbook looks up
 * string cells in the shared-string list and fills one TSheet per sheet. Sheets are matched to
 * files by position, so the nth sheet element in workbook.xml is read from sheetN.xml.
 */
#pragma once
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

// Reading exported files back the way another program would.
namespace ReadBack {

// RFC 4180: fields split on commas, quoted fields may hold commas, doubled
// quotes and line ends; records end in CR LF.
inline QList<QStringList> ParseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    // quoted is true while inside a quoted field. wasQuoted remembers that the current field
    // opened with a quote, so a later quote in that field is kept as text instead of reopening it.
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character, and i skips the second
            // one: the quoted text a""b becomes the field a"b.
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            // A quote opens a quoted field only at the very start of a field; anywhere else it
            // falls through to plain text.
            quoted = wasQuoted = true;
        } else if (c == ',') {
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            // Only CR LF ends a record; a lone CR or LF outside quotes stays in the field as text.
            record << field;
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else {
            field += c;
        }
    }
    // Text without a final CR LF still yields its last record, and "a," gives ["a", ""]. Text
    // ending in CR LF adds nothing more here, and empty text gives no records.
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

// Runs unzip -p, which writes the member to standard output, and returns whatever it wrote. It
// waits at most 30 seconds.
inline QByteArray Unzip(const QString &zip, const QString &member)
{
    QProcess p;
    p.start("unzip", {"-p", zip, member});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// One worksheet: its cells (text as QString, numbers as double) and the
// raw XML for the frozen pane and the column widths.
struct TSheet
{
    QString Name;
    // Rows[row][col] holds a QString for text cells and a double for number cells. Cells never
    // seen are null QVariants, and a row grows only as far as its last seen cell.
    QList<QVariantList> Rows;
    QByteArray Xml;
    // A number cell is stored as a number (no string type).
    bool IsNumber(int row, int col) const
    {
        return row < Rows.size() && col < Rows[row].size() && Rows[row][col].typeId() == QMetaType::Double;
    }
    QString Text(int row, int col) const
    {
        if (row >= Rows.size() || col >= Rows[row].size())
            return QString();
        const QVariant &v = Rows[row][col];
        // Numbers print with up to 12 significant digits, so 3.0 reads back as "3" and a heat
        // number matches its text form.
        return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 12) : v.toString();
    }
};

// Collects each si entry's text in index order. An entry with several t runs is joined into one
// string.
inline QStringList SharedStrings(const QString &xlsx)
{
    QStringList strings;
    QXmlStreamReader x(Unzip(xlsx, "xl/sharedStrings.xml"));
    QString current;
    bool inSi = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"si") {
            inSi = true;
            current.clear();
        } else if (x.isStartElement() && x.name() == u"t" && inSi) {
            current += x.readElementText();
        } else if (x.isEndElement() && x.name() == u"si") {
            strings << current;
            inSi = false;
        }
    }
    return strings;
}

// Sheets in workbook order (sheetN.xml follows the order of the workbook).
inline QList<TSheet> Workbook(const QString &xlsx)
{
    QList<TSheet> sheets;
    const QStringList strings = SharedStrings(xlsx);
    QXmlStreamReader book(Unzip(xlsx, "xl/workbook.xml"));
    while (!book.atEnd()) {
        book.readNext();
        if (book.isStartElement() && book.name() == u"sheet")
            sheets << TSheet{book.attributes().value("name").toString(), {}, {}};
    }
    // A cell reference such as B12 is letters for the column, then digits for the 1-based row.
    static const QRegularExpression ref("^([A-Z]+)([0-9]+)$");
    for (int i = 0; i < sheets.size(); ++i) {
        TSheet &s = sheets[i];
        s.Xml = Unzip(xlsx, QString("xl/worksheets/sheet%1.xml").arg(i + 1));
        QXmlStreamReader x(s.Xml);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != u"c")
                continue;
            const auto m = ref.match(x.attributes().value("r").toString());
            const QString type = x.attributes().value("t").toString();
            int col = 0;
            // Columns count base 26 with A = 1: AB gives 1 * 26 + 2 = 28, and the decrement below
            // turns it into the 0-based index 27.
            for (QChar c : m.captured(1))
                col = col * 26 + (c.unicode() - 'A' + 1);
            --col;
            const int row = m.captured(2).toInt() - 1;
            QString v;
            // Reads up to the cell's end tag and keeps the text of the last v or t inside it,
            // which covers both stored values and inline strings.
            while (!(x.isEndElement() && x.name() == u"c") && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && (x.name() == u"v" || x.name() == u"t"))
                    v = x.readElementText();
            }
            while (s.Rows.size() <= row)
                s.Rows << QVariantList();
            QVariantList &r = s.Rows[row];
            while (r.size() <= col)
                r << QVariant();
            // Type s indexes the shared strings, and an index out of range gives an empty string.
            // No type, or n, means a number; any other type keeps the raw text.
            if (type == "s")
                r[col] = strings.value(v.toInt());
            else if (type.isEmpty() || type == "n")
                r[col] = v.toDouble();
            else
                r[col] = v;
        }
    }
    return sheets;
}
} // namespace ReadBack
