#pragma once
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

// Everything the timer sent and what was sent to it, line by line with the
// time and the heat it belonged to, so a disputed heat can be checked. Kept
// in a file (appended, one line an entry) and the last entries in memory.
class TTimerLog
{
public:
    enum Direction
    {
        In,
        Out,
        Note
    };
    struct Entry
    {
        QDateTime when;
        QString heat; // "Round 1 Heat 3", or empty outside a heat
        Direction direction;
        QString text;
    };
    static constexpr int MemoryEntries = 2000;

    void SetFileName(const QString &fileName);
    QString FileName() const { return m_fileName; }
    void Add(Direction direction, const QString &heat, const QString &text);
    const QList<Entry> &Entries() const { return m_entries; }
    static QString Format(const Entry &e);

private:
    QString m_fileName;
    // Kept open: opening the file for every line held up reading the timer.
    QFile m_file;
    QList<Entry> m_entries;
};
