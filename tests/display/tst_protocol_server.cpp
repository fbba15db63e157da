// The request server and client exchange on real loopback sockets.
#include "loopback.h"
#include "parameterbuffer.h"
#include "racerequest.h"
#include "trequestclient.h"
#include "trequestserver.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

static QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

class TstProtocolServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void connectionStaysOpenAfterErrors();
    void requestExecutedAfterSenderCloses();
    void requestsRunOneAtATime();
    void overlongLineClosesConnection();
    void manyConnectionsAtOnce();
    void unreadAnswersAreBounded();
    void idleConnectionClosed();
    void clientExchange();
    void clientRefused();
    void clientGivesUp_data();
    void slotsCannotBeHeld_data();
    void slotsCannotBeHeld();
    void requestLineMustComplete();
    void clientGivesUp();

private:
    std::unique_ptr<QTcpSocket> connectClient();
    QByteArray readLine(QTcpSocket &s);

    // A loopback address drawn afresh for each test in init.
    QHostAddress m_address;
    // Recreated for each test and destroyed in cleanup, so no connection or handler outlives its
    // test.
    std::unique_ptr<TRequestServer> m_server;
    // UpdateIds of the RACE requests the handler ran, in order of execution.
    QList<QByteArray> m_executed;
};

// Registers a RACE handler that parses the buffer and records its id. A parse failure throws out
// of the handler, which the server answers with 404, as the answers rows expect.
void TstProtocolServer::init()
{
    m_address = OwnLoopbackAddress();
    m_server = std::make_unique<TRequestServer>();
    m_executed.clear();
    m_server->AddFunction("RACE", [this](const QByteArray &buffer) {
        const TRaceRequest r = TRaceRequest::FromBuffer(buffer);
        m_executed += r.UpdateId;
    });
    // QVERIFY2 prints the server's own error text if the port cannot be taken.
    QVERIFY2(m_server->Listen(m_address, 24001), qPrintable(m_server->ErrorString()));
}

void TstProtocolServer::cleanup()
{
    m_server.reset();
}

// Waits up to five seconds for the connection. A null result lets each caller fail with QVERIFY
// instead of using a dead socket.
std::unique_ptr<QTcpSocket> TstProtocolServer::connectClient()
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(m_address, 24001);
    if (!s->waitForConnected(5000))
        return nullptr;
    return s;
}

// Spins the event loop in 5 ms steps until a whole line is buffered or five seconds pass. On
// timeout the partial or empty result makes the caller's comparison fail rather than hang.
QByteArray TstProtocolServer::readLine(QTcpSocket &s)
{
    QElapsedTimer t;
    t.start();
    while (!s.canReadLine() && t.elapsed() < 5000)
        QTest::qWait(5);
    return s.readLine();
}

// Builds a RACE line with the given id and status Ready, then swaps the leading "RACE" for code.
// mid(4) keeps the space and the buffer, so code may have any length or case.
static QByteArray raceLine(const QByteArray &code, const QByteArray &id)
{
    TRaceRequest r;
    r.UpdateId = id;
    r.Status = "Ready";
    QByteArray line = r.Line();
    return code + line.mid(4);
}

// Each request is written after the banner and must get exactly the given answer line.
void TstProtocolServer::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("RACE executed") << raceLine("RACE", "A") << QByteArray("400 ") + hex("7F12141414 0D0A");
    // The function code is matched without regard to case.
    QTest::newRow("race in lower case executed") << raceLine("race", "A") << QByteArray("400 ") + hex("7F12141414 0D0A");
    QTest::newRow("unknown code, 401 with two fields")
        << QByteArray("HELLO there\r\n")
        << QByteArray("401 ") + hex("7F1214") + "HELLO" + hex("12") + "Unknown request" + hex("121414 0D0A");
    // An empty line yields an empty first field before the message.
    QTest::newRow("empty line") << QByteArray("\n")
                                << QByteArray("401 ") + hex("7F1214 12") + "Unknown request" + hex("121414 0D0A");
    // "xyz" gets past the buffer reader and fails the handler's five-record check instead.
    QTest::newRow("garbage buffer 404")
        << QByteArray("RACE xyz\r\n")
        << QByteArray("404 ") + hex("7F1214") +
               "ServerObject crashed. Function \"RACE\". EProtocolError: RACE request needs five records" +
               hex("121414 0D0A");
    QTest::newRow("field without separator 404")
        << QByteArray("RACE ") + hex("7F1214 616263") + "\r\n"
        << QByteArray("404 ") + hex("7F1214") +
               "ServerObject crashed. Function \"RACE\". EProtocolError: Parameter buffer field without separator" +
               hex("121414 0D0A");
    QTest::newRow("escape byte at end 404")
        << QByteArray("RACE ") + hex("7F1214 61 7F") + "\r\n"
        << QByteArray("404 ") + hex("7F1214") +
               "ServerObject crashed. Function \"RACE\". EProtocolError: Parameter buffer ends with an escape byte" +
               hex("121414 0D0A");
    // The function name in the 404 text keeps the client's spelling "Race".
    QTest::newRow("too few records 404")
        << QByteArray("Race ") + ParameterBuffer::Write({{"a"}}) + "\n"
        << QByteArray("404 ") + hex("7F1214") +
               "ServerObject crashed. Function \"Race\". EProtocolError: RACE request needs five records" +
               hex("121414 0D0A");
}

