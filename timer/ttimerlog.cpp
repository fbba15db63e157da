#include "ttimerlog.h"

#include <QFile>

QString TTimerLog::Format(const Entry &e)
{
    static const char *const marks[] = {"<", ">", "!"};
    QString text = e.text;
    // Control bytes from a noisy line must not break the log's own lines.
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar(0xB7);
    return QString("%1\t%2\t%3\t%4")
        .arg(e.when.toString(Qt::ISODateWithMs), e.heat.isEmpty() ? "-" : e.heat, marks[e.direction], text);
}

void TTimerLog::Add(Direction direction, const QString &heat, const QString &text)
{
    Entry e{QDateTime::currentDateTime(), heat, direction, text};
    m_entries << e;
    if (m_entries.size() > MemoryEntries)
        m_entries.remove(0, m_entries.size() - MemoryEntries);
    if (!m_file.isOpen())
        return;
    m_file.write(Format(e).toUtf8() + '\n');
    m_file.flush();
}

void TTimerLog::SetFileName(const QString &fileName)
{
    m_file.close();
    m_fileName = fileName;
    if (fileName.isEmpty())
        return;
    m_file.setFileName(fileName);
    // A log that cannot be written leaves the entries in memory only.
    m_file.open(QIODevice::Append | QIODevice::Text);
}
