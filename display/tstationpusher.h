#pragma once
#include "tcsclienthost.h"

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
class TStationPusher : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 AnnouncementPort = 24000;
    static constexpr quint16 StationPort = 24001;
    static constexpr int PushIntervalMs = 2000;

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

    const QList<TcsClientHost *> &StationList() const { return m_stations; }
    QString PushStatus() const { return m_pushStatus; }
    QTimer *UpdateTMR() const { return m_updateTMR; }

signals:
    // A line for the Connection page's log.
    void LogLine(const QString &line);
    // A station was heard for the first time (after it was listed).
    void StationAdded(const QString &address);

private:
    void readAnnouncements();
    void logSentStatus();

    QUdpSocket *m_listener;
    QTimer *m_updateTMR;
    std::function<TBoardContent()> m_source;
    QList<TcsClientHost *> m_stations;
    QString m_pushStatus;
};
