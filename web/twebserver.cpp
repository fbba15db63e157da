/*
 * Serves the race boards to browsers: built-in pages, the same data as JSON under /api/, and live
 * updates over WebSocket. TWebListener sits in front of the HTTP server; it counts open sockets,
 * turns away connections over the cap, request heads over the size limit and connections that stay
 * idle. handleRequest hands WebSocket upgrades to the base class, answers /api/ paths through
 * ApiData and the other paths from the resources. Race data comes from m_source and is cached by
 * age; topicData turns a topic into JSON, message wraps it, and subscribed clients in m_clients
 * get a message only when it differs from m_lastSent. RaceChanged queues one refresh per
 * event-loop turn, the refresh timer calls it periodically, and the heartbeat pings every live
 * socket.
 */
#include "twebserver.h"

#include "dberror.h"
#include "tstationpusher.h"
#include "twebracereader.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <memory>

namespace {

struct TResource
{
    const char *File;
    const char *Mime;
};

// Everything the server can send from its resources, by exact path.
const QHash<QString, TResource> &resources()
{
    // Lookup is by exact path; "/racer/<car>" pages are matched separately in handleRequest.
    static const QHash<QString, TResource> map{
        {"/", {":/web/index.html", "text/html; charset=utf-8"}},
        {"/board", {":/web/board.html", "text/html; charset=utf-8"}},
        {"/now", {":/web/now.html", "text/html; charset=utf-8"}},
        {"/standings", {":/web/standings.html", "text/html; charset=utf-8"}},
        {"/static/web.css", {":/web/web.css", "text/css; charset=utf-8"}},
        {"/static/web.js", {":/web/web.js", "text/javascript; charset=utf-8"}},
    };
    return map;
}

QByteArray loadResource(const QString &file)
{
    QFile f(file);
    // A resource that cannot be opened gives an empty body, not an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pages run only their own script and talk only to this server.
const QByteArray kPolicy = "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                           "connect-src 'self' ws: wss:; frame-ancestors 'none'";

void refuse(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &text)
{
    // Writes a whole HTTP answer straight to the socket, bypassing the HTTP server. Content-Length
    // is the byte count of text, and Connection: close matches the disconnect that follows.
    socket->write("HTTP/1.1 " + statusLine +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
    socket->disconnectFromHost();
}

QString topicOfPath(const QString &path, const QString &prefix)
{
    // For example, "/api/racer/12" with "/api/" gives "racer/12". A path without the prefix gives
    // an empty topic, which validTopic rejects.
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

} // namespace

// Keeps count of the open connections and turns away the one too many and a
// request head too large, before the HTTP server sees them.
class TWebListener : public QTcpServer
{
public:
    explicit TWebListener(TWebServer *server) : QTcpServer(server), m_server(server) {}

    // Call after the HTTP server's bind: this handler then runs after its
    // own handler of the same signal.
    void Bound()
    {
        // Runs each deferred hook once the HTTP server's own handler has taken the new sockets. A
        // socket destroyed in the meantime is null in its QPointer and is skipped.
        connect(this, &QTcpServer::newConnection, this, [this] {
            for (const auto &[socket, hook] : std::as_const(m_afterServer))
                if (socket)
                    hook();
            m_afterServer.clear();
        });
    }

    int OpenCount()
    {
        // A QPointer turns null when its socket is destroyed, so removing the nulls leaves the
        // live count. For example, three entries of which one socket was deleted give 2.
        m_open.removeAll(QPointer<QTcpSocket>());
        return int(m_open.size());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Counted before this socket is added, so with the default cap of 500 open, the 501st is
        // refused.
        if (OpenCount() >= m_server->Limits().MaxConnections) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            refuse(socket, "503 Service Unavailable",
                   "Too many connections to the race boards; try again in a moment.\n");
            // The socket is deleted on disconnect, or after 5 s if the peer never closes its side.
            QTimer::singleShot(5000, socket, &QObject::deleteLater);
            return;
        }
        m_open.append(socket);
        // The HTTP server keeps a request head it has read in its own
        // buffers, so the bytes are counted as they arrive: before its
        // handler (connected first) and after it (what it left unread).
        struct TCount
        {
            qint64 Total = 0;
            qint64 Left = 0;
        };
        // Shared by the handlers below; the idle handler holds only a weak reference, so the count
        // lives only while the strong holders stay connected.
        auto count = std::make_shared<TCount>();
        const qint64 max = m_server->Limits().MaxRequestBytes;
        connect(socket, &QTcpSocket::readyRead, socket, [socket, count, max] {
            // Only new bytes are added: what is available now, less what the HTTP server left
            // unread last time. Trace: 100 bytes arrive with Left 0, so Total is 100; the server
            // reads 60, so Left becomes 40; 50 more arrive, available is 90, and Total grows by 50
            // to 150.
            count->Total += socket->bytesAvailable() - count->Left;
            if (count->Total > max) {
                // The unread bytes are thrown away so the HTTP server does not parse them, and
                // Left is reset to match.
                socket->readAll();
                count->Left = 0;
                refuse(socket, "413 Content Too Large", "The request is too large.\n");
            }
        });
        // A connection that sends no complete request in time is closed, so
        // idle ones cannot hold the places of the connection cap.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(m_server->Limits().IdleTimeoutMs);
        // The HTTP server lets go of every handler here when the connection
        // becomes a WebSocket; then count is gone and the timer does nothing.
        connect(idle, &QTimer::timeout, socket, [socket, weak = std::weak_ptr<TCount>(count)] {
            if (!weak.expired())
                refuse(socket, "408 Request Timeout", "No request came in time.\n");
        });
        // An answer ends a request; the next one on the connection counts afresh.
        connect(socket, &QTcpSocket::bytesWritten, socket, [count, idle, this] {
            // The same connection carries its next request, so both the byte count and the idle
            // timer start again.
            count->Total = 0;
            idle->start(m_server->Limits().IdleTimeoutMs);
        });
        // Connected after the HTTP server's readyRead handler, it records the bytes that handler
        // left unread for the next count.
        const auto after = [socket, count] {
            connect(socket, &QTcpSocket::readyRead, socket,
                    [socket, count] { count->Left = socket->bytesAvailable(); });
        };
        addPendingConnection(socket);
        // While the socket still waits for the HTTP server, the hook is deferred to the handler
        // set in Bound so it connects after the server's handler; otherwise it connects at once.
        if (hasPendingConnections())
            m_afterServer.append({socket, after});
        else
            after();
    }

private:
    TWebServer *m_server;
    QList<QPointer<QTcpSocket>> m_open;
    // Sockets whose after-server hook is still to run, each kept with its hook.
    QList<std::pair<QPointer<QTcpSocket>, std::function<void()>>> m_afterServer;
};

TWebServer::TWebServer(QObject *parent) : QAbstractHttpServer(parent)
{
    // The lambda holds the reader through a shared_ptr, so the reader and its prepared queries
    // live as long as the source.
    auto reader = std::make_shared<TWebRaceReader>();
    m_source = [reader] { return reader->Read(); };
    // Until the first BoardChanged, the board topic shows the board of empty content.
    m_board = WebRace::Board(TBoardContent{}, QString());
    m_heartbeat = new QTimer(this);
    connect(m_heartbeat, &QTimer::timeout, this, &TWebServer::heartbeat);
    m_refresh = new QTimer(this);
    connect(m_refresh, &QTimer::timeout, this, &TWebServer::RaceChanged);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &TWebServer::acceptWebSockets);
    // Gives the timers the intervals of the default limits.
    SetLimits(m_limits);
}

TWebServer::~TWebServer()
{
    Stop();
}

void TWebServer::SetLimits(const TLimits &limits)
{
    m_limits = limits;
    m_heartbeat->setInterval(limits.HeartbeatMs);
    m_refresh->setInterval(limits.RefreshMs);
}

void TWebServer::SetRaceSource(std::function<TWebRace()> source)
{
    m_source = std::move(source);
    // A cached race from the old source is never served: the next race() call reads from the new
    // one.
    m_raceAge.invalidate();
}

bool TWebServer::Start(const QHostAddress &address, quint16 port)
{
    // Stop first, so a restart drops the old clients and the old listener.
    Stop();
    m_listener = new TWebListener(this);
    if (!m_listener->listen(address, port)) {
        m_error =
            QString("The web boards cannot use port %1 on %2: %3")
                .arg(port)
                .arg(address == QHostAddress::AnyIPv4 || address == QHostAddress::Any ? "any address"
                                                                                      : address.toString())
                .arg(m_listener->errorString());
        // The error text is taken from the listener before it is deleted.
        delete m_listener;
        m_listener = nullptr;
        return false;
    }
    // The order matters: Bound must follow bind so its handler runs after the HTTP server's.
    bind(m_listener);
    m_listener->Bound();
    m_error.clear();
    m_address = address;
    // The actual port, which differs from the one asked for when that was 0.
    m_port = m_listener->serverPort();
    m_heartbeat->start();
    m_refresh->start();
    return true;
}

void TWebServer::Stop()
{
    for (const TClient &c : std::as_const(m_clients)) {
        // Disconnected from this first, so that abort's disconnected signal cannot call dropClient
        // while m_clients is being cleared.
        c.Socket->disconnect(this);
        c.Socket->abort();
        c.Socket->deleteLater();
    }
    m_clients.clear();
    m_heartbeat->stop();
    m_refresh->stop();
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
}

bool TWebServer::IsListening() const
{
    return m_listener && m_listener->isListening();
}

int TWebServer::ConnectionCount() const
{
    return m_listener ? m_listener->OpenCount() : 0;
}

QString TWebServer::PageAddress(const QString &path) const
{
    QHostAddress host = m_address;
    // When bound to every address, the first IPv4 address of the first interface that is up,
    // running and not loopback is used; with none found, the page address stays on localhost.
    if (host.isNull() || host == QHostAddress::AnyIPv4 || host == QHostAddress::Any) {
        host = QHostAddress::LocalHost;
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
            const auto flags = i.flags();
            if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
                (flags & QNetworkInterface::IsLoopBack))
                continue;
            for (const QNetworkAddressEntry &e : i.addressEntries())
                if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback()) {
                    host = e.ip();
                    break;
                }
            if (host != QHostAddress::LocalHost)
                break;
        }
    }
    const QString name =
        host.protocol() == QAbstractSocket::IPv6Protocol ? '[' + host.toString() + ']' : host.toString();
    return QString("http://%1:%2%3").arg(name).arg(m_port).arg(path);
}

