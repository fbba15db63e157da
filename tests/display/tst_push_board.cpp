// Two real programs: the race-control board (TDisplayMain on a real race
// database, in this process) and VelloranDisplay processes announcing to
// 127.0.0.1. Registered to run inside a private network namespace with only
// loopback (in_netns.sh), where the board listens on all addresses as it
// does at the track; run anywhere else it keeps to loopback addresses of its
// own.
#include "../control/tst_heats_race.h"
#include "environment.h"
#include "loopback.h"
#include "messages.h"
#include "stationprocess.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tstationpusher.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUdpSocket>
#include <memory>

namespace {

bool privateNamespace()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        if (!(i.flags() & QNetworkInterface::IsLoopBack))
            return false;
    return true;
}

} // namespace

class TstPushBoard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stationListedThenEveryRebuiltBoard();
    void repeatIgnoredUntilTokenReset();
    void twoStationsEachGetTheirOwn();
    void downStationLogsOneLinePerPush();

private:
    QHostAddress stationAddress(int n) const;
    void startStation(TStationProcess &s, int n, int tokenResetMs = 0);
    void show(int round, int heat, const QString &status);
    int sentLines() const { return int(m_board->Memo2->toPlainText().count("Sent status ")); }

    bool m_private = false;
    QHostAddress m_announceTo;
    QList<QHostAddress> m_own;
    std::unique_ptr<TTestRaceDb> m_db;
    std::unique_ptr<TScriptedPrompter> m_prompter;
    std::unique_ptr<TDisplayMain> m_board;
};

void TstPushBoard::initTestCase()
{
    m_private = privateNamespace();
    qInfo("%s", m_private ? "private network namespace: board listening on 0.0.0.0, stations announcing to 127.0.0.1"
                          : "shared network: own loopback addresses");
}

QHostAddress TstPushBoard::stationAddress(int n) const
{
    return m_private ? QHostAddress(QStringLiteral("127.0.0.%1").arg(n + 1)) : m_own.value(n);
}

void TstPushBoard::init()
{
    m_own.clear();
    for (int i = 0; i < 4; ++i)
        m_own << OwnLoopbackAddress();
    m_announceTo = m_private ? QHostAddress(QHostAddress::LocalHost) : OwnLoopbackAddress();
    TDisplayMain::ListenAddress = m_private ? QHostAddress(QHostAddress::AnyIPv4) : m_announceTo;

    m_db = std::make_unique<TTestRaceDb>();
    QVERIFY2(m_db->IsValid(), qPrintable(m_db->Error()));
    QFile::remove(Env::UserIniFileName);
    TestRace::Build(*m_db, 24);
    TestRace::MarkStage(*m_db, "SWEET16", 16);
    TestRace::MarkStage(*m_db, "ELITE8", 8);
    TestRace::MarkStage(*m_db, "FINAL4", 4);
    m_prompter = std::make_unique<TScriptedPrompter>();
    SetPrompter(m_prompter.get());
    DisplayMain = nullptr;
    m_board = std::make_unique<TDisplayMain>();
}

void TstPushBoard::cleanup()
{
    m_board.reset();
    SetPrompter(nullptr);
    m_prompter.reset();
    m_db.reset();
}

void TstPushBoard::startStation(TStationProcess &s, int n, int tokenResetMs)
{
    s.Start(stationAddress(n), m_announceTo, tokenResetMs);
    QVERIFY(s.WaitStarted());
}

void TstPushBoard::show(int round, int heat, const QString &status)
{
    DMO->SetRaceStatus(round, heat, status);
    m_board->RefreshBoardFromStatus();
}

