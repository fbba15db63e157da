#pragma once
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtTest>

// A Velloran started with its test hook: message boxes arrive on standard
// error as "error: ..." lines, "ready: <enabled commands>" once the main
// window is up, and standard input takes "board", "optimiser" and "close".
class TVelloranProcess
{
public:
    TVelloranProcess(const QString &program, const QHostAddress &listen,
                     const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        env.insert("VELLORAN_TEST_CONTROL", listen.toString());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.start(program, {});
    }

    ~TVelloranProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The first line starting with prefix, waiting up to ms for it; empty if
    // none came (the output so far goes to the test log).
    QString WaitFor(const QString &prefix, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Taken first: the last lines of a program that has ended are read too.
            const bool ended = m_process.state() == QProcess::NotRunning;
            for (const QString &line : Lines())
                if (line.startsWith(prefix))
                    return line;
            if (ended || clock.elapsed() > ms) {
                qWarning("no '%s' line; output so far:\n%s", qPrintable(prefix), m_err.constData());
                return QString();
            }
            m_process.waitForReadyRead(100);
        }
    }

    QStringList Lines(const QString &prefix = QString())
    {
        m_err += m_process.readAllStandardError();
        QStringList lines;
        for (const QByteArray &l : m_err.split('\n'))
            if (QString::fromUtf8(l).startsWith(prefix) && !l.isEmpty())
                lines << QString::fromUtf8(l);
        return lines;
    }

    void Send(const QByteArray &command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(5000);
    }

    QProcess &Process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_err;
};

