/*
 * Reads and writes the timer settings in the ini file's "Timer" section, with the lane order
 * stored as comma-separated text.
 */
#include "ttimersettings.h"

#include "inifile.h"

namespace {
const char *const kSection = "Timer";
}

QString TTimerSettings::LaneOrderText(const QList<int> &order)
{
    QStringList parts;
    for (int lane : order)
        parts << QString::number(lane);
    return parts.join(',');
}

bool TTimerSettings::ParseLaneOrder(const QString &text, QList<int> *order)
{
    QList<int> out;
    const QStringList parts = text.split(',', Qt::KeepEmptyParts);
    // Exactly four entries, each 0..8; 0 may repeat, other numbers only once, so "2,1,0,0" passes
    // and "1,1,3,4" fails.
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int lane = p.trimmed().toInt(&ok);
        if (!ok || lane < 0 || lane > 8 || (lane > 0 && out.contains(lane)))
            return false;
        out << lane;
    }
    *order = out;
    return true;
}

TTimerSettings TTimerSettings::Load(const TIniFile &ini)
{
    TTimerSettings s;
    s.profile = ini.ReadString(kSection, "Profile", QString());
    s.device = ini.ReadString(kSection, "Device", QString());
    // On bad text ParseLaneOrder leaves laneOrder at its default.
    ParseLaneOrder(ini.ReadString(kSection, "Lanes", "1,2,3,4"), &s.laneOrder);
    s.minTime = ini.ReadFloat(kSection, "MinTime", 1.0);
    // Written negated so a NaN is also replaced by 1.0.
    if (!(s.minTime >= 0 && s.minTime < 100))
        s.minTime = 1.0;
    s.autoAccept = ini.ReadBool(kSection, "AutoAccept", false);
    return s;
}

void TTimerSettings::Save(TIniFile &ini) const
{
    ini.WriteString(kSection, "Profile", profile);
    ini.WriteString(kSection, "Device", device);
    ini.WriteString(kSection, "Lanes", LaneOrderText(laneOrder));
    ini.WriteFloat(kSection, "MinTime", minTime);
    ini.WriteBool(kSection, "AutoAccept", autoAccept);
}
