// The discovery path used at the track: a station announcing to 255.255.255.255 with
// the default addresses, heard by a pusher listening on all addresses. Run
// only inside a private network namespace with nothing but loopback
// (in_netns.sh); anywhere else it refuses to send.
#include "helpers.h"
#include "stationprocess.h"
#include "tstationpusher.h"

#include <QNetworkInterface>
#include <QTest>

class TstPushBroadcast : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stationHeardThroughBroadcast();
};

void TstPushBroadcast::initTestCase()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        if (!(i.flags() & QNetworkInterface::IsLoopBack))
            QSKIP("not inside a private network namespace: a broadcast would reach a real network");
}

void TstPushBroadcast::stationHeardThroughBroadcast()
{
    TStationPusher pusher;
    const TBoardContent board{NewIdText(), "Round - 1  Heat - 1", "1#x\r\n", {}};
    pusher.SetBoardSource([&] { return board; });
    QVERIFY(pusher.StartStationListener());

    TStationProcess station;
    station.Start(QHostAddress(), QHostAddress());
    QVERIFY(station.WaitStarted());
    QTRY_COMPARE_WITH_TIMEOUT(pusher.StationList().size(), 1, 10000);
    QCOMPARE(pusher.StationList()[0]->StationAddress, QString("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(board.UpdateId + " CONNECT"), 1, 5000);
}

QTEST_GUILESS_MAIN(TstPushBroadcast)
#include "tst_push_broadcast.moc"
