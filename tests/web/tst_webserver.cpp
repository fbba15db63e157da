/*
 * Drives the web server over loopback sockets. A fixture builds a 12-racer test race, a board
 * window and a server wired to the window's BoardRebuilt signal. Tests move the race along with
 * Show and Accept, then read it back through the HTML pages, the JSON API and the live WebSocket
 * topics. Other tests start a bare server to check routing, refused paths and methods, and its
 * limits on connections, request size, idle time and slow readers. Every server listens on port 0,
 * so the system picks a free port, which Port() reads back.
 */
#include "../control/tst_heats_race.h"
#include "../display/loopback.h"
#include "messages.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"
#include "twebserver.h"
#include "webclient.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QtTest>
#include <memory>

namespace {
// A 12-racer race, the board window on it and the web server fed by it,
// as the program wires them.
struct TWebRaceFixture
{
    // Resets the global DisplayMain and sets ListenAddress before the board window is made, and
    // builds the race into db before that too. BoardRebuilt is connected before the server starts,
    // so every rebuild reaches BoardChanged. Start's result is kept in started for each test to
    // check rather than failing here.
    explicit TWebRaceFixture(const TWebServer::TLimits &limits = {})
    {
        DisplayMain = nullptr;
        TDisplayMain::ListenAddress = OwnLoopbackAddress();
        TestRace::Build(db, 12);
        board = std::make_unique<TDisplayMain>();
        server.SetLimits(limits);
        QObject::connect(board.get(), &TDisplayMain::BoardRebuilt, &server, &TWebServer::BoardChanged);
        // LocalHost with port 0 lets the system choose a free port, so tests can run side by side.
        started = server.Start(QHostAddress::LocalHost, 0);
    }
    // Round and heat are zero-based here: Show(1, 2, ...) appears as "Round - 2  Heat - 3" on the
    // board.
    void Show(int round, int heat, const QString &status)
    {
        DMO->SetRaceStatus(round, heat, status);
        board->RefreshBoardFromStatus();
    }
    // Places a qualifying heat by lane (lane 1 first), as Accept stores it.
    void Accept(int round, int heat)
    {
        // Lane index 0..3 gets place lane + 1, so the lane-1 car wins. In round 1 heat 2 that is
        // car 110, which then leads the standings with a total of 1.
        for (int lane = 0; lane < 4; ++lane)
            TestRace::SetFinish(db, 12, round, heat, lane, lane + 1);
        Show(round, heat, "Done");
    }
    quint16 Port() const { return server.Port(); }

    TTestRaceDb db;
    TScriptedPrompter prompter;
    // Declared after prompter, so the scope is built after it and destroyed before it.
    TPrompterScope scope{&prompter};
    std::unique_ptr<TDisplayMain> board;
    TWebServer server;
    bool started = false;
};

// Reads one row of the board JSON's rows array as strings; row 0 is the header row.
QStringList cells(const QJsonObject &board, int row)
{
    QStringList out;
    for (const QJsonValue &v : board.value("rows").toArray()[row].toArray())
        out << v.toString();
    return out;
}
} // namespace

class TstWebServer : public QObject
{
    Q_OBJECT
private slots:
    void pages_data();
    void pages();
    void apiFollowsTheRace();
    void liveBoardAndStandings();
    void racerPageStaysOnItsRacer();
    void portTakenIsRefusedClearly();
    void tooManyConnectionsRefused();
    void oversizeRequestRefused();
    void slowReaderIsDropped();
    void withoutDatabaseTheApiSaysSo();
};

