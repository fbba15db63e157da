/*
 * Reads what the race pages show through three prepared queries: the status row from the system
 * connection, every lane of the current race in round, heat and lane order, and the active roster.
 * setup prepares the queries for the data module's current main connection and database version.
 * Read calls setup again when either has changed, then opens each query in turn, copies its rows
 * into one TWebRace and closes it. When the database has no lane-time or absent column, the SQL
 * selects a typed NULL under the same name, so the row reading never changes.
 */
#include "twebracereader.h"

#include "tdmo.h"

namespace {
// Only active racers are joined: a racer taken out of the race keeps a
// stale DRIVER_ID that another racer may have been given since.
QString lanesSql(bool laneTimes, bool absentMarks)
{
    // The LEFT JOIN keeps a lane whose driver is not active: DRIVER_ID still comes from HEATS,
    // while CAR_ID is empty and NAME is only the joining blank, which trimming turns into an empty
    // name.
    return QString("SELECT HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER, HEATS.FINISH, HEATS.DRIVER_ID, "
                   "%1 AS LANE_TIME, DRIVERS.CAR_ID, (COALESCE(DRIVERS.NAME_FIRST, '') || ' ' || "
                   "COALESCE(DRIVERS.NAME_LAST, '')) AS NAME, %2 AS ABSENT FROM HEATS LEFT JOIN DRIVERS ON "
                   "DRIVERS.DRIVER_ID = HEATS.DRIVER_ID AND DRIVERS.IS_ACTIVE = 'T' WHERE HEATS.RACERS = "
                   ":racers ORDER BY HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER")
        .arg(laneTimes ? "HEATS.FINISH_TIME" : "CAST(NULL AS DOUBLE PRECISION)",
             absentMarks ? "DRIVERS.ABSENT" : "CAST(NULL AS VARCHAR(1))");
}

// A racer who has left the meet is named as the board names them.
QString shownName(TcsQuery &q)
{
    const QString name = q.FieldText("NAME").trimmed();
    // ABSENT must be exactly "T" after trimming; unlike DUMMY_CAR the case counts, and a NULL
    // ABSENT leaves the plain name.
    return q.FieldText("ABSENT").trimmed() == "T" ? name + " (absent)" : name;
}
} // namespace

void TWebRaceReader::setup()
{
    // Kept so that Read can tell when the data module has reconnected or changed version and the
    // prepared queries must be built again.
    m_main = DMO->MainDB.connectionName();
    m_version = DMO->DatabaseVersion;
    m_statusQ.Setup(DMO->SystemDB.connectionName(),
                    "SELECT ROUND_NUMBER, HEAT_NUMBER, CS_STATUS, RACERS FROM SYSTEM WHERE SID = 1");
    m_lanesQ.Setup(m_main, lanesSql(DMO->HasLaneTimes(), DMO->HasAbsentMarks()));
    m_racersQ.Setup(m_main, QString("SELECT DRIVER_ID, CAR_ID, (COALESCE(NAME_FIRST, '') || ' ' || "
                                    "COALESCE(NAME_LAST, '')) AS NAME, DUMMY_CAR, %1 AS ABSENT FROM DRIVERS "
                                    "WHERE IS_ACTIVE = 'T'")
                                .arg(DMO->HasAbsentMarks() ? "ABSENT" : "CAST(NULL AS VARCHAR(1))"));
}

TWebRace TWebRaceReader::Read()
{
    TWebRace race;
    if (!DMO || !DMO->Connected())
        return race;
    // m_version starts at -1, so the first call normally prepares the queries here.
    if (m_main != DMO->MainDB.connectionName() || m_version != DMO->DatabaseVersion)
        setup();
    race.Connected = true;

    m_statusQ.Close();
    m_statusQ.Open();
    race.HasStatus = !m_statusQ.IsEmpty();
    if (race.HasStatus) {
        race.Round = m_statusQ.FieldInt("ROUND_NUMBER");
        race.Heat = m_statusQ.FieldInt("HEAT_NUMBER");
        race.Status = m_statusQ.FieldText("CS_STATUS").trimmed();
        race.RaceSize = m_statusQ.FieldInt("RACERS");
    }
    m_statusQ.Close();
    // Before the first status write the race is the roster as it stands.
    if (race.RaceSize <= 0)
        race.RaceSize = DMO->RacerCount;

    m_lanesQ.Close();
    // Only HEATS rows whose RACERS equals the race size are read. For example, with no status row
    // and 24 racers on the roster, the heats stored for 24 racers are read.
    m_lanesQ.SetParam("racers", race.RaceSize);
    m_lanesQ.Open();
    for (; !m_lanesQ.Eof(); m_lanesQ.Next()) {
        TWebLane l;
        l.Round = m_lanesQ.FieldInt("ROUND");
        l.Heat = m_lanesQ.FieldInt("HEAT_NUMBER");
        l.Lane = m_lanesQ.FieldInt("LANE_NUMBER");
        // A NULL driver gives -1, the same as TWebLane's default.
        l.DriverId = m_lanesQ.FieldIsNull("DRIVER_ID") ? -1 : m_lanesQ.FieldInt("DRIVER_ID");
        l.Finish = m_lanesQ.FieldIsNull("FINISH") ? 0 : m_lanesQ.FieldInt("FINISH");
        // Time keeps its -1 when the column is NULL, which is every row when the database has no
        // lane times.
        if (!m_lanesQ.FieldIsNull("LANE_TIME"))
            l.Time = m_lanesQ.FieldByName("LANE_TIME").toDouble();
        l.CarId = m_lanesQ.FieldText("CAR_ID");
        l.Name = shownName(m_lanesQ);
        race.Lanes.append(l);
    }
    m_lanesQ.Close();

    m_racersQ.Close();
    m_racersQ.Open();
    for (; !m_racersQ.Eof(); m_racersQ.Next()) {
        TWebRacer r;
        r.DriverId = m_racersQ.FieldIsNull("DRIVER_ID") ? -1 : m_racersQ.FieldInt("DRIVER_ID");
        r.CarId = m_racersQ.FieldText("CAR_ID");
        r.Name = shownName(m_racersQ);
        // Matched after trimming and without case, so "t" and " T" both mark a dummy car.
        r.Dummy = m_racersQ.FieldText("DUMMY_CAR").trimmed().compare("T", Qt::CaseInsensitive) == 0;
        race.Racers.append(r);
    }
    m_racersQ.Close();
    return race;
}
