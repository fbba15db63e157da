#pragma once
#include "parameterbuffer.h"

#include <QByteArray>

// One board update as it travels: the function code "RACE", a blank, a
// parameter buffer of five one-field records, CR LF. Text is single-byte
// (Latin-1) on the wire.
struct TRaceRequest
{
    QByteArray UpdateId;
    QByteArray BoardTitle;
    QByteArray GridText;
    QByteArray MemoText;
    QByteArray Status;

    static constexpr const char *FunctionCode = "RACE";

    // The whole request line, CR LF included.
    QByteArray Line() const;
    // The five records of a received buffer. Throws TProtocolError when the
    // buffer cannot be read or has fewer than five records.
    static TRaceRequest FromBuffer(const QByteArray &buffer);
};

// A received request line split as the server does: the function code is the
// text up to the first blank, blanks after it are skipped, the rest is the
// buffer.
struct TRequestLine
{
    QByteArray FunctionCode; // as received
    QByteArray Buffer;

    static TRequestLine Split(const QByteArray &line);
    // The code compared for dispatch: surrounding blanks removed, upper case.
    QByteArray NormalizedCode() const;
};

// Answer lines: status code, blank, parameter buffer, CR LF.
namespace Answer {
QByteArray Line(int status, const QList<ParameterBuffer::Record> &records);
QByteArray Executed();                                    // 400
QByteArray UnknownRequest(const QByteArray &functionCode); // 401
QByteArray Busy();                                        // 405
// 404: the request failed; firstWord is the first word of the request line.
QByteArray Crashed(const QByteArray &firstWord, const QByteArray &kind, const QByteArray &message);
} // namespace Answer
