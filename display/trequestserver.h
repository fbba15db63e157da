#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QTimer;

// The request server of a display station: sends the banner on accepting,
// reads lines, dispatches each request line by its function code and writes
// one answer line per request (400 executed, 401 unknown code, 404 failed,
// 405 busy). Runs on the thread that owns it; requests run one at a time.
//
// Bounds, so a peer cannot exhaust the station: a request line is at most
// MaxLineLength bytes (a connection exceeding it is closed); at most
// MaxClients connections are served at once, at most MaxClientsPerAddress
// from one address (more are closed on accept); when all slots are taken a
// new connection takes a slot of the address holding the most, the one that
// has gone longest without a line, so one or many hosts holding connections
// cannot lock the pusher out; a connection must complete a line within
// RequestLineTimeoutMs of connecting or of the line's first byte; and a
// client that lets MaxPendingAnswerBytes of answers pile up unread is closed.
class TRequestServer : public QObject
{
    Q_OBJECT
public:
    // A function executes the buffer of a request; it fails by throwing
    // (TProtocolError or any std::exception), which answers 404.
    using Function = std::function<void(const QByteArray &buffer)>;

    static constexpr qsizetype MaxLineLength = 1 << 20;
    static constexpr int MaxClients = 64;
    static constexpr int MaxClientsPerAddress = 8;
    static constexpr int RequestLineTimeoutMs = 10 * 1000;
    static constexpr qint64 MaxPendingAnswerBytes = 1 << 20;
    // Connections the system completes while the station is busy drawing;
    // with a handful, a flood of connection attempts fills the queue and the
    // pusher's own attempt is dropped and retried a second later.
    static constexpr int DefaultBacklog = 128;

    explicit TRequestServer(QObject *parent = nullptr);
    ~TRequestServer() override;

    void SetBanner(const QByteArray &banner) { m_banner = banner; }
    // Function codes are matched in upper case.
    void AddFunction(const QByteArray &code, Function function);
    // Idle limit (a connection without a new line for this long is closed)
    // and how often it is tested.
    void SetClientTimeout(int ms) { m_clientTimeoutMs = ms; }
    void SetTimeoutTestInterval(int ms);
    // Tests shorten the time allowed for a request line.
    void SetRequestLineTimeout(int ms) { m_lineTimeoutMs = ms; }

    bool Listen(const QHostAddress &address, quint16 port, int backlog = DefaultBacklog);
    void Stop();
    bool IsListening() const { return m_server.isListening(); }
    QString ErrorString() const { return m_server.errorString(); }
    quint16 Port() const { return m_server.serverPort(); }
    int ClientCount() const { return int(m_clients.size()); }

signals:
    void ClientConnected(const QString &peer);
    void ClientClosed(const QString &peer);

private:
    struct TClient;
    void acceptPending();
    void readClient(QTcpSocket *socket);
    void executeLine(QTcpSocket *socket, const QByteArray &line);
    void dropClient(QTcpSocket *socket);
    void testIdleClients();
    void testLineClients();
    bool makeRoomFor(const QString &peer);

    QTcpServer m_server;
    QTimer *m_idleTimer;
    QTimer *m_lineTimer;
    QByteArray m_banner = "Welcome to MidWare server";
    QHash<QByteArray, Function> m_functions;
    QHash<QTcpSocket *, TClient *> m_clients;
    int m_clientTimeoutMs = 300 * 1000;
    int m_lineTimeoutMs = RequestLineTimeoutMs;
};