// Each row holds a raw request, the status it must get, a Content-Type prefix and a piece the body
// must contain. An empty prefix or piece matches anything, because startsWith and contains are
// true for an empty QByteArray.
void TstWebServer::pages_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("contains");

    const QByteArray get = "GET %1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Copies the template before replacing, since replace changes the array it is called on.
    auto g = [&](const char *path) { return QByteArray(get).replace("%1", path); };
    QTest::newRow("index") << g("/") << 200 << QByteArray("text/html") << QByteArray("Find a racer");
    QTest::newRow("board") << g("/board") << 200 << QByteArray("text/html")
                           << QByteArray("data-page=\"board\"");
    QTest::newRow("now") << g("/now") << 200 << QByteArray("text/html") << QByteArray("data-page=\"now\"");
    QTest::newRow("standings") << g("/standings") << 200 << QByteArray("text/html")
                               << QByteArray("standings");
    QTest::newRow("racer") << g("/racer/105") << 200 << QByteArray("text/html")
                           << QByteArray("data-page=\"racer\"");
    QTest::newRow("script") << g("/static/web.js") << 200 << QByteArray("text/javascript")
                            << QByteArray("textContent");
    QTest::newRow("style") << g("/static/web.css") << 200 << QByteArray("text/css") << QByteArray("--accent");
    QTest::newRow("api") << g("/api/board") << 200 << QByteArray("application/json")
                         << QByteArray("\"layout\"");
    QTest::newRow("racer without car") << g("/racer/") << 404 << QByteArray() << QByteArray();
    QTest::newRow("unknown page") << g("/admin") << 404 << QByteArray() << QByteArray();
    QTest::newRow("unknown api") << g("/api/drivers") << 404 << QByteArray("application/json")
                                 << QByteArray("error");
    // No path reaches the file system, however it is spelt.
    QTest::newRow("dot dot") << g("/static/../CMakeLists.txt") << 404 << QByteArray() << QByteArray();
    // %2e is the percent-encoded dot, so the path must not climb out after decoding either.
    QTest::newRow("encoded dot dot") << g("/static/%2e%2e/%2e%2e/etc/passwd") << 404 << QByteArray()
                                     << QByteArray();
    // Qt resource paths start with ":/", and spelling one in the URL must not reach embedded
    // files.
    QTest::newRow("resource path") << g("/:/web/web.js") << 404 << QByteArray() << QByteArray();
    QTest::newRow("absolute file") << g("/etc/passwd") << 404 << QByteArray() << QByteArray();
    // The 2-byte body matches Content-Length, so this is a complete request that is refused only
    // for its method.
    QTest::newRow("post") << QByteArray("POST /api/board HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                                        "Connection: close\r\n\r\n{}")
                          << 405 << QByteArray() << QByteArray();
}

// Uses a bare server with no race, so only routing, status and headers are checked. On failure the
// reply head or the first 300 body bytes are printed.
void TstWebServer::pages()
{
    QFETCH(QByteArray, request);
    TWebServer server;
    QVERIFY(server.Start(QHostAddress::LocalHost, 0));
    const THttpReply reply = RawHttp(server.Port(), request);
    QFETCH(int, status);
    QCOMPARE(reply.Status, status);
    QFETCH(QByteArray, type);
    QVERIFY2(reply.Header("content-type").startsWith(type), reply.Head.constData());
    QFETCH(QByteArray, contains);
    QVERIFY2(reply.Body.contains(contains), reply.Body.left(300).constData());
    // Every HTML page must carry a Content-Security-Policy that allows scripts only from the
    // server itself.
    if (status == 200 && type == "text/html")
        QVERIFY(reply.Header("content-security-policy").contains("script-src 'self'"));
}

