#pragma once
#include "tcsclienthost.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;
class QUdpSocket;

// What a push sends: the board as it stands at the moment of the push.
struct TBoardContent
{
    QString UpdateId;   // 36 characters, identifies this content
    QString BoardTitle; // the title bar's text (may be empty)
    QString GridText;   // the board grid in grid text form (GridText of foundation)
    QStringList MemoLines;
};

// Keeps the display stations in step with the board (race-control side, no
// window). Owned by the board window, created at its creation.
//
// Use:
//   pusher->SetBoardSource([this] { return TBoardContent{UpdateId, Panel3->text(),
//                                                        GridText(rows of SG1), memo lines}; });
//   connect(pusher, &TStationPusher::LogLine, Memo2, &QPlainTextEdit::appendPlainText);
//   pusher->StartStationListener();
//   ... at the end of every rebuild: pusher->PushNow(status);
//
// The board source is called at every push (PushNow, each UpdateTMR tick and
// when a new station is heard) so that each push carries the current board.
// Stations are heard on UDP port 24000 and served on TCP port 24001; text
// goes out as Latin-1 (the wire is single-byte).
//
// Bounds, so that forged or noisy announcements cannot grow memory or stop
// the pushes: at most MaxStations are listed (a further sender is refused,
// with one log line now and then); a station not heard for StationExpiryMs
// leaves the list; each station has at most one exchange running, with the
// client's connect and exchange time-outs, so at most MaxStations sockets
// are in flight. A newly heard station is sent the board as "CONNECT" on
// its own (under an id of its own, so that the next push brings it the
// current board); no other station's exchange or status changes for it.
class TStationPusher : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 AnnouncementPort = 24000;
    static constexpr quint16 StationPort = 24001;
    static constexpr int PushIntervalMs = 2000;
    static constexpr int MaxStations = 256;
    static constexpr int DefaultStationExpiryMs = 180 * 1000;
    // Refusals are logged at most this often.
    static constexpr int RefusalLogIntervalMs = 10 * 1000;

    explicit TStationPusher(QObject *parent = nullptr);
    ~TStationPusher() override;

    void SetBoardSource(std::function<TBoardContent()> source);

    // Listens for announcements (once; later calls do nothing while
    // listening). Tests pass a loopback address of their own. Returns false
    // when the port cannot be had.
    bool StartStationListener(const QHostAddress &address = QHostAddress::AnyIPv4,
                              quint16 port = AnnouncementPort);
    // PushStatus := status (or "CONNECT" when empty), then PushBoard.
    void PushNow(const QString &status);
    // Sends the current board to every listed station whose token differs
    // from the board's UpdateId, and restarts UpdateTMR.
    void PushBoard();

    // Tests shorten the expiry.
    void SetStationExpiry(int ms) { m_expiryMs = ms; }

    const QList<TcsClientHost *> &StationList() const { return m_stations; }
    // Exchanges still running.
    int ExchangesInFlight() const;
    QString PushStatus() const { return m_pushStatus; }
    QTimer *UpdateTMR() const { return m_updateTMR; }

signals:
    // A line for the Connection page's log.
    void LogLine(const QString &line);
    // A station was heard for the first time (after it was listed).
    void StationAdded(const QString &address);

private:
    void readAnnouncements();
    void heard(const QString &address, const QByteArray &payload);
    void expireStations();
    QByteArray requestLine(const QString &updateId, const QString &status) const;
    void sendTo(TcsClientHost *host, const QByteArray &line);
    void logSentStatus();

    QUdpSocket *m_listener;
    QTimer *m_updateTMR;
    std::function<TBoardContent()> m_source;
    QList<TcsClientHost *> m_stations;
    QString m_pushStatus;
    QElapsedTimer m_clock;
    int m_expiryMs = DefaultStationExpiryMs;
    qint64 m_lastRefusalLogMs = -RefusalLogIntervalMs;
    int m_refusedSinceLog = 0;
};
