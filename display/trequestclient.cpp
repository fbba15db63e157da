/*
 * Drives one request exchange over a QTcpSocket. Start arms the connect timeout and connects, and
 * on connection the same timer is re-armed with the exchange timeout. onReadyRead waits for the
 * first line-terminated banner and then writes the request line once. onBytesWritten counts the
 * written bytes down to zero, then emits Sent and closes gracefully. Every way of finishing
 * (timeout, disconnect, socket error, oversized banner) reaches end, whose m_ended flag lets Ended
 * fire exactly once.
 */
#include "trequestclient.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
// A banner longer than this without a line end is not a station's.
constexpr qsizetype MaxBannerLength = 64 * 1024;
} // namespace

TRequestClient::TRequestClient(QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, &TRequestClient::Abandon);
    // Restarting the single-shot timer replaces the pending connect timeout, so from here the
    // exchange timeout alone counts.
    connect(m_socket, &QTcpSocket::connected, this, [this] { m_timeout->start(ExchangeTimeoutMs); });
    connect(m_socket, &QTcpSocket::readyRead, this, &TRequestClient::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TRequestClient::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &TRequestClient::end);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { end(); });
}

TRequestClient::~TRequestClient()
{
    // Detaching first keeps the signals that abort may raise from running end and emitting Ended
    // from inside the destructor.
    m_socket->disconnect(this);
    m_socket->abort();
}

void TRequestClient::Start(const QHostAddress &address, quint16 port, const QByteArray &requestLine)
{
    m_line = requestLine;
    m_timeout->start(ConnectTimeoutMs);
    m_socket->connectToHost(address, port);
}

void TRequestClient::Abandon()
{
    if (m_ended)
        return;
    m_socket->abort();
    end();
}

void TRequestClient::onReadyRead()
{
    if (m_requestWritten) {
        m_socket->readAll(); // the answer is not used
        return;
    }
    m_received += m_socket->readAll();
    if (!m_received.contains('\n')) {
        if (m_received.size() > MaxBannerLength)
            Abandon();
        return;
    }
    m_received.clear();
    m_requestWritten = true;
    // The countdown starts from the full line length, and bytesWritten reports for earlier writes
    // are ignored because m_requestWritten was false then.
    m_toWrite = m_line.size();
    m_socket->write(m_line);
}

void TRequestClient::onBytesWritten(qint64 n)
{
    if (!m_requestWritten || m_ended || m_toWrite <= 0)
        return;
    m_toWrite -= n;
    if (m_toWrite > 0)
        return;
    emit Sent();
    m_socket->disconnectFromHost();
}

void TRequestClient::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_timeout->stop();
    emit Ended();
}
