// The station window receiving real RACE requests over loopback.
#include "commatext.h"
#include "environment.h"
#include "loopback.h"
#include "messages.h"
#include "persistence.h"
#include "racerequest.h"
#include "trequestclient.h"
#include "trequestserver.h"
#include "tcsrace.h"
#include "tremotemain.h"
#include "tstringgrid.h"
#include "wiretext.h"

#include <QLabel>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QUdpSocket>
#include <memory>

namespace {

// Two distinct update ids; tests send one, then the other, to see whether the station takes a
// request as new or as a repeat of the token it already holds.
const QByteArray IdA = "11111111-2222-3333-4444-555555555555";
const QByteArray IdB = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// Three columns and five rows (a header row plus four lanes) in wire form; the layouts test reads
// Cell(2, 1) as "Ann Lee" and Cell(1, 0) as "Car ID", so Cell takes the column first and the row
// second.
QByteArray lineUpGrid()
{
    return ToWire(GridText({3,
                            {{"Lane", "Car ID", "Driver"},
                             {"1", "17", "Ann Lee"},
                             {"2", "4", "Bo Diaz"},
                             {"3", "23", "Cy Young"},
                             {"4", "8", "Di Park"}}}));
}

// The palette's Base colour is where the tests read the station's stage or finish background, for
// the grid and the memo alike.
QColor base(QWidget *w)
{
    return w->palette().color(QPalette::Base);
}

} // namespace

// Each slot gets its own station window on an address from OwnLoopbackAddress, taken in init, and
// a socket on that address that hears its announcements; cleanup destroys the window before the
// socket.
class TstStation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layouts_data();
    void layouts();
    void repeatIgnoredAndTokenReset();
    void colourChangeReappliesUpdate();
    void gridKeepsItsFixedRow();
    void unknownStatusKeepsLayout();
    void unreadableRequestChangesNothing();
    void hugeTextsAreCut_data();
    void hugeTextsAreCut();
    void announcements();
    void logStaysUnderLimit();
    void failedAnnouncementIsRetried();
    void settingsKeptBetweenRuns();
    void borderStyleAndClose();
    void screenshots();

private:
    // Any extra options are kept, except the two addresses, which start always overwrites.
    void start(const TStationOptions &extra = {});
    // With only an id and a status given, the request carries a line-up grid under the round 3
    // heat 1 title and an empty memo.
    void send(const QByteArray &id, const QByteArray &status, const QByteArray &title = "Round - 3  Heat - 1",
              const QByteArray &grid = lineUpGrid(), const QByteArray &memo = {});
    QStringList logLines() const { return m_station->ComMemo->toPlainText().split('\n'); }

    QHostAddress m_address;
    // Bound with ShareAddress and ReuseAddressHint, so the announce port can be taken again by the
    // next test's socket.
    std::unique_ptr<QUdpSocket> m_heard;
    std::unique_ptr<TRemoteMain> m_station;
};

void TstStation::initTestCase()
{
    InitEnvironment();
}