void TWebServer::BoardChanged(const TBoardContent &content, const QString &status)
{
    m_board = WebRace::Board(content, status);
    // The board goes out at once; the other pages follow through the queued refresh.
    sendTopic("board", message("board"));
    // A new board means a heat was staged or run: the other pages follow.
    RaceChanged();
}

void TWebServer::RaceChanged()
{
    // m_refreshQueued joins every call made in the same event-loop turn into a single read and
    // send.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Queued: the board window finishes its rebuild (and its push to the
    // stations) before the race is read again.
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        // Invalidated so the refresh reads the database instead of reusing a cached race.
        m_raceAge.invalidate();
        refreshRacePages();
    });
}

void TWebServer::refreshRacePages()
{
    // The board is left out because BoardChanged sends it itself.
    QSet<QString> topics;
    for (const TClient &c : std::as_const(m_clients))
        if (c.Topic != QLatin1String("board"))
            topics.insert(c.Topic);
    // Only what someone watches is remembered (any car number can be asked for).
    for (auto it = m_lastSent.begin(); it != m_lastSent.end();)
        it = it.key() == QLatin1String("board") || topics.contains(it.key()) ? std::next(it)
                                                                             : m_lastSent.erase(it);
    for (const QString &t : std::as_const(topics)) {
        const QByteArray m = message(t);
        // A topic is sent only when its message differs from the last one sent; a topic never sent
        // yet compares against an empty array and is sent.
        if (m_lastSent.value(t) != m)
            sendTopic(t, m);
    }
}

