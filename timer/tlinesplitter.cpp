/*
 * Cuts bytes into lines, keeping a partial line in m_buffer across calls.
 */
#include "tlinesplitter.h"

QList<QByteArray> TLineSplitter::Feed(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            // Empty lines, such as the gap between CR and LF, are never returned.
            if (!m_discarding && !m_buffer.isEmpty())
                lines << m_buffer;
            m_buffer.clear();
            m_discarding = false;
            continue;
        }
        if (m_discarding)
            continue;
        // The 513th byte of an unended line drops the line up to the next CR or LF, counted once.
        if (m_buffer.size() >= MaxLine) {
            m_buffer.clear();
            m_discarding = true;
            ++m_overflows;
            continue;
        }
        m_buffer.append(c);
    }
    return lines;
}

void TLineSplitter::Clear()
{
    m_buffer.clear();
    m_discarding = false;
}
