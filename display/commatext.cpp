/*
 * Converts lists of byte strings to and from comma text. Write joins items with commas and quotes
 * only the items that need it, doubling inner quotes. Read splits on commas and on runs of bytes
 * 0x01-0x20 outside quotes, and undoes the doubling. Both use isBlank, which treats NUL as an
 * ordinary byte.
 */
#include "commatext.h"

namespace {

inline bool isBlank(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x01 && b <= 0x20;
}

bool needsQuotes(const QByteArray &item)
{
    for (char c : item)
        if (isBlank(c) || c == '"' || c == ',')
            return true;
    return false;
}

} // namespace

QByteArray CommaText::Write(const QList<QByteArray> &items)
{
    // A lone empty item is quoted, because empty text reads back as no items at all.
    if (items.size() == 1 && items.front().isEmpty())
        return QByteArrayLiteral("\"\"");
    QByteArray out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        const QByteArray &item = items[i];
        if (needsQuotes(item)) {
            out += '"';
            for (char c : item) {
                if (c == '"')
                    out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += item;
        }
    }
    return out;
}

QList<QByteArray> CommaText::Read(const QByteArray &text)
{
    QList<QByteArray> items;
    const char *p = text.constData();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n && isBlank(p[pos]))
        ++pos;
    while (pos < n) {
        QByteArray item;
        if (p[pos] == '"') {
            ++pos;
            while (pos < n) {
                if (p[pos] == '"') {
                    // Two quotes in a row inside quotes stand for one quote, and a single quote
                    // closes the item. An unclosed quote runs to the end of the text.
                    if (pos + 1 < n && p[pos + 1] == '"') {
                        item += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += p[pos++];
            }
        } else {
            const qsizetype start = pos;
            while (pos < n && !isBlank(p[pos]) && p[pos] != ',')
                ++pos;
            item = text.mid(start, pos - start);
        }
        items += item;
        while (pos < n && isBlank(p[pos]))
            ++pos;
        // Example: "a," gives a and then an empty item, but "a, " gives only a, because only a
        // comma as the very last byte adds one.
        if (pos < n && p[pos] == ',') {
            if (pos + 1 == n)
                items += QByteArray();
            ++pos;
            while (pos < n && isBlank(p[pos]))
                ++pos;
        }
    }
    return items;
}
