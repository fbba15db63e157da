/*
 * Gives each test its own Firebird server, started and stopped on demand. The constructor builds
 * the private tree inside a temporary folder. Start runs the installed server binary with
 * environment variables that point at that tree, then waits until the chosen port accepts
 * connections. Stop ends the process, and the destructor calls it. Server output is gathered into
 * the log, and Error is set only when no server is installed.
 */
#pragma once
// A Firebird server of the test's own on a free loopback port, with its own
// configuration, security database (a copy of the system one, so SYSDBA's
// password is the shared server's), lock and temporary folders. Tests that
// stop and restart a server use it and never touch the shared server.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TPrivateFirebird
{
public:
    static constexpr const char *InstallDir = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
    static constexpr const char *SystemSecurity = "/var/lib/firebird/3.0/system/security3.fdb";

    TPrivateFirebird()
    {
        // On this early return the port stays 0 and nothing is created, so callers check Error()
        // before calling Start.
        if (!QFile::exists("/usr/sbin/firebird") || !QFile::exists(SystemSecurity)) {
            m_error = "no Firebird server is installed (scripts/firebird-server.sh start installs it)";
            return;
        }
        // Listening on port 0 lets the system pick a free port; closing the probe frees it for the
        // server to bind.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        const QString root = m_dir.filePath("root");
        QDir().mkpath(root);
        QDir().mkpath(m_dir.filePath("lock"));
        QDir().mkpath(m_dir.filePath("tmp"));
        // Everything installed is linked in except the two configuration files, which are written
        // fresh below.
        for (const QString &entry : QDir(InstallDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != "firebird.conf" && entry != "databases.conf")
                QFile::link(QString(InstallDir) + '/' + entry, root + '/' + entry);
        }
        QFile::copy(SystemSecurity, m_dir.filePath("security3.fdb"));
        // The copy is made readable and writable by the owner, so the private server can use it as
        // its own security database.
        QFile::setPermissions(m_dir.filePath("security3.fdb"), QFile::ReadOwner | QFile::WriteOwner);
        QFile conf(root + "/firebird.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write(QString("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %2\n"
                           "TempDirectories = %3\n")
                       .arg(m_port)
                       .arg(m_dir.filePath("security3.fdb"), m_dir.filePath("tmp"))
                       .toUtf8());
        conf.close();
        // The alias file is left empty, so no alias from the installed configuration applies.
        QFile aliases(root + "/databases.conf");
        aliases.open(QIODevice::WriteOnly);
        aliases.close();
    }
    ~TPrivateFirebird() { Stop(); }

    QString Error() const { return m_error; }
    quint16 Port() const { return m_port; }
    // "127.0.0.1/<port>", the server part of a connection string.
    QString Server() const { return QString("127.0.0.1/%1").arg(m_port); }
    QString Folder() const { return m_dir.path(); }
    QString Log() const { return QString::fromLocal8Bit(m_log); }

    bool Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIREBIRD", m_dir.filePath("root"));
        env.insert("FIREBIRD_LOCK", m_dir.filePath("lock"));
        env.insert("FIREBIRD_TMP", m_dir.filePath("tmp"));
        m_server.setProcessEnvironment(env);
        // Merging the output channels lets readAll collect both stdout and stderr into the log.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start("/usr/sbin/firebird", {});
        if (!m_server.waitForStarted(10000))
            return false;
        // There are up to 100 tries, each a 200 ms connect plus a 100 ms wait, so Start gives up
        // after roughly 30 seconds.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            if (s.waitForConnected(200))
                return true;
            QTest::qWait(100);
        }
        m_log += m_server.readAll();
        return false;
    }

    void Stop()
    {
        // Returning here lets the destructor call Stop again after an explicit Stop or a failed
        // Start.
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        // The server gets 15 seconds to shut down cleanly before it is killed.
        if (!m_server.waitForFinished(15000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
        m_log += m_server.readAll();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_log;
};