const TWebRace &TWebServer::race(int maxAgeMs)
{
    // A race read at most maxAgeMs ago is reused; with the default ApiCacheMs of 1000, API calls
    // within a second share one read.
    if (m_raceAge.isValid() && m_raceAge.elapsed() <= maxAgeMs)
        return m_race;
    try {
        m_race = m_source();
        m_raceError.clear();
    } catch (const std::exception &e) {
        m_race = TWebRace{};
        m_raceError = QString::fromUtf8(e.what());
    }
    m_raceAge.start();
    return m_race;
}

bool TWebServer::validTopic(const QString &topic)
{
    // "racer/" alone has size 6 and is rejected: a car number of at least one character is needed.
    return topic == QLatin1String("board") || topic == QLatin1String("now") ||
           topic == QLatin1String("standings") || (topic.startsWith("racer/") && topic.size() > 6);
}

QJsonObject TWebServer::topicData(const QString &topic, int *status)
{
    *status = 200;
    if (topic == QLatin1String("board"))
        return m_board;
    // The board is answered from m_board without reading the race.
    const TWebRace &r = race(m_limits.ApiCacheMs);
    if (!m_raceError.isEmpty()) {
        *status = 503;
        return {{"error", "The race database cannot be read: " + m_raceError}};
    }
    if (!r.Connected) {
        *status = 503;
        return {{"error", "Velloran has no race database open."}};
    }
    if (topic == QLatin1String("now"))
        return WebRace::Now(r);
    if (topic == QLatin1String("standings"))
        return WebRace::Standings(r);
    if (topic.startsWith("racer/")) {
        // The car number is passed as written; WebRace::Racer compares it without case or
        // surrounding blanks.
        const QString car = topic.mid(6);
        QJsonObject racer = WebRace::Racer(r, car);
        if (racer.isEmpty()) {
            *status = 404;
            return {{"error", "No racer has car number " + car + "."}, {"carId", car}};
        }
        return racer;
    }
    *status = 404;
    return {{"error", "No such page."}};
}

