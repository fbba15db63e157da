// TDMO's heat progress reads.
#include "tdmo.h"

QList<TDMO::THeatProgress> TDMO::HeatProgress(int raceSize)
{
    checkThread();
    TcsQuery q;
    // A lane counts as a dummy's when its racer is flagged or belongs to
    // nobody, as IsDummyCar has it.
    q.Setup(m_mainName,
            "SELECT HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER, HEATS.FINISH, DRIVERS.DUMMY_CAR, "
            "DRIVERS.DID FROM HEATS LEFT JOIN DRIVERS ON DRIVERS.DRIVER_ID = HEATS.DRIVER_ID "
            "WHERE HEATS.RACERS = :racers ORDER BY HEATS.ROUND, HEATS.HEAT_NUMBER, HEATS.LANE_NUMBER");
    q.SetParam("racers", raceSize);
    q.Open();
    QList<THeatProgress> heats;
    for (; !q.Eof(); q.Next()) {
        const int round = q.FieldInt("ROUND");
        const int heat = q.FieldInt("HEAT_NUMBER");
        if (heats.isEmpty() || heats.last().Round != round || heats.last().Heat != heat)
            heats << THeatProgress{round, heat, 0, 0, {}};
        THeatProgress &h = heats.last();
        ++h.Lanes;
        if (!q.FieldIsNull("FINISH") && q.FieldInt("FINISH") > 0)
            ++h.Placed;
        if (q.FieldIsNull("DID") || q.FieldText("DUMMY_CAR") == QLatin1String("T"))
            h.DummyLanes << q.FieldInt("LANE_NUMBER");
    }
    q.Close();
    return heats;
}

bool TDMO::LaterStageRun(int round, int raceSize)
{
    checkThread();
    TcsQuery q;
    q.Setup(m_mainName, "SELECT COUNT(*) AS N FROM HEATS WHERE RACERS = :racers AND ROUND > :round AND "
                        "ROUND >= 4 AND FINISH > 0");
    q.SetParam("racers", raceSize);
    q.SetParam("round", round);
    q.Open();
    const bool run = q.FieldInt("N") > 0;
    q.Close();
    return run;
}

QSet<int> TDMO::AbsentRacers()
{
    checkThread();
    QSet<int> absent;
    if (!HasAbsentMarks())
        return absent;
    TcsQuery q;
    q.Setup(m_mainName,
            "SELECT DRIVER_ID FROM DRIVERS WHERE ABSENT = 'T' AND IS_ACTIVE = 'T' AND DRIVER_ID >= 0");
    q.Open();
    for (; !q.Eof(); q.Next())
        absent << q.FieldInt("DRIVER_ID");
    q.Close();
    return absent;
}

void TDMO::SetAbsent(int driverIndex, bool absent)
{
    checkThread();
    if (!HasAbsentMarks())
        throw TDatabaseError(
            QString("This race database cannot hold absent marks: it could not be brought up to "
                    "version %1 (see the log).")
                .arg(SchemaVersion));
    TcsQuery q;
    q.Setup(m_mainName,
            "UPDATE DRIVERS SET ABSENT = :absent WHERE DRIVER_ID = :driver_id AND IS_ACTIVE = 'T'");
    q.SetParam("absent", absent ? QStringLiteral("T") : QStringLiteral("F"));
    q.SetParam("driver_id", driverIndex);
    q.ExecSQL();
}

void TDMO::ClearAbsentMarks()
{
    checkThread();
    if (!HasAbsentMarks())
        return;
    TcsQuery q;
    q.Setup(m_mainName, "UPDATE DRIVERS SET ABSENT = NULL WHERE ABSENT IS NOT NULL");
    q.ExecSQL();
}