void TstProtocolServer::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    auto s = connectClient();
    QVERIFY(s);
    // The server greets each connection with a banner line before any request.
    QCOMPARE(readLine(*s), QByteArray("Welcome to MidWare server\r\n"));
    s->write(request);
    QCOMPARE(readLine(*s).toHex(' '), answer.toHex(' '));
}

void TstProtocolServer::connectionStaysOpenAfterErrors()
{
    auto s = connectClient();
    QVERIFY(s);
    readLine(*s);
    // Several lines in one write, CR LF and bare LF, are each answered.
    s->write("NOPE\r\nRACE \x7f\nx\n" + raceLine("RACE", "B"));
    // The answers come in request order: NOPE is unknown, a RACE whose buffer is a lone escape
    // byte crashes, "x" is unknown, and B is executed.
    QVERIFY(readLine(*s).startsWith("401 "));
    QVERIFY(readLine(*s).startsWith("404 "));
    QVERIFY(readLine(*s).startsWith("401 "));
    QVERIFY(readLine(*s).startsWith("400 "));
    // Only the valid request reaches the handler, and none of the errors closed the connection.
    QCOMPARE(m_executed, QList<QByteArray>{"B"});
    QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
}

void TstProtocolServer::requestExecutedAfterSenderCloses()
{
    auto s = connectClient();
    QVERIFY(s);
    readLine(*s);
    // The client closes straight after flushing. The buffered request must still be executed, and
    // the closed connection must then leave the client count.
    s->write(raceLine("RACE", "C"));
    s->flush();
    s->disconnectFromHost();
    QTRY_COMPARE(m_executed, QList<QByteArray>{"C"});
    QTRY_COMPARE(m_server->ClientCount(), 0);
}

void TstProtocolServer::requestsRunOneAtATime()
{
    // A function that waits in an event loop while the next line arrives on
    // its connection: the next request runs only after it has finished and
    // been answered.
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    // qWait runs the event loop inside the handler, so the second SLOW line arrives during the
    // first call. depth and deepest record whether a call ever started inside another.
    m_server->AddFunction("SLOW", [&](const QByteArray &) {
        deepest = qMax(deepest, ++depth);
        ++calls;
        QTest::qWait(300);
        --depth;
    });
    auto s = connectClient();
    QVERIFY(s);
    readLine(*s);
    s->write("SLOW\r\n");
    s->flush();
    // The 50 ms gap puts the second line inside the first call's 300 ms wait.
    QTest::qWait(50);
    s->write("SLOW\r\n");
    QCOMPARE(readLine(*s), Answer::Executed());
    QCOMPARE(readLine(*s), Answer::Executed());
    QCOMPARE(calls, 2);
    // A deepest of 1 means the second call started only after the first had returned.
    QCOMPARE(deepest, 1);
}

void TstProtocolServer::overlongLineClosesConnection()
{
    auto s = connectClient();
    QVERIFY(s);
    readLine(*s);
    // Up to 40 chunks of 64 KiB, 2.5 MiB in all, are sent with no line end; the loop stops as soon
    // as the server closes the socket.
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 40 && s->state() == QAbstractSocket::ConnectedState; ++i) {
        s->write(chunk);
        s->waitForBytesWritten(1000);
        QTest::qWait(1);
    }
    QTRY_COMPARE(s->state(), QAbstractSocket::UnconnectedState);
    // The server goes on serving.
    auto t = connectClient();
    QVERIFY(t);
    readLine(*t);
    t->write(raceLine("RACE", "D"));
    QVERIFY(readLine(*t).startsWith("400 "));
}

