/*
 * RawHttp writes raw bytes and parses the status line, head and body into THttpReply. Get wraps it
 * for a plain GET that asks the server to close, and TLiveClient opens /ws/<topic> and keeps every
 * non-ping message. TurnEventLoop underlies every wait, polling a condition until it holds or time
 * runs out.
 */
#pragma once
// Small loopback clients for the web server tests. The server runs on the
// test's own thread, so every wait here turns the event loop.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>

struct THttpReply
{
    int Status = 0;
    QByteArray Head;
    QByteArray Body;
    // Finds the first head line that starts with the name and a colon, ignoring case. The value is
    // trimmed, which also drops the CR left by splitting on LF. A missing header gives an empty
    // array.
    QByteArray Header(const QByteArray &name) const
    {
        for (const QByteArray &line : Head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
    QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
};

// Returns after ms milliseconds even if done is still false, so callers must check their condition
// again; each pass handles events for at most 20 ms.
inline void TurnEventLoop(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Sends raw bytes and reads the answer until the server closes or the body
// is complete.
inline THttpReply RawHttp(quint16 port, const QByteArray &request)
{
    QTcpSocket s;
    QByteArray data;
    bool closed = false;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { data += s.readAll(); });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { closed = true; });
    s.connectToHost(QHostAddress::LocalHost, port);
    TurnEventLoop([&] { return s.state() == QAbstractSocket::ConnectedState || closed; });
    s.write(request);
    const auto complete = [&] {
        // The reply is done when the server closes, or when Content-Length is given and that many
        // bytes follow the blank line. For example, with the blank line at 100 and length 46, 150
        // bytes complete it. With no length, reading goes on until close.
        if (closed)
            return true;
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        THttpReply r;
        r.Head = data.left(end);
        const QByteArray length = r.Header("content-length");
        return !length.isEmpty() && data.size() - end - 4 >= length.toLongLong();
    };
    TurnEventLoop(complete);
    THttpReply r;
    const qsizetype end = data.indexOf("\r\n\r\n");
    r.Head = end < 0 ? data : data.left(end);
    r.Body = end < 0 ? QByteArray() : data.mid(end + 4);
    // The status is the second word of the first line: "HTTP/1.1 404 Not Found" gives 404, and
    // with nothing received it stays 0.
    const QList<QByteArray> first = r.Head.left(r.Head.indexOf('\r')).split(' ');
    r.Status = first.size() > 1 ? first[1].toInt() : 0;
    return r;
}

inline THttpReply Get(quint16 port, const QByteArray &path)
{
    return RawHttp(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// A live page's socket that keeps every message it gets.
struct TLiveClient
{
    explicit TLiveClient(quint16 port, const QString &topic)
    {
        QObject::connect(&Socket, &QWebSocket::textMessageReceived, [this](const QString &m) {
            const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
            // Pings are left out so Messages counts only real updates.
            if (o.value("page").toString() != QLatin1String("ping"))
                Messages.append(o);
        });
        Socket.open(QUrl(QString("ws://127.0.0.1:%1/ws/%2").arg(port).arg(topic)));
    }
    bool WaitFor(qsizetype count, int ms = 5000)
    {
        TurnEventLoop([&] { return Messages.size() >= count; }, ms);
        return Messages.size() >= count;
    }
    QJsonObject Last() const
    {
        // Returns the data member of the last message, or an empty object before any message.
        return Messages.isEmpty() ? QJsonObject() : Messages.last().value("data").toObject();
    }

    QWebSocket Socket;
    QList<QJsonObject> Messages;
};