void TstStation::init()
{
    // Removes the user ini file, so colours, font and size saved by an earlier run
    // (settingsKeptBetweenRuns saves all three) do not leak into this test.
    QFile::remove(Env::UserIniFileName);
    m_address = OwnLoopbackAddress();
    // Announcements go to this test's own address, where it listens.
    m_heard = std::make_unique<QUdpSocket>();
    // Binds before any station exists, so the announcement a station sends as it starts is already
    // caught; the announcements test reads exactly that one.
    QVERIFY(m_heard->bind(m_address, TRemoteMain::AnnouncePort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
}

void TstStation::cleanup()
{
    m_station.reset();
    m_heard.reset();
}

void TstStation::start(const TStationOptions &extra)
{
    TStationOptions options = extra;
    // Requests and announcements both stay on this test's own address.
    options.ListenAddress = m_address;
    options.AnnounceTo = m_address;
    m_station = std::make_unique<TRemoteMain>(options);
    // If the request port cannot be served, the test stops with the server's error text.
    QVERIFY2(m_station->IsServing(), qPrintable(m_station->ServerError()));
    m_station->show();
}

void TstStation::send(const QByteArray &id, const QByteArray &status, const QByteArray &title, const QByteArray &grid,
                      const QByteArray &memo)
{
    // Field order is id, title, grid, memo, then status, unlike the order of send's parameters.
    TRaceRequest r{id, title, grid, memo, status};
    TRequestClient client;
    QSignalSpy ended(&client, &TRequestClient::Ended);
    client.Start(m_address, TRemoteMain::RequestPort, r.Line());
    // The count check covers an Ended that arrived before wait began.
    QVERIFY(ended.wait(5000) || ended.count() == 1);
    // The request is executed once its line has been read by the station.
    QTest::qWait(20);
    // Waits until the server holds no client, so the station has finished with the connection
    // before the test reads its widgets.
    QTRY_VERIFY(m_station->RemoteDataAS->ClientCount() == 0);
}

void TstStation::layouts_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("gridShown");
    QTest::addColumn<QColor>("background"); // of the grid or of the memo
    QTest::addColumn<int>("memoAlignment");
    // The stage colour is expected for Ready, the finish colour for Done and Champ, and white for
    // the Sweet16, Elite8, Final4 and CONNECT layouts.
    const QColor stage(0xC5, 0xF4, 0xFE), finish(0xD7, 0xB9, 0xFF), white(Qt::white);
    // A memo alignment of 0 is never compared, because the grid branch does not read it.
    QTest::newRow("Ready") << QByteArray("Ready") << "Ready Executed" << true << stage << 0;
    QTest::newRow("Done") << QByteArray("Done") << "Done Executed" << true << finish << 0;
    QTest::newRow("Champ") << QByteArray("Champ") << "Champ Executed" << false << finish << int(Qt::AlignHCenter);
    QTest::newRow("Sweet16") << QByteArray("Sweet16") << "Sweet16 Executed" << true << white << 0;
    QTest::newRow("Elite8") << QByteArray("Elite8") << "Elite8 Executed" << false << white << int(Qt::AlignLeft);
    QTest::newRow("Final4") << QByteArray("Final4") << "Final4 Executed" << false << white << int(Qt::AlignLeft);
    // CONNECT logs "Connected" rather than a "CONNECT Executed" line.
    QTest::newRow("CONNECT") << QByteArray("CONNECT") << "Connected" << false << white << int(Qt::AlignLeft);
}

void TstStation::layouts()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, logLine);
    QFETCH(bool, gridShown);
    QFETCH(QColor, background);
    QFETCH(int, memoAlignment);
    start();
    // The memo is filled whatever the status, so the text checks below hold for every row, whether
    // the memo is shown or not.
    send(IdA, status, "Round - 3  Heat - 1", lineUpGrid(), MemoText::Write({"Elite 8", "", "17    Ann Lee"}));
    QCOMPARE(m_station->StationToken, QString(IdA));
    QCOMPARE(logLines().first(), logLine);
    QVERIFY(logLines().contains("Status - " + QString(status)));
    QCOMPARE(m_station->Panel3->text(), QString("Round - 3  Heat - 1"));
    QCOMPARE(m_station->SG1->Cell(2, 1), QString("Ann Lee"));
    QCOMPARE(m_station->SG1->Cell(1, 0), QString("Car ID"));
    QCOMPARE(m_station->Memo1->toPlainText(), QString("Elite 8\n\n17    Ann Lee"));
    // Exactly one of the two shows: the grid together with its title panel, or the memo.
    QCOMPARE(m_station->SG1->isVisible(), gridShown);
    QCOMPARE(m_station->Panel3->isVisible(), gridShown);
    QCOMPARE(m_station->Memo1->isVisible(), !gridShown);
    if (gridShown) {
        QCOMPARE(base(m_station->SG1), background);
        QVERIFY(m_station->Panel3->alignment() & Qt::AlignLeft);
        // Columns fitted to the widest cell.
        const QFontMetrics fm(m_station->SG1->font());
        // The column is fitted with some padding: at least 5 and under 20 pixels wider than its
        // widest text.
        QVERIFY(m_station->SG1->columnWidth(2) >= fm.horizontalAdvance("Cy Young") + 5);
        QVERIFY(m_station->SG1->columnWidth(2) < fm.horizontalAdvance("Cy Young") + 20);
        // Each cell item carries the same colour as the grid's palette, not only the empty area.
        QCOMPARE(m_station->SG1->item(1, 2)->background().color(), background);
    } else {
        QCOMPARE(base(m_station->Memo1), background);
        // Masks the horizontal part, so vertical flags in the block format do not change the
        // comparison.
        QCOMPARE(int(m_station->Memo1->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask),
                 memoAlignment);
    }
}

