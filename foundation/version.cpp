/*
 * Builds the release text and the --version line from VELLORAN_VERSION, which QStringLiteral needs
 * as a string literal.
 */
#include "version.h"

QString VelloranVersion()
{
    return QStringLiteral(VELLORAN_VERSION);
}

QString VersionLine(const QString &program)
{
    return program + ' ' + VelloranVersion();
}
