// The race-control side's push against real VelloranDisplay processes on
// loopback.
#include "loopback.h"
#include "stationprocess.h"
#include "tstationpusher.h"
#include "commatext.h"
#include "helpers.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <memory>

namespace {

// A station of the test's own on port 24001 that answers the banner late
// (or never), and keeps every line it receives.
class TSlowStation : public QObject
{
public:
    // Listens on the station port of the given address. Each accepted socket, a child of m_server,
    // appends its complete lines to Lines, and the banner is written after bannerDelayMs; a
    // negative delay never sends it. The timer's context is the socket, so the banner is dropped
    // if the socket is deleted first.
    TSlowStation(const QHostAddress &address, int bannerDelayMs) : m_delay(bannerDelayMs)
    {
        QVERIFY(m_server.listen(address, TStationPusher::StationPort));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++Connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    while (s->canReadLine())
                        Lines << s->readLine();
                });
                if (m_delay >= 0)
                    QTimer::singleShot(m_delay, s, [s] { s->write("Welcome to MidWare server\r\n"); });
            }
        });
    }
    // Connections accepted so far.
    int Connections = 0;
    // Every complete line received, CR LF included, across all connections in arrival order.
    QList<QByteArray> Lines;

private:
    QTcpServer m_server;
    int m_delay;
};

} // namespace

class TstPush : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nothingSentWithoutStations();
    void stationListedConnectedThenEveryBoard();
    void repeatIgnoredUntilTokenReset();
    void twoStationsEachGetTheirOwn();
    void downStationDoesNotHoldUpOthers();
    void announcementsReadSafely();
    void tokenEqualToUpdateIdIsSkipped();
    void newcomerLeavesOtherStationsAlone();
    void newcomerGetsConnectThenTheBoard();
    void runningExchangeNotRestarted();
    void silentStationsLeaveTheList();
    void stationCapHolds();

private:
    void newBoard(const QString &status, const QString &title);
    void announce(const QHostAddress &from, const QByteArray &payload);
    // Counts log lines matching the pusher's sent-status form exactly; announcement lines do not
    // match.
    int sentLines() const { return int(m_log.filter(QRegularExpression("^Sent status \\d\\d/\\d\\d/\\d\\d : \\d\\d$")).size()); }

    QHostAddress m_pushAddress;
    std::unique_ptr<TStationPusher> m_pusher;
    // The board the pusher's board source returns, changed through newBoard.
    TBoardContent m_board;
    // Every LogLine in arrival order.
    QStringList m_log;
};

// Each test gets a new pusher listening for announcements on its own loopback address. The board
// source returns m_board by value on each call, so a change to m_board is seen at the next push;
// the first board has a fresh id, no title, the grid text "4#\r\n" and no memo.
void TstPush::init()
{
    m_pushAddress = OwnLoopbackAddress();
    m_log.clear();
    m_board = TBoardContent{NewIdText(), QString(), "4#\r\n", {}};
    m_pusher = std::make_unique<TStationPusher>();
    m_pusher->SetBoardSource([this] { return m_board; });
    connect(m_pusher.get(), &TStationPusher::LogLine, this, [this](const QString &l) { m_log << l; });
    QVERIFY(m_pusher->StartStationListener(m_pushAddress));
}

void TstPush::cleanup()
{
    m_pusher.reset();
}

// Draws a new UpdateId, so tokens from earlier boards no longer match it, and then pushes at once
// with the given status.
void TstPush::newBoard(const QString &status, const QString &title)
{
    m_board.UpdateId = NewIdText();
    m_board.BoardTitle = title;
    m_board.GridText = GridText({3, {{"Lane", "Car ID", "Driver"}, {"1", "17", "Ann Lee"}}});
    m_board.MemoLines = {};
    m_pusher->PushNow(status);
}

// Sends one UDP datagram from the given address to the pusher's announcement port; the pusher
// lists the station under that source address.
void TstPush::announce(const QHostAddress &from, const QByteArray &payload)
{
    QUdpSocket s;
    QVERIFY(s.bind(from, 0));
    QCOMPARE(s.writeDatagram(payload, m_pushAddress, TStationPusher::AnnouncementPort), qint64(payload.size()));
}

// 2.5 s covers one tick of the 2000 ms update timer, yet with no stations nothing is logged. The
// status is still recorded, and the timer keeps running.
void TstPush::nothingSentWithoutStations()
{
    m_pusher->PushNow("Ready");
    QTest::qWait(2500);
    QVERIFY(m_log.isEmpty());
    QVERIFY(m_pusher->StationList().isEmpty());
    QCOMPARE(m_pusher->PushStatus(), QString("Ready"));
    QVERIFY(m_pusher->UpdateTMR()->isActive());
    QCOMPARE(m_pusher->UpdateTMR()->interval(), 2000);
}