QJsonObject TWebServer::ApiData(const QString &path, const QString &query, int *status)
{
    if (path == QLatin1String("/api/search")) {
        // A missing "q" gives empty text; percent-escapes are decoded.
        const QString text = QUrlQuery(query).queryItemValue("q", QUrl::FullyDecoded);
        const TWebRace &r = race(m_limits.ApiCacheMs);
        if (!m_raceError.isEmpty() || !r.Connected) {
            *status = 503;
            return {{"error", "The race database cannot be read."}};
        }
        *status = 200;
        return WebRace::Search(r, text);
    }
    if (path == QLatin1String("/api/info")) {
        *status = 200;
        return {{"address", PageAddress("/")}, {"board", PageAddress("/board")}};
    }
    // Every other /api/ path names a topic, for example "/api/now" gives "now".
    const QString topic = topicOfPath(path, "/api/");
    if (!validTopic(topic)) {
        *status = 404;
        return {{"error", "No such page."}};
    }
    return topicData(topic, status);
}

QByteArray TWebServer::message(const QString &topic)
{
    int status;
    const QJsonObject data = topicData(topic, &status);
    // Every live message has this envelope of page, HTTP-like status and data.
    QJsonObject m{{"page", topic}, {"status", status}, {"data", data}};
    return QJsonDocument(m).toJson(QJsonDocument::Compact);
}

void TWebServer::sendTopic(const QString &topic, const QByteArray &msg)
{
    // Recorded before sending, so refreshRacePages compares later messages against it.
    m_lastSent.insert(topic, msg);
    for (TClient &c : m_clients)
        if (c.Topic == topic)
            send(c, msg);
}

void TWebServer::send(TClient &client, const QByteArray &msg)
{
    // The backlog grows by what sendTextMessage reports and shrinks in the bytesWritten handler
    // set up in acceptWebSockets.
    client.Backlog += client.Socket->sendTextMessage(QString::fromUtf8(msg));
    if (client.Backlog > m_limits.MaxBacklogBytes) {
        QWebSocket *s = client.Socket;
        // Dropped later, outside the loops over the clients.
        QTimer::singleShot(0, this, [this, s] { dropClient(s); });
    }
}

