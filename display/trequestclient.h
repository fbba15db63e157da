#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTcpSocket;
class QTimer;

// One exchange with a display station: connect (no retry), wait for the
// server's first line (its content is ignored), send one request line and
// close as soon as the line has been handed to the network, without waiting
// for the answer.
//
// Sent() is emitted when the whole line has been written to the network;
// Ended() exactly once when the exchange is over in whatever way (closed
// after sending, refused, unreachable, closed by the peer, abandoned). The
// owner may delete the object from Ended() with deleteLater().
//
// An exchange that has not connected within ConnectTimeoutMs, or has not
// handed its line over within ExchangeTimeoutMs of connecting, is abandoned:
// an unreachable or stalling peer holds no socket for long.
class TRequestClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 2000;
    static constexpr int ExchangeTimeoutMs = 5000;

    explicit TRequestClient(QObject *parent = nullptr);
    ~TRequestClient() override;

    void Start(const QHostAddress &address, quint16 port, const QByteArray &requestLine);
    // Ends an unfinished exchange at once.
    void Abandon();
    bool IsEnded() const { return m_ended; }
    // The line this exchange carries.
    const QByteArray &RequestLine() const { return m_line; }

signals:
    void Sent();
    void Ended();

private:
    void onReadyRead();
    void onBytesWritten(qint64 n);
    void end();

    QTcpSocket *m_socket;
    QTimer *m_timeout;
    QByteArray m_line;
    QByteArray m_received;
    qint64 m_toWrite = 0;
    bool m_requestWritten = false;
    bool m_ended = false;
};