void TstStation::repeatIgnoredAndTokenReset()
{
    TStationOptions options;
    // After 1.5 s without a new update, the token falls back to NoBoardToken.
    options.TokenResetMs = 1500;
    start(options);
    send(IdA, "Ready");
    QCOMPARE(m_station->StationToken, QString(IdA));
    m_station->Timer1->stop(); // keep announcements out of the log while comparing
    const QString log = m_station->ComMemo->toPlainText();
    m_station->Panel3->setText("changed here");
    // The same id with a different title: the unchanged log and the hand-set title show the repeat
    // was skipped as a whole.
    send(IdA, "Ready", "other title");
    QCOMPARE(m_station->ComMemo->toPlainText(), log);
    QCOMPARE(m_station->Panel3->text(), QString("changed here"));

    // After the token reset the same update is applied in full again.
    QTRY_COMPARE_WITH_TIMEOUT(m_station->StationToken, TRemoteMain::NoBoardToken, 3000);
    send(IdA, "Ready", "other title");
    QCOMPARE(m_station->Panel3->text(), QString("other title"));
    // Two status lines, one for each time the same update was applied.
    QCOMPARE(m_station->ComMemo->toPlainText().count("Status - Ready"), 2);
    QCOMPARE(m_station->StationToken, QString(IdA));
}

void TstStation::colourChangeReappliesUpdate()
{
    TScriptedPrompter prompter;
    // The scope installs the scripted prompter only while this test runs; its dialogs answer from
    // the queued lists.
    TPrompterScope scope(&prompter);
    start();
    send(IdA, "Ready");
    // Queues red as the answer to the next colour dialog.
    prompter.colors << QColor(Qt::red);
    m_station->StageColor1Click();
    QCOMPARE(m_station->StageColor->color, QColor(Qt::red));
    QCOMPARE(base(m_station->Memo1), QColor(Qt::red));
    // The same id is applied again, because a colour change clears the token, as the cancelled
    // case below shows.
    send(IdA, "Ready");
    QCOMPARE(base(m_station->SG1), QColor(Qt::red));

    // Cancelled, the colour stays but the next update is still applied.
    m_station->FinishColor1Click();
    // No colour is queued, so the dialog counts as cancelled and the finish colour keeps its
    // default.
    QCOMPARE(m_station->FinishColor->color, QColor(0xD7, 0xB9, 0xFF));
    QVERIFY(m_station->StationToken != QString(IdA));
    send(IdA, "Done");
    QCOMPARE(base(m_station->SG1), QColor(0xD7, 0xB9, 0xFF));
}

void TstStation::gridKeepsItsFixedRow()
{
    start();
    send(IdA, "Ready");
    // The line-up grid: a header plus four lanes, with the header as the one fixed row.
    QCOMPARE(m_station->SG1->RowCount(), 5);
    QCOMPARE(m_station->SG1->FixedRows(), 1);
    // A Sweet 16 grid: its first racer is drawn in the header style.
    QList<QStringList> rows;
    // Eight rows of two racers each, with no header row, so row 0 holds racers 0 and 8.
    for (int r = 0; r < 8; ++r)
        rows << QStringList{QString("%1    Racer %1").arg(r), QString("%1    Racer %1").arg(r + 8)};
    send(IdB, "Sweet16", "Sweet 16", ToWire(GridText({2, rows})));
    QCOMPARE(m_station->SG1->ColCount(), 2);
    QCOMPARE(m_station->SG1->RowCount(), 8);
    QCOMPARE(m_station->SG1->FixedRows(), 1);
    // Column 1, row 7 holds r + 8 for r = 7, that is racer 15.
    QCOMPARE(m_station->SG1->Cell(1, 7), QString("15    Racer 15"));
    // A grid text without "#" leaves one empty row and no fixed row.
    send(IdA, "Ready", "t", "no grid here");
    QCOMPARE(m_station->SG1->RowCount(), 1);
    QCOMPARE(m_station->SG1->FixedRows(), 0);
    QCOMPARE(m_station->SG1->Cell(0, 0), QString());
}

void TstStation::unknownStatusKeepsLayout()
{
    start();
    send(IdA, "Ready");
    // An unknown status still sets the title, but writes no "Executed" line and does not change
    // which widget is shown.
    send(IdB, "Bogus", "New title");
    QCOMPARE(m_station->Panel3->text(), QString("New title"));
    QVERIFY(m_station->SG1->isVisible());
    QCOMPARE(logLines().first(), QString("Ready Executed"));
    QVERIFY(logLines().contains("Status - Bogus"));
}

