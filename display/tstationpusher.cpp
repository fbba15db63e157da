#include "tstationpusher.h"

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

void TStationPusher::readAnnouncements()
{
    while (m_listener->hasPendingDatagrams()) {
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

        bool known = false;
        for (const TcsClientHost *host : std::as_const(m_stations))
            known = known || host->StationAddress == address;
        if (known)
            continue;
        auto *host = new TcsClientHost;
        host->StationAddress = address;
        host->StationToken = FromWire(payload);
        m_stations += host;
        emit StationAdded(address);
        PushNow("CONNECT");
    }
}

void TStationPusher::PushNow(const QString &status)
{
    m_pushStatus = status.isEmpty() ? QStringLiteral("CONNECT") : status;
    PushBoard();
}

void TStationPusher::PushBoard()
{
    m_updateTMR->stop();
    if (!m_stations.isEmpty()) {
        const TBoardContent board = m_source ? m_source() : TBoardContent{};
        TRaceRequest request;
        request.UpdateId = ToWire(board.UpdateId);
        request.BoardTitle = ToWire(board.BoardTitle);
        request.GridText = ToWire(board.GridText);
        request.MemoText = MemoText::Write(board.MemoLines);
        request.Status = ToWire(m_pushStatus);
        const QByteArray line = request.Line();

        for (TcsClientHost *host : std::as_const(m_stations)) {
            if (host->StationToken == board.UpdateId)
                continue;
            if (host->Exchange)
                host->Exchange->Abandon();
            auto *exchange = new TRequestClient(this);
            host->Exchange = exchange;
            connect(exchange, &TRequestClient::Sent, this, &TStationPusher::logSentStatus);
            connect(exchange, &TRequestClient::Ended, this, [this, exchange] {
                logSentStatus();
                exchange->deleteLater();
            });
            exchange->Start(QHostAddress(host->StationAddress), StationPort, line);
        }
    }
    m_updateTMR->start();
}

void TStationPusher::logSentStatus()
{
    emit LogLine("Sent status " + QDateTime::currentDateTime().toString("MM/dd/yy : mm"));
}