void TstPush::stationListedConnectedThenEveryBoard()
{
    const QHostAddress stationAddress = OwnLoopbackAddress();
    TStationProcess station;
    station.Start(stationAddress, m_pushAddress);
    QVERIFY(station.WaitStarted());

    // Heard, listed with its no-board token, and sent the board as CONNECT.
    QTRY_COMPARE_WITH_TIMEOUT(m_pusher->StationList().size(), 1, 10000);
    const TcsClientHost *host = m_pusher->StationList().first();
    QCOMPARE(host->StationAddress, stationAddress.toString());
    QCOMPARE(host->StationToken, QString("NO-BOARD"));
    // The first log line is the station's address, a dash, and four two-digit groups.
    QVERIFY(m_log.first().contains(QRegularExpression("^" + QRegularExpression::escape(stationAddress.toString()) +
                                                      " - \\d\\d:\\d\\d:\\d\\d:\\d\\d$")));
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board.UpdateId + " CONNECT"), 1, 5000);
    QCOMPARE(m_pusher->PushStatus(), QString("CONNECT"));
    // A delivered update logs two lines: sent, and the exchange ended.
    QTRY_VERIFY(sentLines() >= 2);

    // Each status reaches the station once, keyed by the new id and the status.
    for (const QString status : {"Ready", "Done", "Sweet16", "Champ"}) {
        newBoard(status, "Round - 1  Heat - 1");
        QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board.UpdateId + " " + status), 1, 5000);
    }
    // A station announcing once a second adds a log line a second; it stays
    // one entry.
    const int heard = int(m_log.filter(stationAddress.toString() + " - ").size());
    QTest::qWait(2200);
    QVERIFY(m_log.filter(stationAddress.toString() + " - ").size() >= heard + 2);
    QCOMPARE(m_pusher->StationList().size(), 1);
}

void TstPush::repeatIgnoredUntilTokenReset()
{
    const QHostAddress stationAddress = OwnLoopbackAddress();
    TStationProcess station;
    station.Start(stationAddress, m_pushAddress, 6000);
    QVERIFY(station.WaitStarted());
    QTRY_COMPARE_WITH_TIMEOUT(m_pusher->StationList().size(), 1, 10000);
    newBoard("Ready", "Round - 1  Heat - 2");
    const QString applied = m_board.UpdateId + " Ready";
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(applied), 1, 5000);
    QElapsedTimer t;
    t.start();
    const int sentBefore = sentLines();
    // Pushed again every two seconds, applied again only after the reset.
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(applied), 2, 15000);
    QVERIFY2(t.elapsed() > 2500, qPrintable(QString::number(t.elapsed())));
    // At least four more sent lines means at least two more delivered exchanges of two lines each.
    QVERIFY(sentLines() >= sentBefore + 4);
}

void TstPush::twoStationsEachGetTheirOwn()
{
    const QHostAddress a1 = OwnLoopbackAddress();
    // Keeps drawing until the second address differs from the first.
    QHostAddress a2 = OwnLoopbackAddress();
    while (a2 == a1)
        a2 = OwnLoopbackAddress();
    TStationProcess s1, s2;
    s1.Start(a1, m_pushAddress);
    s2.Start(a2, m_pushAddress);
    QVERIFY(s1.WaitStarted() && s2.WaitStarted());
    QTRY_COMPARE_WITH_TIMEOUT(m_pusher->StationList().size(), 2, 10000);
    // Waits until both CONNECT exchanges have ended, so the pointers checked next belong to the
    // new push.
    QTRY_COMPARE(m_pusher->StationList()[0]->Exchange.isNull() && m_pusher->StationList()[1]->Exchange.isNull(), true);
    for (const QString status : {"Ready", "Done"}) {
        newBoard(status, "Round - 2  Heat - 1");
        // Each exchange is its own: starting one never cancels the other.
        QVERIFY(m_pusher->StationList()[0]->Exchange);
        QVERIFY(m_pusher->StationList()[1]->Exchange);
        QVERIFY(m_pusher->StationList()[0]->Exchange != m_pusher->StationList()[1]->Exchange);
        QTRY_COMPARE_WITH_TIMEOUT(s1.AppliedCount(m_board.UpdateId + " " + status), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(s2.AppliedCount(m_board.UpdateId + " " + status), 1, 5000);
    }
}

void TstPush::downStationDoesNotHoldUpOthers()
{
    // A station heard once whose program is gone: nothing serves its port.
    const QHostAddress gone = OwnLoopbackAddress();
    // The announcement lists the station and starts its CONNECT, which is refused and logs one
    // line.
    announce(gone, "NO-BOARD");
    QTRY_COMPARE(m_pusher->StationList().size(), 1);
    QTRY_COMPARE(sentLines(), 1); // the CONNECT push: refused, one line
    // With the timer stopped, only the explicit push below can add a line; the 200 ms wait checks
    // that no second one follows.
    m_pusher->UpdateTMR()->stop();
    m_pusher->PushNow("Ready");
    QTRY_COMPARE(sentLines(), 2);
    QTest::qWait(200);
    QCOMPARE(sentLines(), 2);

    const QHostAddress live = OwnLoopbackAddress();
    TStationProcess station;
    station.Start(live, m_pushAddress);
    QVERIFY(station.WaitStarted());
    QTRY_COMPARE_WITH_TIMEOUT(m_pusher->StationList().size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board.UpdateId + " Ready"), 1, 5000);
    QTest::qWait(300);
    // The timer is stopped again once the second station is served, so the lines counted below
    // come from newBoard alone.
    m_pusher->UpdateTMR()->stop();
    const int before = sentLines();
    newBoard("Ready", "Round - 1  Heat - 3");
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board.UpdateId + " Ready"), 1, 5000);
    // Down: one line; delivered: two.
    QTRY_COMPARE(sentLines(), before + 3);
    QTest::qWait(200);
    QCOMPARE(sentLines(), before + 3);
}