void TstPushBoard::stationListedThenEveryRebuiltBoard()
{
    // Before any station: nothing on the Connection page, nothing sent.
    show(0, 0, "Ready");
    QVERIFY(m_board->Memo2->toPlainText().isEmpty());

    TStationProcess station;
    startStation(station, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_board->Pusher->StationList().size(), 1, 10000);
    QCOMPARE(m_board->Pusher->StationList()[0]->StationAddress, stationAddress(0).toString());
    // "Connected" under an id of its own, then the board being shown.
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board->UpdateId + " Ready"), 1, 5000);
    QVERIFY(station.Applied().first().endsWith(" CONNECT"));
    QVERIFY(m_board->Memo2->toPlainText().startsWith(stationAddress(0).toString() + " - "));
    QTRY_VERIFY(sentLines() >= 2);

    struct Step
    {
        int round, heat;
        const char *status;
    };
    const Step steps[] = {{2, 0, "Ready"}, {2, 0, "Done"},  {4, 1, "Ready"}, {7, 0, "Sweet16"},
                          {7, 0, "Elite8"}, {7, 0, "Final4"}, {6, 0, "Champ"}};
    for (const Step &s : steps) {
        const QString before = m_board->UpdateId;
        show(s.round, s.heat, s.status);
        QVERIFY(m_board->UpdateId != before);
        QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board->UpdateId + " " + s.status), 1, 5000);
    }
    // "Refresh" draws a new id: the station redraws.
    m_board->Refresh1Click();
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board->UpdateId + " Champ"), 1, 5000);
}

void TstPushBoard::repeatIgnoredUntilTokenReset()
{
    TStationProcess station;
    startStation(station, 0, 6000);
    QTRY_COMPARE_WITH_TIMEOUT(m_board->Pusher->StationList().size(), 1, 10000);
    show(1, 2, "Ready");
    const QString applied = m_board->UpdateId + " Ready";
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(applied), 1, 5000);
    // Marking the same heat ready again rebuilds nothing.
    show(1, 2, "Ready");
    QCOMPARE(station.AppliedCount(applied), 1);
    QElapsedTimer t;
    t.start();
    const int sentBefore = sentLines();
    // Pushed every two seconds, ignored, applied again after the token reset.
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(applied), 2, 15000);
    QVERIFY2(t.elapsed() > 2500, qPrintable(QString::number(t.elapsed())));
    QVERIFY(sentLines() >= sentBefore + 4);
}

void TstPushBoard::twoStationsEachGetTheirOwn()
{
    TStationProcess s1, s2;
    startStation(s1, 0);
    startStation(s2, 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_board->Pusher->StationList().size(), 2, 10000);
    for (const char *status : {"Ready", "Done"}) {
        show(3, 4, status);
        QTRY_COMPARE_WITH_TIMEOUT(s1.AppliedCount(m_board->UpdateId + " " + status), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(s2.AppliedCount(m_board->UpdateId + " " + status), 1, 5000);
    }
}

void TstPushBoard::downStationLogsOneLinePerPush()
{
    // A station heard once whose program has gone: nothing serves its port.
    {
        QUdpSocket gone;
        QVERIFY(gone.bind(stationAddress(2), 0));
        const QHostAddress to = m_private ? QHostAddress(QHostAddress::LocalHost) : m_announceTo;
        gone.writeDatagram("NO-BOARD", to, TStationPusher::AnnouncementPort);
    }
    QTRY_COMPARE(m_board->Pusher->StationList().size(), 1);
    TStationProcess station;
    startStation(station, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_board->Pusher->StationList().size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board->UpdateId + " CONNECT"), 1, 5000);

    // Time the pushes ourselves: one rebuild, then let the exchanges finish.
    QTest::qWait(300);
    m_board->Pusher->UpdateTMR()->stop();
    const int before = sentLines();
    show(0, 3, "Ready");
    m_board->Pusher->UpdateTMR()->stop();
    QTRY_COMPARE_WITH_TIMEOUT(station.AppliedCount(m_board->UpdateId + " Ready"), 1, 5000);
    // One line for the station that is down, two for the one that took it.
    QTRY_COMPARE(sentLines(), before + 3);
    QTest::qWait(300);
    QCOMPARE(sentLines(), before + 3);
}

QTEST_MAIN(TstPushBoard)
#include "tst_push_board.moc"
