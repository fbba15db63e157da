#pragma once
#include <QByteArray>
#include <QList>

// Comma text on single-byte text, as rows of cells and memo lines travel on
// the wire (and as the CSV and grid helpers write them).
namespace CommaText {

// Items joined by ","; an item holding a byte 0x01-0x20, a double quote or a
// comma is quoted with inner quotes doubled. One empty item gives "".
QByteArray Write(const QList<QByteArray> &items);

// The reading rules: blanks and control bytes 0x01-0x20 separate items as a
// comma does outside quotes; a comma as the very last byte adds an empty item.
QList<QByteArray> Read(const QByteArray &text);

} // namespace CommaText

// The lines of a memo as comma text (one item per line). A memo of one empty
// line travels as "" and a memo of no lines as empty text.
namespace MemoText {
inline QByteArray Write(const QList<QByteArray> &lines) { return CommaText::Write(lines); }
inline QList<QByteArray> Read(const QByteArray &text) { return CommaText::Read(text); }
} // namespace MemoText