void TstPush::announcementsReadSafely()
{
    m_pusher->UpdateTMR()->stop();
    const QHostAddress a = OwnLoopbackAddress();
    // Too long to be an announcement: ignored, not logged.
    announce(a, QByteArray(1024, 'x'));
    QTest::qWait(200);
    QVERIFY(m_pusher->StationList().isEmpty());
    QVERIFY(m_log.isEmpty());
    // The token is the text up to the first NUL.
    announce(a, QByteArray("TOKEN\0rest", 10));
    QTRY_COMPARE(m_pusher->StationList().size(), 1);
    QCOMPARE(m_pusher->StationList()[0]->StationToken, QString("TOKEN"));
    // The longest announcement read, and a restarted station keeps its one
    // entry and its first token.
    announce(a, QByteArray(1023, 'y'));
    announce(a, "NO-BOARD");
    // Three log lines for the same address: every announcement is logged, even one that leaves the
    // entry unchanged.
    QTRY_COMPARE(m_log.filter(a.toString() + " - ").size(), 3);
    QCOMPARE(m_pusher->StationList().size(), 1);
    QCOMPARE(m_pusher->StationList()[0]->StationToken, QString("TOKEN"));
    const QHostAddress b = OwnLoopbackAddress();
    announce(b, QByteArray(1023, 'y'));
    QTRY_COMPARE(m_pusher->StationList().size(), 2);
    // A new address takes the 1023-byte token whole.
    QCOMPARE(m_pusher->StationList()[1]->StationToken, QString(1023, 'y'));
}

void TstPush::tokenEqualToUpdateIdIsSkipped()
{
    m_pusher->UpdateTMR()->stop();
    // A token equal to the current UpdateId means no push goes to that station, not even a
    // newcomer's CONNECT.
    announce(OwnLoopbackAddress(), m_board.UpdateId.toLatin1());
    QTRY_COMPARE(m_pusher->StationList().size(), 1);
    QTest::qWait(300);
    QCOMPARE(sentLines(), 0);
    // The next rebuild draws a new id and the station is sent to again.
    newBoard("Ready", "t");
    // Nothing listens at that address, so the push is refused and logs a single line.
    QTRY_COMPARE(sentLines(), 1);
}

// A station heard for the first time gets "CONNECT" on its own: the
// stations already listed keep their status and exchanges.
void TstPush::newcomerLeavesOtherStationsAlone()
{
    const QHostAddress stationAddress = OwnLoopbackAddress();
    TStationProcess station;
    station.Start(stationAddress, m_pushAddress, 3000);
    QVERIFY(station.WaitStarted());
    QTRY_COMPARE_WITH_TIMEOUT(m_pusher->StationList().size(), 1, 10000);
    newBoard("Ready", "Round - 1  Heat - 4");
    const QString board = m_board.UpdateId + " Ready";
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(board), 1, 5000);

    // Newcomers (nothing serves them) are heard while the station's token
    // resets: it is shown the board again, not "Connected".
    const qsizetype connects = station.Applied().filter("CONNECT").size();
    // Three announcements come from addresses with no station behind them; the CONNECT count was
    // taken before, so the check below shows that none were added.
    for (int i = 0; i < 3; ++i)
        announce(OwnLoopbackAddress(), "NO-BOARD");
    QTRY_COMPARE(m_pusher->StationList().size(), 4);
    // Newcomers leave the push status as it was.
    QCOMPARE(m_pusher->PushStatus(), QString("Ready"));
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(board), 2, 10000);
    QVERIFY2(station.Applied().filter("CONNECT").size() == connects, qPrintable(station.Applied().join('\n')));
}