// 300 connects are started without waiting. The server must never hold more than MaxClients, must
// drop all of them once the sockets close, and must then still serve a new client.
void TstProtocolServer::manyConnectionsAtOnce()
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 300; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(m_address, 24001);
        sockets.push_back(std::move(s));
    }
    QTest::qWait(500);
    QVERIFY(m_server->ClientCount() <= TRequestServer::MaxClients);
    sockets.clear();
    QTRY_COMPARE(m_server->ClientCount(), 0);
    auto t = connectClient();
    QVERIFY(t);
    readLine(*t);
    t->write(raceLine("RACE", "E"));
    QVERIFY(readLine(*t).startsWith("400 "));
}

void TstProtocolServer::unreadAnswersAreBounded()
{
    // A client that floods requests and reads no answer is closed before
    // the answers it leaves unread grow without bound.
    auto s = connectClient();
    QVERIFY(s);
    // A 1 KiB read buffer keeps the client from draining its socket, so the 401 answers to the
    // flood back up toward the server. Each write is 256 Ki lines of "x", every one an unknown
    // request.
    s->setReadBufferSize(1024);
    const QByteArray flood = QByteArray("x\n").repeated(256 * 1024);
    for (int i = 0; i < 20 && s->state() == QAbstractSocket::ConnectedState; ++i) {
        s->write(flood);
        s->waitForBytesWritten(200);
        QTest::qWait(20);
    }
    // The server has up to ten seconds to drop the client.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->ClientCount(), 0, 10000);
}

void TstProtocolServer::idleConnectionClosed()
{
    // Clients silent for 300 ms are closed, checked every 50 ms.
    m_server->SetClientTimeout(300);
    m_server->SetTimeoutTestInterval(50);
    auto idle = connectClient();
    auto active = connectClient();
    QVERIFY(idle && active);
    readLine(*idle);
    readLine(*active);
    // The active client writes every 100 ms for 600 ms, twice the timeout. Each PING is an unknown
    // request, yet it still keeps the connection alive, while the idle client, silent since its
    // banner, must be closed.
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(100);
        active->write("PING\n");
    }
    QTRY_COMPARE(idle->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(active->state(), QAbstractSocket::ConnectedState);
}

void TstProtocolServer::clientExchange()
{
    TRequestClient client;
    // The Sent and Ended counts show how far an exchange got.
    QSignalSpy sent(&client, &TRequestClient::Sent);
    QSignalSpy ended(&client, &TRequestClient::Ended);
    client.Start(m_address, 24001, raceLine("RACE", "F"));
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(sent.count(), 1);
    QTRY_COMPARE(m_executed, QList<QByteArray>{"F"});
    // Abandon after the end does not emit Ended a second time.
    client.Abandon();
    QCOMPARE(ended.count(), 1);
}

void TstProtocolServer::clientRefused()
{
    // With the server gone the connection is refused, so Ended comes without Sent.
    m_server.reset();
    TRequestClient client;
    QSignalSpy sent(&client, &TRequestClient::Sent);
    QSignalSpy ended(&client, &TRequestClient::Ended);
    client.Start(m_address, 24001, raceLine("RACE", "G"));
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(sent.count(), 0);
}

// Connections kept alive without requests, from one host or from many,
// never keep the pusher out.
void TstProtocolServer::slotsCannotBeHeld_data()
{
    QTest::addColumn<int>("hosts");
    QTest::addColumn<QByteArray>("keepAlive");
    QTest::newRow("one host trickling bytes") << 1 << QByteArray("R");
    QTest::newRow("one host sending empty lines") << 1 << QByteArray("\n");
    QTest::newRow("many hosts trickling bytes") << 16 << QByteArray("R");
    QTest::newRow("many hosts sending empty lines") << 16 << QByteArray("\n");
}

