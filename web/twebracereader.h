#pragma once
#include "tcsquery.h"
#include "twebrace.h"

// Reads what the race pages show from the data module's connections (the
// status row from the status connection, as the board does). Use it on the
// data module's thread. Errors are thrown as TDatabaseError.
class TWebRaceReader
{
public:
    // Not connected (no data module, or no database): an empty race.
    TWebRace Read();

private:
    void setup();

    QString m_main;
    int m_version = -1;
    TcsQuery m_statusQ;
    TcsQuery m_lanesQ;
    TcsQuery m_racersQ;
};