void TstWebServer::apiFollowsTheRace()
{
    TWebRaceFixture race;
    QVERIFY(race.started);
    race.Show(1, 2, "Ready");
    // Round 2 heat 3: racers 9, 10, 11 and 0 (car numbers 110, 111, 112, 101).
    QJsonObject board = Get(race.Port(), "/api/board").Json();
    QCOMPARE(board.value("status").toString(), "Ready");
    QCOMPARE(board.value("title").toString(), "Round - 2  Heat - 3");
    QCOMPARE(cells(board, 0), (QStringList{"Lane", "Car ID", "Driver"}));
    // Car numbers are racer index + 101, so racer 9 in lane 1 shows as car 110.
    QCOMPARE(cells(board, 1), (QStringList{"1", "110", TestRace::FullName(9)}));

    QJsonObject now = Get(race.Port(), "/api/now").Json();
    QCOMPARE(now.value("onTrack").toObject().value("title").toString(), "Round 2 \u00B7 Heat 3");
    // 12 racers in 4 lanes make 3 heats a round, so after Round 2 Heat 3 the next heat on deck is
    // Round 3 Heat 1.
    QCOMPARE(now.value("onDeck").toArray()[0].toObject().value("title").toString(), "Round 3 \u00B7 Heat 1");

    race.Accept(1, 2);
    board = Get(race.Port(), "/api/board").Json();
    QCOMPARE(board.value("status").toString(), "Done");
    // Once the heat is Done, the row layout changes: place comes first and the driver comes before
    // the car.
    QCOMPARE(cells(board, 1), (QStringList{"1st", TestRace::FullName(9), "110", "1"}));

    const QJsonArray standings = Get(race.Port(), "/api/standings").Json().value("racers").toArray();
    // All 12 racers are listed. Car 110 leads with a total of 1 after winning the only accepted
    // heat.
    QCOMPARE(standings.size(), 12);
    QCOMPARE(standings[0].toObject().value("carId").toString(), "110");
    QCOMPARE(standings[0].toObject().value("total").toInt(), 1);

    const QJsonObject racer = Get(race.Port(), "/api/racer/111").Json();
    QCOMPARE(racer.value("name").toString(), TestRace::FullName(10));
    // Four qualifying heats and the Sweet 16 heat the fixture schedules.
    QCOMPARE(racer.value("heats").toArray().size(), 5);
    // Racer 10 ran lane 2 and placed 2nd, giving a total of 2, just as car 110's 1st gave it 1.
    QCOMPARE(racer.value("total").toInt(), 2);
    const THttpReply missing = Get(race.Port(), "/api/racer/999");
    QCOMPARE(missing.Status, 404);
    // A missing car answers 404 with a JSON error that names the car asked for.
    QVERIFY(missing.Json().value("error").toString().contains("999"));

    // The surname is percent-encoded so any space or accented letter survives the query string.
    // Racer 3's surname must find only car 104.
    const QJsonArray found =
        Get(race.Port(), "/api/search?q=" + QUrl::toPercentEncoding(TestRace::LastNames()[3]))
            .Json()
            .value("racers")
            .toArray();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].toObject().value("carId").toString(), "104");

    // A racer marked absent is named so on every page, as on the board.
    // (The Heats page rebuilds the board after a mark, which the pages follow.)
    DMO->SetAbsent(10, true);
    race.Show(1, 2, "Done");
    const QString absent = TestRace::FullName(10) + " (absent)";
    // QTRY_COMPARE retries while turning the event loop, giving the server time to take the
    // rebuilt board.
    QTRY_COMPARE(Get(race.Port(), "/api/racer/111").Json().value("name").toString(), absent);
    // Scans all racers rather than one index, since only car 111 appearing with the absent name
    // matters.
    bool listed = false;
    for (const QJsonValue &r : Get(race.Port(), "/api/standings").Json().value("racers").toArray())
        listed = listed || (r.toObject().value("carId").toString() == "111" &&
                            r.toObject().value("name").toString() == absent);
    QVERIFY(listed);
    // Clears the mark and rebuilds, then checks that the plain name comes back.
    DMO->SetAbsent(10, false);
    race.Show(1, 2, "Done");
    QTRY_COMPARE(Get(race.Port(), "/api/racer/111").Json().value("name").toString(), TestRace::FullName(10));
}

