/*
 * Keeps one line to a timer open, either a serial device or the in-program simulator, and turns
 * incoming bytes into whole lines through the splitter, emitted as LineReceived. OpenDevice tries
 * once, and m_retry then calls tryOpen until the device opens. While a device is open, m_watch
 * checks that its path still exists. Port errors and a vanished path go through lost, which drops
 * the port, emits Disconnected and starts retrying. Each open begins with Close, so the old port,
 * simulator link and partial line are gone first.
 */
#include "ttimerlink.h"

#include "ttimersimulator.h"

#include <QFileInfo>

TTimerLink::TTimerLink(QObject *parent) : QObject(parent)
{
    m_retry.setInterval(500);
    connect(&m_retry, &QTimer::timeout, this, &TTimerLink::tryOpen);
    // A pseudo-terminal whose other end closed reports no error until it is
    // read; a vanished device path shows that sooner.
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        // Only a device has a path to check; with the simulator m_port is null and the check does
        // nothing.
        if (m_open && m_port && !QFileInfo::exists(m_path))
            lost("the device is gone");
    });
}

TTimerLink::~TTimerLink()
{
    Close();
}

void TTimerLink::OpenDevice(const QString &path, const TSerialSettings &settings)
{
    Close();
    m_path = path;
    m_settings = settings;
    tryOpen();
    if (!m_open)
        m_retry.start();
}

void TTimerLink::OpenSimulator(TTimerSimulator *simulator)
{
    Close();
    m_simulator = simulator;
    // An empty path keeps a pending tryOpen from opening a device while the simulator is in use.
    m_path = QString();
    connect(simulator, &TTimerSimulator::Output, this, &TTimerLink::received);
    m_open = true;
    emit Connected();
}

void TTimerLink::Close()
{
    m_retry.stop();
    m_watch.stop();
    if (m_simulator)
        disconnect(m_simulator, nullptr, this, nullptr);
    m_simulator = nullptr;
    if (m_port) {
        m_port->disconnect(this);
        m_port->close();
        // deleteLater rather than delete, since Close and lost can run inside the port's own
        // readyRead or errorOccurred handler.
        m_port->deleteLater();
        m_port = nullptr;
    }
    // A partial line from the old connection must not be joined to the first bytes of the next
    // one.
    m_splitter.Clear();
    m_open = false;
}

void TTimerLink::tryOpen()
{
    if (m_open || m_path.isEmpty())
        return;
    auto *port = new QSerialPort(this);
    port->setPortName(m_path);
    if (!port->open(QIODevice::ReadWrite)) {
        const QString why = port->errorString();
        delete port;
        // Each retry fails the same way, so a missing adapter emits Disconnected once, not every
        // 500 ms, until the error text changes or a successful open clears m_lastError.
        if (why != m_lastError) {
            m_lastError = why;
            emit Disconnected(why);
        }
        m_retry.start();
        return;
    }
    port->setBaudRate(m_settings.baud);
    port->setDataBits(QSerialPort::DataBits(m_settings.dataBits));
    port->setStopBits(m_settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    port->setParity(m_settings.parity == 'E'   ? QSerialPort::EvenParity
                    : m_settings.parity == 'O' ? QSerialPort::OddParity
                                               : QSerialPort::NoParity);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // Some timers draw power from DTR. A pseudo-terminal refuses it, which
    // does no harm.
    port->setDataTerminalReady(true);
    port->clearError();
    m_port = port;
    connect(port, &QSerialPort::readyRead, this, [this] { received(m_port->readAll()); });
    connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // Only these errors count as a lost line; others, such as a refused setting, leave the
        // port open.
        if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError)
            lost(m_port ? m_port->errorString() : QString());
    });
    m_retry.stop();
    m_watch.start();
    m_open = true;
    m_lastError.clear();
    m_splitter.Clear();
    emit Connected();
}

void TTimerLink::lost(const QString &why)
{
    // A second error or a watch tick after the loss must not emit Disconnected again.
    if (!m_open)
        return;
    m_open = false;
    m_watch.stop();
    if (m_port) {
        m_port->disconnect(this);
        m_port->close();
        m_port->deleteLater();
        m_port = nullptr;
    }
    m_splitter.Clear();
    m_lastError = why;
    emit Disconnected(why);
    m_retry.start();
}

bool TTimerLink::Write(const QByteArray &bytes)
{
    if (!m_open)
        return false;
    if (m_simulator) {
        // Queued, as a real line would be: the reply never arrives inside the write.
        QMetaObject::invokeMethod(
            m_simulator, [sim = m_simulator, bytes] { sim->Receive(bytes); }, Qt::QueuedConnection);
        return true;
    }
    // A partial write counts as a failure.
    return m_port && m_port->write(bytes) == bytes.size();
}

void TTimerLink::received(const QByteArray &bytes)
{
    // Comparing the overflow count before and after Feed tells whether this chunk held a line too
    // long.
    const int before = m_splitter.Overflows();
    const QList<QByteArray> lines = m_splitter.Feed(bytes);
    if (m_splitter.Overflows() != before)
        emit LineTooLong();
    for (const QByteArray &line : lines)
        emit LineReceived(line);
}