// Texts of a whole request line's size are cut, so applying and drawing
// them holds the station for moments, not minutes.
void TstStation::hugeTextsAreCut_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("grid");
    QTest::addColumn<QByteArray>("memo");
    // 900 KiB of 'x'; each row puts it into a different field.
    const QByteArray huge(900 * 1024, 'x');
    QTest::newRow("memo line") << QByteArray("Elite8") << QByteArray() << QByteArray() << huge;
    QTest::newRow("title") << QByteArray("Ready") << huge << QByteArray("1#a") << QByteArray();
    // A two-column grid whose second cell in row 0 is the huge one, read below as Cell(1, 0).
    QTest::newRow("grid cell") << QByteArray("Done") << QByteArray("t") << "2#a," + huge << QByteArray();
}

void TstStation::hugeTextsAreCut()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, grid);
    QFETCH(QByteArray, memo);
    start();
    send(IdA, status, title, grid, memo);
    QCOMPARE(m_station->StationToken, QString(IdA));
    // grab forces a paint, so the cost of drawing the cut texts is part of the test too.
    m_station->grab();
    QVERIFY(m_station->Memo1->toPlainText().size() <= MemoText::MaxLineChars);
    QVERIFY(m_station->Panel3->text().size() <= TcsRace::MaxTitleChars);
    for (int c = 0; c < m_station->SG1->ColCount(); ++c)
        QVERIFY(m_station->SG1->Cell(c, 0).size() <= TcsRace::MaxCellChars);
    // The texts are cut, not dropped: at least one field still holds text.
    QVERIFY(!(m_station->Memo1->toPlainText() + m_station->Panel3->text() + m_station->SG1->Cell(1, 0)).isEmpty());
    // And it serves the next update.
    send(IdB, "Ready");
    QCOMPARE(m_station->StationToken, QString(IdB));
}

void TstStation::unreadableRequestChangesNothing()
{
    start();
    send(IdA, "Ready");
    QTcpSocket s;
    s.connectToHost(m_address, TRemoteMain::RequestPort);
    QVERIFY(s.waitForConnected(5000));
    // A RACE line that the station cannot read as a request; the answer expected is a 404.
    s.write("RACE " + QByteArray::fromHex("7F1214") + IdB + QByteArray::fromHex("1214") + "title\r\n");
    QByteArray answers;
    // Answers may come in pieces, so they are gathered until the 404 shows up.
    QTRY_VERIFY((answers += s.readAll()).contains("404 "));
    // The station keeps the token and title of the earlier good request.
    QCOMPARE(m_station->StationToken, QString(IdA));
    QCOMPARE(m_station->Panel3->text(), QString("Round - 3  Heat - 1"));
}

void TstStation::announcements()
{
    start();
    // At start: the no-board token from port 24025, and no "Ready" strip.
    QTRY_VERIFY(m_heard->hasPendingDatagrams());
    QNetworkDatagram d = m_heard->receiveDatagram();
    // The payload is the no-board token, sent from the station's fixed announce source port on the
    // test's address.
    QCOMPARE(d.data(), TRemoteMain::NoBoardToken.toLatin1());
    QCOMPARE(d.senderAddress(), m_address);
    QCOMPARE(d.senderPort(), int(TRemoteMain::AnnounceSourcePort));
    QCOMPARE(logLines().first(), "GUID - " + TRemoteMain::NoBoardToken);
    // The ready strip stays hidden until an update has been applied.
    QVERIFY(!m_station->ReadyPNL->isVisible());

    send(IdA, "Ready");
    // The next announcement carries the update id and shows the strip; one
    // announcement a second.
    QElapsedTimer t;
    t.start();
    QByteArray payload;
    // Drains no-board announcements sent before the request, for at most 5 s, until one carries
    // IdA.
    while (payload != IdA && t.elapsed() < 5000) {
        QTRY_VERIFY_WITH_TIMEOUT(m_heard->hasPendingDatagrams(), 3000);
        payload = m_heard->receiveDatagram().data();
    }
    QCOMPARE(payload, IdA);
    QTRY_VERIFY(m_station->ReadyPNL->isVisible());
    t.restart();
    QTRY_VERIFY_WITH_TIMEOUT(m_heard->hasPendingDatagrams(), 3000);
    // A gap of more than 700 ms to the next one fits the pace of one announcement a second.
    QVERIFY2(t.elapsed() > 700, qPrintable(QString::number(t.elapsed())));
}

void TstStation::logStaysUnderLimit()
{
    start();
    // Calls the timer slot directly 1500 times, each call adding an announcement line, far more
    // than the log may hold.
    for (int i = 0; i < 1500; ++i)
        m_station->Timer1Timer();
    const QString log = m_station->ComMemo->toPlainText();
    QVERIFY(log.size() <= TRemoteMain::MaxLogLength);
    // Trimming keeps the log nearly full, within 100 characters of the limit, rather than emptying
    // it.
    QVERIFY(log.size() > TRemoteMain::MaxLogLength - 100);
    QVERIFY(log.startsWith("GUID - "));
    // Button3 clears the log.
    m_station->Button3Click();
    QCOMPARE(m_station->ComMemo->toPlainText(), QString());
}

