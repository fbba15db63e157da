#include "tptytimer.h"

#include <QFile>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TPtyTimer::TPtyTimer(const QString &profile, const QString &linkPath, QObject *parent)
    : QObject(parent), m_sim(profile), m_link(linkPath)
{
    connect(&m_sim, &TTimerSimulator::Output, this, &TPtyTimer::write);
}

TPtyTimer::~TPtyTimer()
{
    Unplug();
}

bool TPtyTimer::Plug(QString *error)
{
    // Already plugged: keeps the same pseudo-terminal and reports success.
    if (m_master >= 0)
        return true;
    // openpty writes the slave's device name into this buffer.
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString("openpty: %1").arg(strerror(errno));
        return false;
    }
    // Raw, so nothing is echoed or translated before the program opens its end.
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
    // A non-blocking master lets readable drain until empty and keeps write from stalling the
    // event loop.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
    // Removes any old link first, since QFile::link fails when the name already exists.
    QFile::remove(m_link);
    if (!QFile::link(m_slavePath, m_link)) {
        if (error)
            *error = QString("cannot make the link %1").arg(m_link);
        Unplug();
        return false;
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TPtyTimer::readable);
    return true;
}

void TPtyTimer::Unplug()
{
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0) {
        QFile::remove(m_link);
        ::close(m_master);
        ::close(m_slave);
    }
    // Both descriptors are reset to -1 either way, so IsPlugged is false and Plug can run again.
    m_master = m_slave = -1;
}

void TPtyTimer::readable()
{
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        // Reads 512-byte chunks until read returns 0 or fails, as with EAGAIN once drained.
        if (n <= 0)
            break;
        m_sim.Receive(QByteArray(buf, int(n)));
    }
}

void TPtyTimer::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A partial write resumes from where it stopped; EINTR retries the same bytes.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The program is not reading: a real line would drop the bytes too.
            return;
        }
        if (n <= 0)
            return;
        done += n;
    }
}

bool TPtyTimer::RunScript(const QString &text, QString *error)
{
    m_script = ParseTimerScript(text, error);
    m_next = 0;
    // An empty script still runs unless the parser left an error message.
    if (m_script.isEmpty() && error && !error->isEmpty())
        return false;
    // The first step runs from the event loop, so ScriptFinished is never emitted before RunScript
    // returns.
    QTimer::singleShot(0, this, &TPtyTimer::step);
    return true;
}

void TPtyTimer::step()
{
    while (m_next < m_script.size()) {
        const TScriptStep &s = m_script[m_next++];
        // The verb is the first word, lowercased, and the argument is the second; toInt gives 0
        // for a missing number, so "sleep 250" waits 250 ms.
        const QString verb = s.line.section(' ', 0, 0).toLower();
        const QString arg = s.line.section(' ', 1, 1);
        if (verb == "sleep") {
            QTimer::singleShot(arg.toInt(), this, &TPtyTimer::step);
            return;
        }
        if (verb == "wait-armed") {
            if (m_sim.Armed())
                continue;
            // Steps back so the same wait-armed line is checked again every 20 ms until the
            // simulator is armed.
            --m_next;
            QTimer::singleShot(20, this, &TPtyTimer::step);
            return;
        }
        if (verb == "unplug") {
            Unplug();
            // Plugs back in after arg milliseconds with a new pseudo-terminal behind the same
            // link. A failed re-plug ends the script.
            QTimer::singleShot(arg.toInt(), this, [this] {
                QString why;
                if (!Plug(&why)) {
                    emit ScriptFinished(false, why);
                    return;
                }
                step();
            });
            return;
        }
        QString why;
        // Any other line goes to the simulator, and a refusal names the script's line number.
        if (!m_sim.Do(s.line, &why)) {
            emit ScriptFinished(false, QString("line %1: %2").arg(s.lineNumber).arg(why));
            return;
        }
    }
    emit ScriptFinished(true, QString());
}
