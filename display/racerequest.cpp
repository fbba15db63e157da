/*
 * Builds and parses request and answer lines. A RACE request puts its five fields into five
 * one-field records in a fixed order, and FromBuffer reads them back by position. Split separates
 * a received line's function code from its buffer, and Answer wraps a status code and records into
 * a line.
 */
#include "racerequest.h"

QByteArray TRaceRequest::Line() const
{
    QByteArray line = FunctionCode;
    line += ' ';
    line += ParameterBuffer::Write({{UpdateId}, {BoardTitle}, {GridText}, {MemoText}, {Status}});
    line += "\r\n";
    return line;
}

TRaceRequest TRaceRequest::FromBuffer(const QByteArray &buffer)
{
    const QList<ParameterBuffer::Record> records = ParameterBuffer::Read(buffer);
    if (records.size() < 5)
        throw TProtocolError("RACE request needs five records");
    // Records past the fifth and fields past the first are ignored. An empty record is refused
    // before its first field is indexed.
    for (const auto &record : records.mid(0, 5))
        if (record.isEmpty())
            throw TProtocolError("RACE request record without field");
    TRaceRequest r;
    r.UpdateId = records[0][0];
    r.BoardTitle = records[1][0];
    r.GridText = records[2][0];
    r.MemoText = records[3][0];
    r.Status = records[4][0];
    return r;
}

TRequestLine TRequestLine::Split(const QByteArray &line)
{
    TRequestLine r;
    const qsizetype blank = line.indexOf(' ');
    // A line without a blank is all function code, with an empty buffer.
    if (blank < 0) {
        r.FunctionCode = line;
        return r;
    }
    r.FunctionCode = line.left(blank);
    qsizetype pos = blank;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    r.Buffer = line.mid(pos);
    return r;
}

QByteArray TRequestLine::NormalizedCode() const
{
    return FunctionCode.trimmed().toUpper();
}

QByteArray Answer::Line(int status, const QList<ParameterBuffer::Record> &records)
{
    QByteArray line = QByteArray::number(status);
    line += ' ';
    line += ParameterBuffer::Write(records);
    line += "\r\n";
    return line;
}

QByteArray Answer::Executed()
{
    return Line(400, {});
}

QByteArray Answer::UnknownRequest(const QByteArray &functionCode)
{
    return Line(401, {{functionCode, "Unknown request"}});
}

QByteArray Answer::Busy()
{
    return Line(405, {{"Server object is busy"}});
}

QByteArray Answer::Crashed(const QByteArray &firstWord, const QByteArray &kind, const QByteArray &message)
{
    // The function word is cut to 64 bytes, and line breaks in the message become blanks.
    QByteArray text = "ServerObject crashed. Function \"" + firstWord.left(64) + "\". " + kind + ": " + message;
    text.replace('\r', ' ').replace('\n', ' ');
    return Line(404, {{text}});
}
