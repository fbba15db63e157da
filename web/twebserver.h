#pragma once
#include "twebrace.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>

class QTcpServer;
class QTimer;
class QWebSocket;
class TWebListener;
struct TBoardContent;

// The boards for web browsers: plain pages kept as resources, the same data
// as JSON under /api/..., and live updates over WebSocket (/ws/<page>), all
// on the thread that made it (the GUI thread's event loop). Read-only: no
// request changes anything. Only the built-in pages are served, never a file.
//
// Pages and their data:
//   /board      /api/board        the board window's content as pushed
//   /now        /api/now          the heat on the track and the next two
//   /standings  /api/standings    racers by qualifying total
//   /racer/<c>  /api/racer/<c>    one racer's heats (c = car number)
//   /           /api/search?q=    the list of pages, racer search
class TWebServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    struct TLimits
    {
        // Open TCP connections (pages, API calls and live sockets together);
        // one more is answered "503" and closed.
        int MaxConnections = 500;
        // A request head larger than this is answered "413" and closed.
        qint64 MaxRequestBytes = 16 * 1024;
        // A connection without a complete request this long is closed ("408").
        int IdleTimeoutMs = 30000;
        // Bytes queued for a live socket that its browser has not taken yet;
        // beyond this the client is dropped (it reconnects when it can).
        qint64 MaxBacklogBytes = 1024 * 1024;
        // A small message on every live socket so pages notice a dead link.
        int HeartbeatMs = 10000;
        // How often the race pages are read again while anyone watches them.
        int RefreshMs = 5000;
        // API answers reuse a race read this recent.
        int ApiCacheMs = 1000;
    };

    explicit TWebServer(QObject *parent = nullptr);
    ~TWebServer() override;

    void SetLimits(const TLimits &limits);
    TLimits Limits() const { return m_limits; }
    // Where the race pages' data comes from (by default TWebRaceReader on
    // the data module). May throw; the pages then say so.
    void SetRaceSource(std::function<TWebRace()> source);

    // Listens; false with ErrorString() set when the port cannot be had.
    bool Start(const QHostAddress &address, quint16 port);
    void Stop();
    bool IsListening() const;
    QString ErrorString() const { return m_error; }
    quint16 Port() const { return m_port; }
    QHostAddress Address() const { return m_address; }
    // The address another device types for a page: the bound address, or
    // this computer's first network address when bound to all of them.
    QString PageAddress(const QString &path = QStringLiteral("/")) const;

    // The board changed (each rebuild of the board window); every page is
    // brought up to date.
    void BoardChanged(const TBoardContent &content, const QString &status);
    // The race data may have changed: read it again (soon, once) and send
    // what differs to the pages that show it.
    void RaceChanged();

    int LiveClientCount() const { return int(m_clients.size()); }
    int ConnectionCount() const;

    // The JSON of an API path ("/api/now", "/api/racer/12", ...); status is
    // set to the HTTP status.
    QJsonObject ApiData(const QString &path, const QString &query, int *status);

signals:
    void LiveClientsChanged(int count);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct TClient
    {
        QWebSocket *Socket;
        QString Topic;
        qint64 Backlog = 0;
    };

    void acceptWebSockets();
    void dropClient(QWebSocket *socket);
    void send(TClient &client, const QByteArray &message);
    void sendTopic(const QString &topic, const QByteArray &message);
    QByteArray message(const QString &topic);
    QJsonObject topicData(const QString &topic, int *status);
    const TWebRace &race(int maxAgeMs);
    void refreshRacePages();
    void heartbeat();
    static bool validTopic(const QString &topic);

    TLimits m_limits;
    TWebListener *m_listener = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_error;
    std::function<TWebRace()> m_source;
    QJsonObject m_board;
    TWebRace m_race;
    QString m_raceError;
    QElapsedTimer m_raceAge;
    bool m_refreshQueued = false;
    QList<TClient> m_clients;
    QHash<QString, QByteArray> m_lastSent;
    QTimer *m_heartbeat;
    QTimer *m_refresh;
};
