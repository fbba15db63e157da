#include "trequestserver.h"

#include "racerequest.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

struct TRequestServer::TClient
{
    QByteArray pending;      // bytes received after the last complete line
    qsizetype scanned = 0;   // bytes of pending already searched for LF
    QElapsedTimer lastLine;  // since the last line (or the connection)
    bool busy = false;       // a request of this connection is executing
    QString peer;
};

TRequestServer::TRequestServer(QObject *parent) : QObject(parent), m_idleTimer(new QTimer(this))
{
    m_idleTimer->setInterval(30 * 1000);
    connect(m_idleTimer, &QTimer::timeout, this, &TRequestServer::testIdleClients);
    connect(&m_server, &QTcpServer::newConnection, this, &TRequestServer::acceptPending);
}

TRequestServer::~TRequestServer()
{
    Stop();
}

void TRequestServer::AddFunction(const QByteArray &code, Function function)
{
    m_functions.insert(code.trimmed().toUpper(), std::move(function));
}

void TRequestServer::SetTimeoutTestInterval(int ms)
{
    m_idleTimer->setInterval(ms);
}

bool TRequestServer::Listen(const QHostAddress &address, quint16 port, int backlog)
{
    m_server.setListenBacklogSize(backlog);
    if (!m_server.listen(address, port))
        return false;
    m_idleTimer->start();
    return true;
}

void TRequestServer::Stop()
{
    m_idleTimer->stop();
    m_server.close();
    const auto sockets = m_clients.keys();
    for (QTcpSocket *s : sockets)
        dropClient(s);
}

void TRequestServer::acceptPending()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_clients.size() >= MaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new TClient;
        client->lastLine.start();
        client->peer = socket->peerAddress().toString();
        m_clients.insert(socket, client);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Lines that arrived with the close are still executed.
            readClient(socket);
            dropClient(socket);
        });
        socket->write(m_banner + "\r\n");
        emit ClientConnected(client->peer);
    }
}

void TRequestServer::readClient(QTcpSocket *socket)
{
    QPointer<QTcpSocket> guard(socket);
    TClient *client = m_clients.value(socket);
    if (!client)
        return;
    client->pending += socket->readAll();
    for (;;) {
        const qsizetype lf = client->pending.indexOf('\n', client->scanned);
        if (lf < 0) {
            client->scanned = client->pending.size();
            if (client->pending.size() > MaxLineLength)
                dropClient(socket);
            return;
        }
        QByteArray line = client->pending.left(lf);
        client->pending.remove(0, lf + 1);
        client->scanned = 0;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > MaxLineLength) {
            dropClient(socket);
            return;
        }
        client->lastLine.start();
        executeLine(socket, line);
        // The function may have run an event loop in which the client went.
        if (!guard || !m_clients.contains(socket))
            return;
        if (socket->bytesToWrite() > MaxPendingAnswerBytes) {
            dropClient(socket);
            return;
        }
    }
}

void TRequestServer::executeLine(QTcpSocket *socket, const QByteArray &line)
{
    QPointer<QTcpSocket> guard(socket);
    TClient *client = m_clients.value(socket);
    const TRequestLine request = TRequestLine::Split(line);
    QByteArray answer;
    if (client->busy) {
        answer = Answer::Busy();
    } else {
        const auto it = m_functions.constFind(request.NormalizedCode());
        if (it == m_functions.constEnd()) {
            answer = Answer::UnknownRequest(request.FunctionCode);
        } else {
            client->busy = true;
            try {
                it.value()(request.Buffer);
                answer = Answer::Executed();
            } catch (const TProtocolError &e) {
                answer = Answer::Crashed(request.FunctionCode, TProtocolError::Kind(), e.what());
            } catch (const std::exception &e) {
                answer = Answer::Crashed(request.FunctionCode, "Exception", e.what());
            }
            if (m_clients.value(socket) == client)
                client->busy = false;
        }
    }
    // The answer of a client that is already gone is dropped.
    if (guard && m_clients.contains(socket) && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(answer);
}

void TRequestServer::dropClient(QTcpSocket *socket)
{
    TClient *client = m_clients.take(socket);
    if (!client)
        return;
    const QString peer = client->peer;
    delete client;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit ClientClosed(peer);
}

void TRequestServer::testIdleClients()
{
    QList<QTcpSocket *> idle;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        if (it.value()->lastLine.elapsed() >= m_clientTimeoutMs)
            idle += it.key();
    for (QTcpSocket *s : idle)
        dropClient(s);
}
