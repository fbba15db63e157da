#pragma once
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Reading a PDF back through poppler's pdftotext.
namespace PdfText {

// The text of each page in layout mode.
inline QStringList Pages(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

struct Word
{
    int page;
    double xMin, yMin, xMax, yMax; // points from the top left corner
    QString text;
};

// Every word with its box.
inline QList<Word> Words(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<Word> words;
    int page = -1;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        words << Word{page,
                      m.captured(1).toDouble(),
                      m.captured(2).toDouble(),
                      m.captured(3).toDouble(),
                      m.captured(4).toDouble(),
                      m.captured(5).replace("&amp;", "&")};
    }
    return words;
}

// Non-empty lines of a page text, blanks squeezed.
inline QStringList Lines(const QString &page)
{
    QStringList out;
    for (const QString &l : page.split('\n'))
        if (!l.trimmed().isEmpty())
            out << l.simplified();
    return out;
}
} // namespace PdfText
