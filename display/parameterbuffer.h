#pragma once
#include <QByteArray>
#include <QList>
#include <stdexcept>

// A failure to read something a peer sent. Kind() names the error in the
// 404 answer, what() is its message.
class TProtocolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    static const char *Kind() { return "EProtocolError"; }
};

// The byte buffer carried in request and answer lines: the escape, field
// separator and record separator bytes (7F 12 14), then the records, each a
// run of escaped fields ended by the field separator, records separated by
// the record separator, and the end mark 14 14. A buffer never holds CR, LF
// or NUL, so it fits in one line.
class ParameterBuffer
{
public:
    using Record = QList<QByteArray>;

    static constexpr char Escape = 0x7F;
    static constexpr char FieldSeparator = 0x12;
    static constexpr char RecordSeparator = 0x14;

    // A record without fields is written as one empty field (the format has
    // no way to tell an empty record from the end mark).
    static QByteArray Write(const QList<Record> &records);
    static QByteArray Escaped(const QByteArray &data);

    // Reads every record. The three special bytes are taken from the buffer
    // itself. Throws TProtocolError for a buffer shorter than its header, a
    // field that ends the buffer without a separator, an escape byte as the
    // last byte or an escape pair this system never writes. A missing end
    // mark after complete records is accepted.
    static QList<Record> Read(const QByteArray &buffer);
};
