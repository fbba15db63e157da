#pragma once
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTest>

// A real VelloranDisplay started by a test. It reports every update it
// applies on its standard output ("applied <UpdateId> <status>").
class TStationProcess
{
public:
    // Empty addresses keep the program's defaults (all addresses, broadcast).
    void Start(const QHostAddress &listen, const QHostAddress &announceTo, int tokenResetMs = 0)
    {
        QStringList args{"--print-applied"};
        if (!listen.isNull())
            args << "--listen" << listen.toString();
        if (!announceTo.isNull())
            args << "--announce-to" << announceTo.toString();
        if (tokenResetMs > 0)
            args << "--token-reset-ms" << QString::number(tokenResetMs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(VELLORAN_BIN_DIR "/VelloranDisplay"), args);
    }

    bool WaitStarted() { return m_process.waitForStarted(10000); }

    ~TStationProcess() { Stop(); }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Every "applied" line so far, as "<UpdateId> <status>".
    QStringList Applied()
    {
        m_out += m_process.readAllStandardOutput();
        QStringList lines;
        for (const QByteArray &l : m_out.split('\n'))
            if (l.startsWith("applied "))
                lines << QString::fromLatin1(l.mid(8));
        return lines;
    }

    int AppliedCount(const QString &idAndStatus) { return int(Applied().count(idAndStatus)); }

    QProcess &Process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
};
