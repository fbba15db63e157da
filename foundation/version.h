#pragma once
#include <QString>

// The release of this build ("0.1"), as the package and --version give it.
QString VelloranVersion();

// The line --version prints: the program's name and the release.
QString VersionLine(const QString &program);
