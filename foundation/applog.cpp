#include "applog.h"
#include "environment.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

void AddLogLineTo(const QString &fileName, const QString &message, int maxLength)
{
    const QString line = message + QStringLiteral(" - ") +
                         QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yy HH:mm:ss"));
    QString kept;
    QFile old(fileName);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return;
        kept = QString::fromUtf8(old.readAll());
        old.close();
        if (maxLength >= 0 && kept.size() > maxLength)
            kept.truncate(maxLength);
    }

    QStringList lines = kept.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A text ending in a line break holds no further (empty) line.
    if (lines.size() > 0 && lines.back().isEmpty())
        lines.removeLast();
    lines.prepend(line);

    QSaveFile out(fileName);
    // The program's folder may allow writing the log but not a temporary file.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    out.commit();
}

void AddLogLine(const QString &message, int maxLength)
{
    AddLogLineTo(LogFileName(), message, maxLength);
}