void TstPush::newcomerGetsConnectThenTheBoard()
{
    newBoard("Done", "Round - 2  Heat - 3");
    const QHostAddress stationAddress = OwnLoopbackAddress();
    TStationProcess station;
    station.Start(stationAddress, m_pushAddress);
    QVERIFY(station.WaitStarted());
    // The station is started only after the board exists.
    QTRY_COMPARE_WITH_TIMEOUT(station.Applied().size(), 2, 10000);
    const QStringList applied = station.Applied();
    // The first update is a CONNECT under an id other than the board's; the second is the board
    // with its own id and status.
    QVERIFY2(applied[0].endsWith(" CONNECT") && !applied[0].startsWith(m_board.UpdateId), qPrintable(applied[0]));
    QCOMPARE(applied[1], m_board.UpdateId + " Done");
}

// A push, periodic or for a newcomer, leaves an exchange that is still
// carrying the current board running.
void TstPush::runningExchangeNotRestarted()
{
    const QHostAddress slowAddress = OwnLoopbackAddress();
    // The slow station writes its banner only after 1.5 s, so each exchange to it stays open at
    // least that long.
    TSlowStation slow(slowAddress, 1500);
    announce(slowAddress, "NO-BOARD");
    QTRY_COMPARE(m_pusher->StationList().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(slow.Lines.size(), 1, 5000); // its CONNECT
    m_pusher->UpdateTMR()->stop();
    newBoard("Ready", "Round - 3  Heat - 1");
    // Holds the exchange newBoard started; QPointer turns null if it is deleted.
    const QPointer<TRequestClient> exchange = m_pusher->StationList()[0]->Exchange;
    QVERIFY(exchange);
    // Five newcomers and an explicit PushBoard both arrive while the exchange still waits for its
    // banner, and the station must keep the same exchange.
    for (int i = 0; i < 5; ++i)
        announce(OwnLoopbackAddress(), "NO-BOARD");
    m_pusher->PushBoard();
    QTRY_COMPARE(m_pusher->StationList().size(), 6);
    QCOMPARE(m_pusher->StationList()[0]->Exchange, exchange);
    QTRY_COMPARE_WITH_TIMEOUT(slow.Lines.size(), 2, 5000);
    QVERIFY(slow.Lines[1].contains(m_board.UpdateId.toLatin1()));
    // Two connections in all, one for CONNECT and one for the board, so no exchange was restarted.
    QCOMPARE(slow.Connections, 2);
}

void TstPush::silentStationsLeaveTheList()
{
    // Stations not heard for 1.5 s leave the list. The talking station announces every 300 ms for
    // 5 s, while the silent one announces only once.
    m_pusher->SetStationExpiry(1500);
    const QHostAddress silent = OwnLoopbackAddress();
    const QHostAddress talking = OwnLoopbackAddress();
    announce(silent, "NO-BOARD");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        announce(talking, "NO-BOARD");
        QTest::qWait(300);
    }
    QCOMPARE(m_pusher->StationList().size(), 1);
    QCOMPARE(m_pusher->StationList()[0]->StationAddress, talking.toString());
    // Heard again: listed again, and sent "CONNECT".
    announce(silent, "NO-BOARD");
    QTRY_COMPARE(m_pusher->StationList().size(), 2);
}

void TstPush::stationCapHolds()
{
    // base lies between 1 and 254.
    const int base = QRandomGenerator::system()->bounded(1, 255);
    const int senders = TStationPusher::MaxStations + 40;
    for (int i = 0; i < senders; ++i) {
        // The addresses are 127.base.x.y, with y from 1 to 200 and x = i / 200, so all of them are
        // distinct.
        announce(QHostAddress(QString("127.%1.%2.%3").arg(base).arg(i / 200).arg(i % 200 + 1)), "NO-BOARD");
        // A 10 ms pause every 50 datagrams lets the event loop read those already sent.
        if (i % 50 == 0)
            QTest::qWait(10);
    }
    // Every announcement is logged, even those the full list turns away.
    QTRY_COMPARE(int(m_log.filter(" - ").size()), senders);
    QCOMPARE(m_pusher->StationList().size(), TStationPusher::MaxStations);
    // Exchanges in flight never exceed the station cap.
    QVERIFY(m_pusher->ExchangesInFlight() <= TStationPusher::MaxStations);
    const QStringList refused = m_log.filter("Station list full");
    // The full list is logged once only, not once per sender turned away, and the line names an
    // address from this run.
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused[0].contains(QString("127.%1.").arg(base)), qPrintable(refused[0]));
}

QTEST_GUILESS_MAIN(TstPush)
#include "tst_push.moc"
