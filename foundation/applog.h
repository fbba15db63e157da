#pragma once
#include <QString>

// Adds one line at the top of the log (LogFileName(), AppName.log beside the
// program): the message followed by " - MM/DD/YY hh:nn:ss". Text beyond
// maxLength characters is cut off first, so the file stays near that size and
// the newest entry is always the first line. Best effort: failures are
// ignored. Not reentrant: only one thread may log at a time.
void AddLogLine(const QString &message, int maxLength);

// The same on a named file (tests).
void AddLogLineTo(const QString &fileName, const QString &message, int maxLength);