void TstProtocolServer::slotsCannotBeHeld()
{
    QFETCH(int, hosts);
    QFETCH(QByteArray, keepAlive);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QList<QHostAddress> from;
    while (from.size() < hosts) {
        const QHostAddress a = OwnLoopbackAddress();
        if (a != QHostAddress(QHostAddress::LocalHost) && !from.contains(a))
            from << a;
    }
    // MaxClients + 16 sockets are spread over the addresses in turn, with a 20 ms pause after
    // every eighth.
    for (int i = 0; i < TRequestServer::MaxClients + 16; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        QVERIFY(s->bind(from[i % hosts], 0));
        s->connectToHost(m_address, 24001);
        held.push_back(std::move(s));
        if (i % 8 == 7)
            QTest::qWait(20);
    }
    QTest::qWait(300);
    // Three rounds of keep-alive writes, 100 ms apart, go to every socket still connected.
    for (int round = 0; round < 3; ++round) {
        for (auto &s : held)
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(keepAlive);
        QTest::qWait(100);
    }
    // Every slot the attack can get is taken before the pusher comes (the
    // listen queue lets the flood in only bit by bit).
    QTRY_COMPARE_WITH_TIMEOUT(m_server->ClientCount(),
                              hosts == 1 ? TRequestServer::MaxClientsPerAddress : TRequestServer::MaxClients, 10000);

    // Even with every slot the other connections can get already taken, the pusher's request must
    // be executed.
    TRequestClient pusher;
    QSignalSpy ended(&pusher, &TRequestClient::Ended);
    pusher.Start(m_address, 24001, raceLine("RACE", "P"));
    QTRY_COMPARE(ended.count(), 1);
    QTRY_COMPARE(m_executed, QList<QByteArray>{"P"});
}

// A connection gets a short time to complete a request line; one that has
// completed its line is left to the idle limit.
void TstProtocolServer::requestLineMustComplete()
{
    // A connection gets 600 ms to complete a request line.
    m_server->SetRequestLineTimeout(600);
    auto silent = connectClient();
    auto partial = connectClient();
    auto done = connectClient();
    QVERIFY(silent && partial && done);
    // partial never completes its line; done completes a whole RACE line.
    partial->write("RA");
    done->write(raceLine("RACE", "Q"));
    QTRY_COMPARE(m_executed, QList<QByteArray>{"Q"});
    QTRY_COMPARE_WITH_TIMEOUT(silent->state(), QAbstractSocket::UnconnectedState, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(partial->state(), QAbstractSocket::UnconnectedState, 5000);
    // 1.5 s, well past the 600 ms line limit, must not close the connection that completed its
    // line.
    QTest::qWait(1500);
    QCOMPARE(done->state(), QAbstractSocket::ConnectedState);
    // A line begun after a completed one has the same short time.
    done->write("RA");
    QTRY_COMPARE_WITH_TIMEOUT(done->state(), QAbstractSocket::UnconnectedState, 5000);
}

// A peer that never completes the connection, or never sends its banner,
// holds the exchange's socket for a few seconds only.
void TstProtocolServer::clientGivesUp_data()
{
    QTest::addColumn<bool>("connects");
    QTest::newRow("no banner") << true;
    QTest::newRow("no connection") << false;
}

void TstProtocolServer::clientGivesUp()
{
    QFETCH(bool, connects);
    m_server.reset();
    // The server is dropped and a fresh address is used, so only the raw listener below sits on
    // this address and port.
    const QHostAddress peer = OwnLoopbackAddress();
    // A listener that never accepts; once its queue is full the kernel drops
    // further connection attempts, as a host that is not there would.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(24001);
    // toIPv4Address returns host byte order, hence htonl.
    sa.sin_addr.s_addr = htonl(peer.toIPv4Address());
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0);
    // Backlog 0 and no accept call: a completed connection waits in the kernel queue and never
    // gets a banner.
    QVERIFY(::listen(fd, 0) == 0);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    // Without connects, four filler connections take the queue first, so the client's own attempt
    // goes unanswered.
    if (!connects) {
        for (int i = 0; i < 4; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(peer, 24001);
        }
        QTest::qWait(300);
    }
    TRequestClient client;
    QSignalSpy sent(&client, &TRequestClient::Sent);
    QSignalSpy ended(&client, &TRequestClient::Ended);
    QElapsedTimer t;
    t.start();
    client.Start(peer, 24001, raceLine("RACE", "H"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    // The bound is the connect timeout alone when the connection never completes, plus the
    // exchange timeout when it does, with a second of slack.
    const int limit = connects ? TRequestClient::ConnectTimeoutMs + TRequestClient::ExchangeTimeoutMs
                               : TRequestClient::ConnectTimeoutMs;
    QVERIFY2(t.elapsed() < limit + 1000, qPrintable(QString::number(t.elapsed())));
    // In neither case may the request be sent.
    QCOMPARE(sent.count(), 0);
    ::close(fd);
}

QTEST_GUILESS_MAIN(TstProtocolServer)
#include "tst_protocol_server.moc"
