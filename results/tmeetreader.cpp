/*
 * Reads the roster and the current race size's HEATS rows into one TMeetData snapshot. Read first
 * fills Racers from the data module's all-drivers query and calls IndexRacers, then reads the
 * lanes. IndexRacers maps each active racer's driver ID to its position in Racers. RacerOf uses
 * that map to join lane rows to racers, so it must be rebuilt whenever Racers changes.
 */
#include "tmeetreader.h"

#include "tdmo.h"

#include <cmath>

QString TResultRacer::Name() const
{
    // The joined text is trimmed again so an empty part leaves no stray space: first "Ann" with an
    // empty last name gives "Ann".
    return (NameFirst.trimmed() + QLatin1Char(' ') + NameLast.trimmed()).trimmed();
}

const TResultRacer *TMeetData::RacerOf(int driverId) const
{
    const auto it = m_byDriverId.constFind(driverId);
    // Returns a pointer into Racers, valid only until Racers changes.
    return it == m_byDriverId.constEnd() ? nullptr : &Racers.at(*it);
}

void TMeetData::IndexRacers()
{
    m_byDriverId.clear();
    for (qsizetype i = 0; i < Racers.size(); ++i) {
        const TResultRacer &r = Racers.at(i);
        // Only active racers hold a schedule index; an inactive row may keep a stale one.
        if (r.Active && r.DriverId >= 0 && !m_byDriverId.contains(r.DriverId))
            m_byDriverId.insert(r.DriverId, i);
    }
}

TMeetData TMeetReader::Read(TDMO &dmo)
{
    TMeetData data;
    data.RaceSize = dmo.RacerCount;
    data.HasTimes = dmo.HasLaneTimes();

    TcsQuery &drivers = dmo.AllDriversQ;
    drivers.Open();
    const auto flag = [&](const char *field) {
        // A flag is set only when its trimmed text is exactly "T". Any other text counts as false.
        return drivers.FieldText(QLatin1String(field)).trimmed() == "T";
    };
    for (; !drivers.Eof(); drivers.Next()) {
        TResultRacer r;
        r.Did = drivers.FieldInt("DID");
        r.DriverId = drivers.FieldIsNull("DRIVER_ID") ? -1 : drivers.FieldInt("DRIVER_ID");
        r.CarId = drivers.FieldText("CAR_ID");
        r.NameLast = drivers.FieldText("NAME_LAST");
        r.NameFirst = drivers.FieldText("NAME_FIRST");
        r.Active = flag("IS_ACTIVE");
        r.Dummy = flag("DUMMY_CAR");
        r.Sweet16 = flag("SWEET16");
        r.Elite8 = flag("ELITE8");
        r.Final4 = flag("FINAL4");
        data.Racers << r;
    }
    drivers.Close();
    data.IndexRacers();

    // An older database without lane times reads the same rows with no times.
    TcsQuery lanes;
    // The typed null keeps a FINISH_TIME column in every result, so the loop below reads both
    // schemas by the same field name.
    lanes.Setup(dmo.MainDB.connectionName(),
                QStringLiteral("SELECT ROUND, HEAT_NUMBER, LANE_NUMBER, DRIVER_ID, FINISH, %1 AS FINISH_TIME "
                               "FROM HEATS WHERE RACERS = :racers ORDER BY ROUND, HEAT_NUMBER, LANE_NUMBER")
                    .arg(data.HasTimes ? QStringLiteral("FINISH_TIME")
                                       : QStringLiteral("CAST(NULL AS DOUBLE PRECISION)")));
    lanes.SetParam("racers", data.RaceSize);
    lanes.Open();
    data.Lanes.reserve(lanes.RecordCount());
    for (; !lanes.Eof(); lanes.Next()) {
        TLaneResult l;
        l.Round = lanes.FieldInt("ROUND");
        l.Heat = lanes.FieldInt("HEAT_NUMBER");
        l.Lane = lanes.FieldInt("LANE_NUMBER");
        l.DriverId = lanes.FieldInt("DRIVER_ID");
        // A null FINISH leaves Finish empty, so Run() is false for that lane.
        if (!lanes.FieldIsNull("FINISH"))
            l.Finish = lanes.FieldInt("FINISH");
        if (!lanes.FieldIsNull("FINISH_TIME")) {
            const double t = lanes.FieldByName("FINISH_TIME").toDouble();
            // A timer that saw no car may report 0; that is no time.
            if (std::isfinite(t) && t > 0)
                l.Time = t;
        }
        data.Lanes << l;
    }
    lanes.Close();
    return data;
}
