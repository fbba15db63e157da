#pragma once
#include <QString>

// The meet the champion is crowned at, from the per-user settings file:
// section "Meet", key "Name" (default "Rollway") and key "Year" (default the
// current year, the year the meet is run).
QString MeetName();
int MeetYear();
void SetMeetName(const QString &name, int year = 0);  // year 0: erase, back to the current year
