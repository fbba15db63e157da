/*
 * Encodes records of byte fields into one parameter buffer and decodes them back. Write and
 * Escaped use the fixed special bytes and share appendEscaped, which swaps each special byte, CR,
 * LF and NUL for the escape byte and a letter. Read takes the special bytes from the buffer's
 * first three bytes and turns each pair back using the same letters.
 */
#include "parameterbuffer.h"

namespace {

// Escape pairs: the letter after the escape byte stands for these bytes.
constexpr char LetterFS = 'F';
constexpr char LetterRS = 'R';
constexpr char LetterCR = 'C';
constexpr char LetterLF = 'L';
constexpr char LetterNUL = 'N';

void appendEscaped(QByteArray &out, const QByteArray &data, char esc, char fs, char rs)
{
    for (char b : data) {
        // The escape byte is tested first and doubled, so a letter that follows it in the data is
        // not read as an escape pair.
        if (b == esc) {
            out += esc;
            out += esc;
        } else if (b == fs) {
            out += esc;
            out += LetterFS;
        } else if (b == rs) {
            out += esc;
            out += LetterRS;
        } else if (b == '\r') {
            out += esc;
            out += LetterCR;
        } else if (b == '\n') {
            out += esc;
            out += LetterLF;
        } else if (b == '\0') {
            out += esc;
            out += LetterNUL;
        } else {
            out += b;
        }
    }
}

} // namespace

QByteArray ParameterBuffer::Escaped(const QByteArray &data)
{
    QByteArray out;
    out.reserve(data.size() + data.size() / 8 + 4);
    appendEscaped(out, data, Escape, FieldSeparator, RecordSeparator);
    return out;
}

QByteArray ParameterBuffer::Write(const QList<Record> &records)
{
    QByteArray out;
    out += Escape;
    out += FieldSeparator;
    out += RecordSeparator;
    for (const Record &record : records) {
        // An empty record becomes one empty field, and it reads back as a record with one empty
        // field.
        if (record.isEmpty()) {
            out += FieldSeparator;
        } else {
            for (const QByteArray &field : record) {
                appendEscaped(out, field, Escape, FieldSeparator, RecordSeparator);
                out += FieldSeparator;
            }
        }
        out += RecordSeparator;
    }
    // The record separator after the last record plus this one make the end mark 14 14. With no
    // records, two are written after the header, which gives the same mark.
    out += RecordSeparator;
    if (records.isEmpty())
        out += RecordSeparator;
    return out;
}

QList<ParameterBuffer::Record> ParameterBuffer::Read(const QByteArray &buffer)
{
    if (buffer.size() < 3)
        throw TProtocolError("Parameter buffer shorter than its header");
    // The special bytes come from the header, not from the constants, so they only need to differ
    // from each other. The escape letters stay fixed.
    const char esc = buffer[0];
    const char fs = buffer[1];
    const char rs = buffer[2];
    if (esc == fs || esc == rs || fs == rs)
        throw TProtocolError("Parameter buffer header repeats a special byte");

    const char *p = buffer.constData();
    const qsizetype n = buffer.size();
    qsizetype pos = 3;
    QList<Record> records;
    // A record separator where a record would start is the end mark, and any bytes after it are
    // not read.
    while (pos < n && p[pos] != rs) {
        Record record;
        for (;;) {
            QByteArray field;
            bool ended = false;
            while (pos < n) {
                const char b = p[pos];
                if (b == fs || b == rs) {
                    ended = true;
                    break;
                }
                if (b != esc) {
                    field += b;
                    ++pos;
                    continue;
                }
                if (pos + 1 >= n)
                    throw TProtocolError("Parameter buffer ends with an escape byte");
                const char e = p[pos + 1];
                if (e == esc)
                    field += esc;
                else if (e == LetterFS)
                    field += fs;
                else if (e == LetterRS)
                    field += rs;
                else if (e == LetterCR)
                    field += '\r';
                else if (e == LetterLF)
                    field += '\n';
                else if (e == LetterNUL)
                    field += '\0';
                else
                    throw TProtocolError("Parameter buffer holds an unknown escape pair");
                pos += 2;
            }
            if (!ended)
                throw TProtocolError("Parameter buffer field without separator");
            record += field;
            // Example: after the header, 'a' 12 'b' 12 14 14 gives one record with fields a and b.
            // The bytes 'a' 14 14 also give one record, [a], with no field separator.
            if (p[pos] == fs)
                ++pos;
            // A record separator right after a field (with or without its
            // field separator) ends the record.
            if (pos >= n || p[pos] == rs) {
                if (pos < n)
                    ++pos;
                break;
            }
        }
        records += record;
    }
    return records;
}