void TstWebServer::liveBoardAndStandings()
{
    // Live sockets outlast the time an idle connection gets.
    TWebServer::TLimits limits;
    // With a 300 ms idle timeout, the plain socket below is closed quickly, while the live sockets
    // must still stand after 600 ms.
    limits.IdleTimeoutMs = 300;
    TWebRaceFixture race(limits);
    QVERIFY(race.started);
    race.Show(0, 0, "Ready");
    TLiveClient board(race.Port(), "board");
    TLiveClient standings(race.Port(), "standings");
    // The current data at once on connecting.
    QVERIFY(board.WaitFor(1));
    QCOMPARE(board.Last().value("status").toString(), "Ready");
    QVERIFY(standings.WaitFor(1));
    // Before any heat is accepted, the leader's total is JSON null, not 0.
    QVERIFY(standings.Last().value("racers").toArray()[0].toObject().value("total").isNull());
    QCOMPARE(race.server.LiveClientCount(), 2);

    // Accepting round 1 heat 1 pushes one new message to each topic, the second each has had.
    race.Accept(0, 0);
    QVERIFY(board.WaitFor(2));
    QCOMPARE(board.Last().value("status").toString(), "Done");
    QVERIFY(standings.WaitFor(2));
    QCOMPARE(standings.Last().value("racers").toArray()[0].toObject().value("total").toInt(), 1);

    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, race.Port());
    // ConnectionCount counts every open socket, live or not, so the idle one makes 3.
    QTRY_COMPARE(race.server.ConnectionCount(), 3);
    // The idle socket never sends a request, so the server closes it after IdleTimeoutMs.
    QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(race.server.ConnectionCount(), 2);
    // Waits a full 600 ms, twice the idle timeout, with no early stop; the live clients must
    // survive it.
    TurnEventLoop([] { return false; }, 600);
    QCOMPARE(race.server.LiveClientCount(), 2);

    // Round 1 Heat 2 goes on the board, which changes the board but not the standings.
    race.Show(0, 1, "Ready");
    QVERIFY(board.WaitFor(3));
    QCOMPARE(board.Last().value("title").toString(), "Round - 1  Heat - 2");
    // Standings did not change: nothing more is sent for them.
    TurnEventLoop([] { return false; }, 300);
    // Standings still hold 2 messages. TLiveClient keeps no pings, so keep-alives do not count.
    QCOMPARE(standings.Messages.size(), 2);

    // close runs the WebSocket closing handshake while abort drops the line at once; the server
    // must notice both ways of leaving.
    board.Socket.close();
    standings.Socket.abort();
    QTRY_COMPARE(race.server.LiveClientCount(), 0);
    QTRY_COMPARE(race.server.ConnectionCount(), 0);
}

void TstWebServer::racerPageStaysOnItsRacer()
{
    TWebRaceFixture race;
    QVERIFY(race.started);
    TLiveClient mine(race.Port(), "racer/103");
    // %3C and %3E are percent-encoded angle brackets, so the topic asks for car "<b>", which must
    // come back as plain text in the JSON.
    TLiveClient unknown(race.Port(), "racer/%3Cb%3E");
    QVERIFY(mine.WaitFor(1));
    QCOMPARE(mine.Last().value("carId").toString(), "103");
    // Before any result, next points at the racer's first heat in round 1.
    QVERIFY(mine.Last().value("next").toObject().value("title").toString().startsWith("Round 1"));
    QVERIFY(unknown.WaitFor(1));
    // An unknown racer still gets a message: its outer status is 404 and its data echoes the car
    // asked for.
    QCOMPARE(unknown.Messages.last().value("status").toInt(), 404);
    QCOMPARE(unknown.Last().value("carId").toString(), "<b>");

    // Racer 2 (car 103) runs lane 3 of round 1 heat 1.
    race.Accept(0, 0);
    QVERIFY(mine.WaitFor(2));
    // Racer 2 sat in lane 3, and Accept gives lane 3 third place, so heats[0] holds 3.
    QCOMPARE(mine.Last().value("heats").toArray()[0].toObject().value("place").toInt(), 3);
}

void TstWebServer::portTakenIsRefusedClearly()
{
    // A plain QTcpServer holds a port so the web server's Start on it must fail.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    TWebServer server;
    QVERIFY(!server.Start(QHostAddress::LocalHost, holder.serverPort()));
    QVERIFY(!server.IsListening());
    QVERIFY2(server.ErrorString().contains(QString::number(holder.serverPort())),
             qPrintable(server.ErrorString()));
    holder.close();
    // The same server object must start once the port is freed, so a failed Start leaves it
    // usable.
    QVERIFY(server.Start(QHostAddress::LocalHost, holder.serverPort()));
    QCOMPARE(Get(server.Port(), "/").Status, 200);
}

void TstWebServer::tooManyConnectionsRefused()
{
    TWebServer server;
    TWebServer::TLimits limits;
    // Three raw sockets that never send fill all three slots.
    limits.MaxConnections = 3;
    server.SetLimits(limits);
    QVERIFY(server.Start(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server.Port());
    }
    QTRY_COMPARE(server.ConnectionCount(), 3);
    const THttpReply refused = Get(server.Port(), "/");
    // A fourth client gets a 503 with a message rather than a silent close.
    QCOMPARE(refused.Status, 503);
    QVERIFY(refused.Body.contains("Too many connections"));
    // Freeing one slot must let the next request through.
    idle.front()->abort();
    QTRY_COMPARE(server.ConnectionCount(), 2);
    QCOMPARE(Get(server.Port(), "/").Status, 200);
}

