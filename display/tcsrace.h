#pragma once
#include <QByteArray>
#include <QString>

class TRemoteMain;

// The server object of one RACE request on a station: applies the update
// unless it carries the update id the station already shows.
class TcsRace
{
public:
    // A board's title and cells are a few dozen characters; a text of a
    // megabyte holds a station for minutes while it is measured and drawn,
    // so longer texts are cut.
    static constexpr int MaxTitleChars = 200;
    static constexpr int MaxCellChars = 200;

    explicit TcsRace(TRemoteMain &station);
    // Throws TProtocolError when the buffer cannot be read; nothing is
    // changed then.
    void Execute(const QByteArray &buffer);

    QString Token;          // the station's token when the request started
    int StatusIndex = -1;   // index in the status table, -1 when unknown

private:
    TRemoteMain &m_station;
};
