/*
 * Serves line-based requests over TCP. acceptPending admits each connection through makeRoomFor,
 * records a TClient keyed by its socket and writes the banner. readClient buffers the incoming
 * bytes, cuts them at LF and hands each line to executeLine, which looks up the function by its
 * upper-cased code, runs it and writes one answer. dropClient is the one path by which a
 * connection leaves m_clients, deleting its TClient and scheduling the socket's deletion. Two
 * timers sweep the table: one every second for missing or stalled lines and lost connections, one
 * for connections idle beyond the client timeout.
 */
#include "trequestserver.h"

#include "racerequest.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// Per-connection state, owned by m_clients and deleted only in dropClient.
struct TRequestServer::TClient
{
    QByteArray pending;      // bytes received after the last complete line
    // Lets each read search only the new bytes for LF, so a line arriving in many small pieces is
    // not rescanned from its start every time.
    qsizetype scanned = 0;   // bytes of pending already searched for LF
    QElapsedTimer lastLine;  // since the last line (or the connection)
    QElapsedTimer lineStart; // since the first byte of the pending line
    bool anyLine = false;    // a line has been completed
    bool busy = false;       // a request of this connection is executing
    QString peer;
};

TRequestServer::TRequestServer(QObject *parent)
    : QObject(parent), m_idleTimer(new QTimer(this)), m_lineTimer(new QTimer(this))
{
    m_idleTimer->setInterval(30 * 1000);
    connect(m_idleTimer, &QTimer::timeout, this, &TRequestServer::testIdleClients);
    m_lineTimer->setInterval(1000);
    connect(m_lineTimer, &QTimer::timeout, this, &TRequestServer::testLineClients);
    connect(&m_server, &QTcpServer::newConnection, this, &TRequestServer::acceptPending);
}

TRequestServer::~TRequestServer()
{
    Stop();
}

void TRequestServer::AddFunction(const QByteArray &code, Function function)
{
    // A later registration with the same normalized code, such as " ping" after "PING", replaces
    // the earlier function.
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
    m_lineTimer->start();
    return true;
}

void TRequestServer::Stop()
{
    m_idleTimer->stop();
    m_lineTimer->stop();
    m_server.close();
    // The keys are copied first because dropClient removes entries from m_clients while the loop
    // runs.
    const auto sockets = m_clients.keys();
    for (QTcpSocket *s : sockets)
        dropClient(s);
}

void TRequestServer::acceptPending()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QString peer = socket->peerAddress().toString();
        // A refused socket never gets a TClient, so neither ClientConnected nor ClientClosed is
        // emitted for it.
        if (socket->state() != QAbstractSocket::ConnectedState || !makeRoomFor(peer)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new TClient;
        client->lastLine.start();
        client->peer = peer;
        m_clients.insert(socket, client);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
        const auto gone = [this, socket] {
            // Lines that arrived with the close are still executed.
            readClient(socket);
            dropClient(socket);
        };
        connect(socket, &QTcpSocket::disconnected, this, gone);
        // A reset peer may end the socket without a disconnected signal.
        connect(socket, &QTcpSocket::errorOccurred, this, gone);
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
    const QByteArray data = socket->readAll();
    // The line timer starts only when this read begins a new line, not on every read of a partial
    // one.
    if (client->pending.isEmpty() && !data.isEmpty())
        client->lineStart.start();
    client->pending += data;
    for (;;) {
        const qsizetype lf = client->pending.indexOf('\n', client->scanned);
        if (lf < 0) {
            client->scanned = client->pending.size();
            // With MaxLineLength at 1 MiB, a peer that sends 1 MiB plus one byte without an LF is
            // dropped at once, before any timeout.
            if (client->pending.size() > MaxLineLength)
                dropClient(socket);
            return;
        }
        QByteArray line = client->pending.left(lf);
        client->pending.remove(0, lf + 1);
        client->scanned = 0;
        // Both CRLF and LF end a line, and the length limit is checked after the CR is removed.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > MaxLineLength) {
            dropClient(socket);
            return;
        }
        client->lastLine.start();
        client->anyLine = true;
        // The bytes left over already belong to the next line, so that line's timeout starts now.
        if (!client->pending.isEmpty())
            client->lineStart.start();
        executeLine(socket, line);
        // The function may have run an event loop in which the client went.
        if (!guard || !m_clients.contains(socket))
            return;
        // Answers that pile up unread beyond 1 MiB close the connection rather than letting the
        // buffer grow.
        if (socket->bytesToWrite() > MaxPendingAnswerBytes) {
            dropClient(socket);
            return;
        }
    }
}

void TRequestServer::executeLine(QTcpSocket *socket, const QByteArray &line)
{
    QPointer<QTcpSocket> guard(socket);
    // Callers pass only a socket that is present in m_clients, so client is not null here.
    TClient *client = m_clients.value(socket);
    const TRequestLine request = TRequestLine::Split(line);
    QByteArray answer;
    // Busy happens when a function runs an event loop and the same connection's next line arrives
    // through readClient re-entered from it; that line gets 405 without running.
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
            // dropClient may have deleted this TClient during the call, so busy is cleared only
            // while the same TClient is still registered for the socket.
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
    // Detaching before abort keeps the abort's disconnected and error signals from reaching the
    // gone handler for a socket already removed.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit ClientClosed(peer);
}

bool TRequestServer::makeRoomFor(const QString &peer)
{
    QHash<QString, int> perPeer;
    for (const TClient *c : std::as_const(m_clients))
        ++perPeer[c->peer];
    // The per-address limit is tested first, so a ninth connection from one address is refused
    // even while slots are free.
    if (perPeer.value(peer) >= MaxClientsPerAddress)
        return false;
    if (m_clients.size() < MaxClients)
        return true;
    // A slot of the address holding the most, and of those the connection
    // that has gone longest without a line: a host with many connections
    // gives way before a pusher with one. A request being executed keeps
    // its slot.
    QTcpSocket *victim = nullptr;
    int most = 0;
    qint64 longest = -1;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        const TClient *c = it.value();
        if (c->busy)
            continue;
        const int held = perPeer.value(c->peer);
        const qint64 idle = c->lastLine.elapsed();
        // With A holding 3 connections and B holding 1, an idle connection of A is chosen, the one
        // longest without a line; if every connection is busy no victim exists and the newcomer is
        // refused.
        if (held > most || (held == most && idle > longest)) {
            most = held;
            longest = idle;
            victim = it.key();
        }
    }
    if (!victim)
        return false;
    dropClient(victim);
    return true;
}

void TRequestServer::testLineClients()
{
    QList<QTcpSocket *> late;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        const TClient *c = it.value();
        // lastLine was started on accept, so before any line is complete it measures time since
        // connecting.
        const bool noFirstLine = !c->anyLine && c->lastLine.elapsed() >= m_lineTimeoutMs;
        const bool partialLine = !c->pending.isEmpty() && c->lineStart.elapsed() >= m_lineTimeoutMs;
        // A busy connection is never dropped here, however late its lines are.
        if (!c->busy && (noFirstLine || partialLine || it.key()->state() != QAbstractSocket::ConnectedState))
            late += it.key();
    }
    for (QTcpSocket *s : late)
        dropClient(s);
}

void TRequestServer::testIdleClients()
{
    QList<QTcpSocket *> idle;
    // Idleness counts from the last completed line, or from the connection if there is none, and
    // busy connections are not exempt here.
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        if (it.value()->lastLine.elapsed() >= m_clientTimeoutMs)
            idle += it.key();
    for (QTcpSocket *s : idle)
        dropClient(s);
}