void TstWebServer::oversizeRequestRefused()
{
    TWebServer server;
    QVERIFY(server.Start(QHostAddress::LocalHost, 0));
    // A head that grows without end, sent in pieces.
    QTcpSocket s;
    QByteArray answer;
    connect(&s, &QTcpSocket::readyRead, this, [&] { answer += s.readAll(); });
    s.connectToHost(QHostAddress::LocalHost, server.Port());
    QTRY_COMPARE(s.state(), QAbstractSocket::ConnectedState);
    s.write("GET / HTTP/1.1\r\nHost: x\r\n");
    // Sends up to 200 header lines of about 1 KB each, stopping early once the server answers or
    // closes. Each short pause lets the server read the head in pieces.
    for (int i = 0; i < 200 && s.state() == QAbstractSocket::ConnectedState && answer.isEmpty(); ++i) {
        s.write("X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'a') + "\r\n");
        TurnEventLoop([] { return false; }, 5);
    }
    // Waits up to 5 s for the server to close the connection.
    TurnEventLoop([&] { return s.state() != QAbstractSocket::ConnectedState; });
    // The refusal must be an explicit 413, not only a dropped connection.
    QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(200).constData());
    // The server keeps serving other clients afterwards.
    QCOMPARE(Get(server.Port(), "/").Status, 200);
}

void TstWebServer::slowReaderIsDropped()
{
    TWebServer server;
    TWebServer::TLimits limits;
    // Limits unsent data per client to 262,144 bytes.
    limits.MaxBacklogBytes = 256 * 1024;
    server.SetLimits(limits);
    QVERIFY(server.Start(QHostAddress::LocalHost, 0));
    // A WebSocket client that completes the handshake and then never reads.
    QTcpSocket s;
    // Once the 4096-byte read buffer is full, Qt stops reading the socket, so unread frames pile
    // up on the server side.
    s.setReadBufferSize(4096);
    QByteArray head;
    connect(&s, &QTcpSocket::readyRead, this, [&] {
        // Reads only until the handshake reply's blank line and leaves every later frame unread.
        if (!head.contains("\r\n\r\n"))
            head += s.read(4096);
    });
    s.connectToHost(QHostAddress::LocalHost, server.Port());
    QTRY_COMPARE(s.state(), QAbstractSocket::ConnectedState);
    s.write("GET /ws/board HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QTRY_COMPARE(server.LiveClientCount(), 1);
    QVERIFY(head.startsWith("HTTP/1.1 101"));
    // Each board has 2000 rows of 60 characters, about 120,000 characters, so a few unread pushes
    // pass the backlog limit.
    const TBoardContent big{"id", "title", QString(), QStringList(2000, QString(60, 'x'))};
    // Pushes up to 400 boards by calling the slot directly, with no board window, and stops once
    // the client is dropped.
    for (int i = 0; i < 400 && server.LiveClientCount() > 0; ++i) {
        server.BoardChanged(big, "Final4");
        TurnEventLoop([] { return false; }, 2);
    }
    QTRY_COMPARE(server.LiveClientCount(), 0);
    QTRY_COMPARE(server.ConnectionCount(), 0);
}

void TstWebServer::withoutDatabaseTheApiSaysSo()
{
    TWebServer server;
    // A default-built TWebRace means no database, so API pages answer 503 with an error saying so.
    server.SetRaceSource([] { return TWebRace{}; });
    QVERIFY(server.Start(QHostAddress::LocalHost, 0));
    const THttpReply now = Get(server.Port(), "/api/standings");
    QCOMPARE(now.Status, 503);
    QVERIFY(now.Json().value("error").toString().contains("no race database"));
    // A source that throws TDatabaseError has its message passed to the client in the JSON error.
    server.SetRaceSource([]() -> TWebRace { throw TDatabaseError(QString("connection lost")); });
    QVERIFY(Get(server.Port(), "/api/now").Json().value("error").toString().contains("connection lost"));
    // The board needs no database: it is what the board window last showed.
    QCOMPARE(Get(server.Port(), "/api/board").Status, 200);
}

QTEST_MAIN(TstWebServer)
#include "tst_webserver.moc"
