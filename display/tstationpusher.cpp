#include "tstationpusher.h"

#include "helpers.h"
#include "racerequest.h"
#include "trequestclient.h"
#include "wiretext.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace {
// The announcement reading area holds 1024 bytes and must keep room for the
// text's terminator, so a longer datagram is no announcement: it is dropped.
constexpr qint64 MaxAnnouncementBytes = 1023;
} // namespace

TStationPusher::TStationPusher(QObject *parent)
    : QObject(parent), m_listener(new QUdpSocket(this)), m_updateTMR(new QTimer(this))
{
    m_clock.start();
    m_updateTMR->setObjectName("UpdateTMR");
    m_updateTMR->setInterval(PushIntervalMs);
    connect(m_updateTMR, &QTimer::timeout, this, &TStationPusher::PushBoard);
    connect(m_listener, &QUdpSocket::readyRead, this, &TStationPusher::readAnnouncements);
    m_updateTMR->start();
}

TStationPusher::~TStationPusher()
{
    for (TcsClientHost *host : m_stations)
        if (host->Exchange)
            host->Exchange->disconnect(this);
    qDeleteAll(m_stations);
}

void TStationPusher::SetBoardSource(std::function<TBoardContent()> source)
{
    m_source = std::move(source);
}

bool TStationPusher::StartStationListener(const QHostAddress &address, quint16 port)
{
    if (m_listener->state() == QAbstractSocket::BoundState)
        return true;
    // Shared, so that several programs on one machine can all hear stations.
    return m_listener->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
}

int TStationPusher::ExchangesInFlight() const
{
    int n = 0;
    for (const TcsClientHost *host : m_stations)
        n += host->Exchange && !host->Exchange->IsEnded();
    return n;
}

void TStationPusher::readAnnouncements()
{
    // A flood is read in slices, so timers and exchanges get their turn; the
    // socket reports the rest again.
    for (int n = 0; n < 256 && m_listener->hasPendingDatagrams(); ++n) {
        if (m_listener->pendingDatagramSize() > MaxAnnouncementBytes) {
            m_listener->receiveDatagram(0);
            continue;
        }
        const QNetworkDatagram datagram = m_listener->receiveDatagram(MaxAnnouncementBytes + 1);
        if (!datagram.isValid())
            continue;
        bool isV4 = false;
        const quint32 v4 = datagram.senderAddress().toIPv4Address(&isV4);
        if (!isV4)
            continue;
        const QString address = QHostAddress(v4).toString();
        emit LogLine(address + QDateTime::currentDateTime().toString(" - hh:mm:ss:mm"));

        QByteArray payload = datagram.data();
        const qsizetype nul = payload.indexOf('\0');
        if (nul >= 0)
            payload.truncate(nul);
        heard(address, payload);
    }
}

void TStationPusher::heard(const QString &address, const QByteArray &payload)
{
    const qint64 now = m_clock.elapsed();
    for (TcsClientHost *host : std::as_const(m_stations))
        if (host->StationAddress == address) {
            host->LastHeardMs = now;
            return;
        }
    if (m_stations.size() >= MaxStations)
        expireStations();
    if (m_stations.size() >= MaxStations) {
        ++m_refusedSinceLog;
        if (now - m_lastRefusalLogMs >= RefusalLogIntervalMs) {
            emit LogLine(QString("Station list full (%1 stations): %2 not listed, %3 announcement(s) refused")
                             .arg(MaxStations)
                             .arg(address)
                             .arg(m_refusedSinceLog));
            m_lastRefusalLogMs = now;
            m_refusedSinceLog = 0;
        }
        return;
    }
    auto *host = new TcsClientHost;
    host->StationAddress = address;
    host->StationToken = FromWire(payload);
    host->LastHeardMs = now;
    m_stations += host;
    emit StationAdded(address);
    // Before any rebuild there is no status of a board to send.
    if (m_pushStatus.isEmpty())
        m_pushStatus = QStringLiteral("CONNECT");
    // The newcomer alone, under an id of its own: the next push, with the
    // board's id, then shows it the current board. A station already
    // showing this board (heard again after it left the list) keeps it.
    if (!m_source || host->StationToken != m_source().UpdateId)
        sendTo(host, requestLine(NewIdText(), QStringLiteral("CONNECT")));
}

void TStationPusher::expireStations()
{
    const qint64 now = m_clock.elapsed();
    for (qsizetype i = m_stations.size() - 1; i >= 0; --i) {
        TcsClientHost *host = m_stations[i];
        if (now - host->LastHeardMs <= m_expiryMs)
            continue;
        m_stations.removeAt(i);
        if (host->Exchange)
            host->Exchange->Abandon();
        delete host;
    }
}

QByteArray TStationPusher::requestLine(const QString &updateId, const QString &status) const
{
    const TBoardContent board = m_source ? m_source() : TBoardContent{};
    TRaceRequest request;
    request.UpdateId = ToWire(updateId);
    request.BoardTitle = ToWire(board.BoardTitle);
    request.GridText = ToWire(board.GridText);
    request.MemoText = MemoText::Write(board.MemoLines);
    request.Status = ToWire(status);
    return request.Line();
}

void TStationPusher::PushNow(const QString &status)
{
    m_pushStatus = status.isEmpty() ? QStringLiteral("CONNECT") : status;
    PushBoard();
}

void TStationPusher::PushBoard()
{
    m_updateTMR->stop();
    expireStations();
    if (!m_stations.isEmpty()) {
        const QString updateId = m_source ? m_source().UpdateId : QString();
        const QByteArray line = requestLine(updateId, m_pushStatus);
        for (TcsClientHost *host : std::as_const(m_stations))
            if (host->StationToken != updateId)
                sendTo(host, line);
    }
    m_updateTMR->start();
}

void TStationPusher::sendTo(TcsClientHost *host, const QByteArray &line)
{
    if (host->Exchange && !host->Exchange->IsEnded()) {
        // Still carrying this very board: let it finish (or time out)
        // rather than start it over.
        if (host->Exchange->RequestLine() == line)
            return;
        host->Exchange->Abandon();
    }
    auto *exchange = new TRequestClient(this);
    host->Exchange = exchange;
    connect(exchange, &TRequestClient::Sent, this, &TStationPusher::logSentStatus);
    connect(exchange, &TRequestClient::Ended, this, [this, exchange] {
        logSentStatus();
        exchange->deleteLater();
    });
    exchange->Start(QHostAddress(host->StationAddress), StationPort, line);
}

void TStationPusher::logSentStatus()
{
    emit LogLine("Sent status " + QDateTime::currentDateTime().toString("MM/dd/yy : mm"));
}