void TWebServer::heartbeat()
{
    static const QByteArray ping = R"({"page":"ping"})";
    // Every live client gets the same fixed ping, whatever its topic.
    for (TClient &c : m_clients)
        send(c, ping);
}

void TWebServer::acceptWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = nextPendingWebSocketConnection();
        if (!owned)
            continue;
        QWebSocket *socket = owned.release();
        // Ownership moves from the unique_ptr to this object as parent.
        socket->setParent(this);
        // The topic is the decoded path after "/ws/", for example "/ws/racer/12" gives "racer/12".
        const QString topic = topicOfPath(socket->requestUrl().path(QUrl::FullyDecoded), "/ws/");
        if (!validTopic(topic)) {
            // An unknown page is closed and deleted once disconnected; it never joins m_clients.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "No such page");
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        // Pages only listen; anything a browser sends is small or refused.
        socket->setMaxAllowedIncomingMessageSize(1024);
        socket->setMaxAllowedIncomingFrameSize(1024);
        m_clients.append(TClient{socket, topic});
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropClient(socket); });
        // Bytes the socket has written are taken off the backlog, never below 0.
        connect(socket, &QWebSocket::bytesWritten, this, [this, socket](qint64 n) {
            for (TClient &c : m_clients)
                if (c.Socket == socket)
                    c.Backlog = std::max<qint64>(0, c.Backlog - n);
        });
        // The first message goes out at once, so a page does not wait for the next change.
        send(m_clients.last(), message(topic));
        emit LiveClientsChanged(LiveClientCount());
    }
}

void TWebServer::dropClient(QWebSocket *socket)
{
    // A socket that is no longer listed, as when a second deferred drop comes for it, is left
    // alone.
    for (qsizetype i = 0; i < m_clients.size(); ++i)
        if (m_clients[i].Socket == socket) {
            m_clients.removeAt(i);
            // Disconnected from this before abort, so the disconnected handler does not call
            // dropClient again.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            emit LiveClientsChanged(LiveClientCount());
            return;
        }
}

bool TWebServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path(QUrl::FullyDecoded);
    // Returning true without answering leaves the upgrade to the base class, which makes the
    // WebSocket; the header is compared without case.
    if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0 && path.startsWith("/ws/"))
        return true; // the WebSocket server takes the connection
    QHttpServerResponder responder = makeResponder(request, socket);
    // Any method other than GET is answered 405, with Allow naming GET.
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write("Only GET is served.\n",
                        {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "GET"}},
                        QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    if (path.startsWith("/api/")) {
        int status = 200;
        const QJsonObject data = ApiData(path, request.url().query(), &status);
        // API answers are never cached and may be read by pages from any origin.
        responder.write(QJsonDocument(data).toJson(QJsonDocument::Compact),
                        {{"Content-Type", "application/json; charset=utf-8"},
                         {"Cache-Control", "no-store"},
                         {"Access-Control-Allow-Origin", "*"},
                         {"X-Content-Type-Options", "nosniff"}},
                        QHttpServerResponder::StatusCode(status));
        return true;
    }
    // Every racer has the one page; its script reads the car number.
    static const TResource racerPage{":/web/racer.html", "text/html; charset=utf-8"};
    const auto it = resources().constFind(path);
    // "/racer/" alone has size 7 and is not a racer page.
    const bool racer = path.startsWith("/racer/") && path.size() > 7;
    if (!racer && it == resources().constEnd())
        return false;
    const TResource &page = racer ? racerPage : *it;
    responder.write(loadResource(QLatin1String(page.File)), {{"Content-Type", page.Mime},
                                                             {"Cache-Control", "no-cache"},
                                                             {"Content-Security-Policy", kPolicy},
                                                             {"X-Content-Type-Options", "nosniff"},
                                                             {"Referrer-Policy", "no-referrer"}});
    return true;
}

void TWebServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A plain-text 404 that points to the list of pages.
    makeResponder(request, socket)
        .write("No such page. The pages are listed at /\n", {{"Content-Type", "text/plain; charset=utf-8"}},
               QHttpServerResponder::StatusCode::NotFound);
}