void TstStation::failedAnnouncementIsRetried()
{
    // An IPv6 target from an IPv4 socket cannot be sent to: the station
    // logs it and tries again a second later.
    TStationOptions options;
    // A first window is started with default options, then stopped and closed.
    start(options);
    m_station->Timer1->stop();
    m_station->close();
    TStationOptions failing;
    failing.ListenAddress = m_address;
    failing.AnnounceTo = QHostAddress::LocalHostIPv6;
    // make_unique builds the new window before the old one is destroyed, so the close above is
    // what frees the request port; borderStyleAndClose shows that closing stops serving.
    m_station = std::make_unique<TRemoteMain>(failing);
    m_station->show();
    QVERIFY(logLines().contains("GUID - " + TRemoteMain::NoBoardToken));
    // The failed send is logged with the no-board token, and the timer stays running for the
    // retry.
    QVERIFY(logLines().first().startsWith("Announcement not sent"));
    QVERIFY(m_station->Timer1->isActive());
    // A second GUID line within 3 s is the retry.
    QTRY_COMPARE_WITH_TIMEOUT(m_station->ComMemo->toPlainText().count("GUID - "), 2, 3000);
}

void TstStation::settingsKeptBetweenRuns()
{
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    start();
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    prompter.fonts << font;
    // Answered in the order of the clicks below: green for stage, blue for finish.
    prompter.colors << QColor(Qt::green) << QColor(Qt::blue);
    m_station->Font1Click();
    m_station->StageColor1Click();
    m_station->FinishColor1Click();
    m_station->resize(700, 500);
    QCOMPARE(m_station->SG1->font().pixelSize(), 40);
    m_station.reset();

    // The second start reads what the first window left in the user ini file, which init removed
    // before this test began.
    start();
    QCOMPARE(m_station->StageColor->color, QColor(Qt::green));
    QCOMPARE(m_station->FinishColor->color, QColor(Qt::blue));
    QCOMPARE(m_station->FontDialog1->font.family(), QString("DejaVu Sans"));
    QCOMPARE(m_station->Memo1->font().family(), QString("DejaVu Sans"));
    QCOMPARE(m_station->size(), QSize(700, 500));
    // An idle memo, with no update yet, shows the finish colour.
    QCOMPARE(base(m_station->Memo1), QColor(Qt::blue));
}

void TstStation::borderStyleAndClose()
{
    start();
    m_station->BorderStyle1Click();
    QVERIFY(m_station->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_station->isVisible());
    m_station->BorderStyle1Click();
    QVERIFY(!(m_station->windowFlags() & Qt::FramelessWindowHint));

    // Close stops serving: the port is free for the next run.
    m_station->Close1Click();
    QVERIFY(!m_station->isVisible());
    QVERIFY(!m_station->IsServing());
    QTcpSocket s;
    s.connectToHost(m_address, TRemoteMain::RequestPort);
    // Nothing is left listening on the request port, so the connect fails.
    QVERIFY(!s.waitForConnected(2000));
}

void TstStation::screenshots()
{
    start();
    // A fixed size gives each image the same dimensions.
    m_station->resize(806, 586);
    send(IdA, "Ready");
    QTRY_VERIFY_WITH_TIMEOUT(m_station->ReadyPNL->isVisible(), 3000);
    // Images go to VELLORAN_SCREENSHOT_DIR if it is set, otherwise to the temporary directory.
    const QString dir = qEnvironmentVariable("VELLORAN_SCREENSHOT_DIR", QDir::tempPath());
    QVERIFY(m_station->grab().save(dir + "/station-lineup.png"));
    // A results grid in finish order, shown in the Done layout, for the second image.
    send(IdB, "Done", "Round - 3  Heat - 1",
         ToWire(GridText({4,
                          {{"Finish", "Driver", "Car ID", "Lane"},
                           {"1st", "Cy Young", "    23", "3"},
                           {"2nd", "Ann Lee", "    17", "1"},
                           {"3rd", "Di Park", "    8", "4"},
                           {"4th", "Bo Diaz", "    4", "2"}}})));
    QVERIFY(m_station->grab().save(dir + "/station-result.png"));
}

QTEST_MAIN(TstStation)
#include "tst_station.moc"
