/*
 * Reads and writes the meet's name and year in the per-user settings file, opening the file anew
 * on each call.
 */
#include "meetsettings.h"

#include "environment.h"
#include "inifile.h"

#include <QDate>

QString MeetName()
{
    const QString name = TIniFile(Env::UserIniFileName).ReadString("Meet", "Name", QString()).trimmed();
    // A name of only blanks counts as no name.
    return name.isEmpty() ? QStringLiteral("Rollway") : name;
}

int MeetYear()
{
    const int year = TIniFile(Env::UserIniFileName).ReadInteger("Meet", "Year", 0);
    return year > 0 ? year : QDate::currentDate().year();
}

void SetMeetName(const QString &name, int year)
{
    TIniFile ini(Env::UserIniFileName);
    ini.WriteString("Meet", "Name", name);
    if (year > 0)
        ini.WriteInteger("Meet", "Year", year);
    else
        ini.WriteString("Meet", "Year", QString());
}
