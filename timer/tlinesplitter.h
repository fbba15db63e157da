#pragma once
#include <QByteArray>
#include <QList>

// Cuts a byte stream into lines at CR, LF or both. A line that grows past
// MaxLine bytes without ending is thrown away up to its end, so a timer
// sending without end cannot grow the buffer; Overflows() counts them.
class TLineSplitter
{
public:
    static constexpr int MaxLine = 512;
    QList<QByteArray> Feed(const QByteArray &bytes);
    void Clear();
    int Overflows() const { return m_overflows; }
    qsizetype Buffered() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    bool m_discarding = false;
    int m_overflows = 0;
};
