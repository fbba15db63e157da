/*
 * Tests the WebRace functions that turn an in-memory race into JSON for the web pages: the heat
 * now running and those on deck, standings, one racer's heats, search and board content. makeRace
 * builds the draw, run places lanes by lane number, and status sets the station's current heat.
 * column flattens one key of a JSON array to strings so each check is a single list comparison.
 */
#include "commatext.h"
#include "tstationpusher.h"
#include "twebrace.h"

#include <QJsonArray>
#include <QtTest>

namespace {
// racers racers (car number i + 1, "First<i> Last<i>"), four qualifying
// rounds; racer (4h + l + r) % racers runs lane l of heat h in round r.
TWebRace makeRace(int racers)
{
    TWebRace race;
    race.Connected = true;
    race.RaceSize = racers;
    for (int i = 0; i < racers; ++i)
        race.Racers.append({i, QString::number(i + 1), QString("First%1 Last%1").arg(i), false});
    for (int r = 0; r < 4; ++r)
        for (int h = 0; h < racers / 4; ++h)
            for (int l = 0; l < 4; ++l) {
                // With 8 racers, round 1, heat 0, lane 3 gives (0 + 3 + 1) % 8 = 4, so car 5.
                const int d = (4 * h + l + r) % racers;
                race.Lanes.append({r, h, l, d, QString::number(d + 1), race.Racers[d].Name});
            }
    return race;
}

// Places every lane of the rounds below `rounds` by lane (lane 1 first)
// and of the first `heats` heats of round `rounds`.
void run(TWebRace &race, int rounds, int heats = 0)
{
    for (TWebLane &l : race.Lanes)
        if (l.Round < rounds || (l.Round == rounds && l.Heat < heats))
            l.Finish = l.Lane + 1;
}

void status(TWebRace &race, int round, int heat, const QString &s)
{
    race.HasStatus = true;
    race.Round = round;
    race.Heat = heat;
    race.Status = s;
}

QStringList column(const QJsonArray &rows, const char *key)
{
    QStringList out;
    for (const QJsonValue &v : rows) {
        const QJsonValue x = v.toObject().value(key);
        // Null becomes "-" and numbers are shown as integers. A missing key is neither null nor a
        // number, so it gives an empty string.
        out << (x.isNull() ? QStringLiteral("-") : x.isDouble() ? QString::number(x.toInt()) : x.toString());
    }
    return out;
}
} // namespace

class TstWebRace : public QObject
{
    Q_OBJECT
private slots:
    void now_data();
    void now();
    void standingsRankTiesAndUnrunLast();
    void cutLineOnceTheRoundsAreRun();
    void racerHeatsAndNext();
    void search();
    void board_data();
    void board();
};

void TstWebRace::now_data()
{
    QTest::addColumn<int>("roundsRun");
    QTest::addColumn<int>("heatsRun");
    QTest::addColumn<QString>("status"); // "round heat status", empty: no status row
    QTest::addColumn<QString>("onTrack");
    QTest::addColumn<QStringList>("onDeck");

    // 8 racers make 2 heats per round, and titles count from 1. With nothing placed and no status,
    // the first heat is on the track.
    QTest::newRow("nothing run, no status")
        << 0 << 0 << ""
        << "Round 1 \u00B7 Heat 1" << QStringList{"Round 1 \u00B7 Heat 2", "Round 2 \u00B7 Heat 1"};
    // Round index 1, heat 0 is staged as Ready, so it is on the track even though it has no
    // places.
    QTest::newRow("staged heat is on the track")
        << 1 << 0 << "1 0 Ready"
        << "Round 2 \u00B7 Heat 1" << QStringList{"Round 2 \u00B7 Heat 2", "Round 3 \u00B7 Heat 1"};
    // The staged heat is Done, so the next unplaced heat, Round 1 · Heat 2, takes the track.
    QTest::newRow("after a result the next heat")
        << 0 << 1 << "0 0 Done"
        << "Round 1 \u00B7 Heat 2" << QStringList{"Round 2 \u00B7 Heat 1", "Round 2 \u00B7 Heat 2"};
    QTest::newRow("one heat left on deck") << 3 << 0 << "3 0 Ready"
                                           << "Round 4 \u00B7 Heat 1" << QStringList{"Round 4 \u00B7 Heat 2"};
    // Every heat is placed: nothing is on the track and nothing is on deck.
    QTest::newRow("all run") << 4 << 0 << "3 1 Done"
                             << "" << QStringList();
}

void TstWebRace::now()
{
    QFETCH(int, roundsRun);
    QFETCH(int, heatsRun);
    QFETCH(QString, status);
    TWebRace race = makeRace(8);
    run(race, roundsRun, heatsRun);
    // An empty string splits into one piece, so no status is set.
    const QStringList s = status.split(' ');
    if (s.size() == 3)
        ::status(race, s[0].toInt(), s[1].toInt(), s[2]);
    const QJsonObject now = WebRace::Now(race);
    QFETCH(QString, onTrack);
    if (onTrack.isEmpty()) {
        QVERIFY(now.value("onTrack").isNull());
    } else {
        QCOMPARE(now.value("onTrack").toObject().value("title").toString(), onTrack);
        QCOMPARE(now.value("onTrack").toObject().value("lanes").toArray().size(), 4);
    }
    QFETCH(QStringList, onDeck);
    QCOMPARE(column(now.value("onDeck").toArray(), "title"), onDeck);
}

void TstWebRace::standingsRankTiesAndUnrunLast()
{
    TWebRace race = makeRace(8);
    // A dummy car and a racer without heats: the dummy is not ranked, the
    // other is listed last without a total.
    race.Racers.append({8, "D1", "Dummy Car", true});
    race.Racers.append({9, "10", "Late Entry", false});
    run(race, 1);
    const QJsonObject s = WebRace::Standings(race);
    const QJsonArray rows = s.value("racers").toArray();
    // Round 1: heat 1 holds racers 1-4, heat 2 racers 5-8, placed by lane.
    QCOMPARE(column(rows, "carId"), (QStringList{"1", "5", "2", "6", "3", "7", "4", "8", "10"}));
    QCOMPARE(column(rows, "rank"), (QStringList{"1", "1", "3", "3", "5", "5", "7", "7", "-"}));
    QCOMPARE(column(rows, "total"), (QStringList{"1", "1", "2", "2", "3", "3", "4", "4", "-"}));
    QCOMPARE(column(rows, "heatsRun"), (QStringList{"1", "1", "1", "1", "1", "1", "1", "1", "0"}));
    // Every racer is drawn into 4 heats, one per round.
    QCOMPARE(column(rows, "heats").first(), "4");
    // No cut line after one of the four rounds.
    QVERIFY(s.value("cutAfter").isNull());
}

void TstWebRace::cutLineOnceTheRoundsAreRun()
{
    TWebRace race = makeRace(20);
    // Round 4 has only 4 of its 5 heats placed, so there is no cut yet.
    run(race, 3, 4);
    QVERIFY(WebRace::Standings(race).value("cutAfter").isNull());
    run(race, 4);
    race.Lanes.last().Finish = 0; // one lane of the last heat not placed yet
    QVERIFY(!WebRace::Standings(race).value("roundsRun").toBool());
    QVERIFY(WebRace::Standings(race).value("cutAfter").isNull());
    race.Lanes.last().Finish = 4;
    const QJsonObject s = WebRace::Standings(race);
    QVERIFY(s.value("roundsRun").toBool());
    // For 20 racers the cut falls after 16. tieAtCut holds exactly when the 16th and 17th totals
    // are equal.
    QCOMPARE(s.value("cutAfter").toInt(), 16);
    const QJsonArray rows = s.value("racers").toArray();
    QCOMPARE(rows.size(), 20);
    QCOMPARE(s.value("tieAtCut").toBool(),
             rows[15].toObject().value("total") == rows[16].toObject().value("total"));
}

void TstWebRace::racerHeatsAndNext()
{
    TWebRace race = makeRace(8);
    // Round 0, heat 0, lane 1 is (0 + 1 + 0) % 8 = 1, which is car 2.
    race.Lanes[1].Time = 2.345; // round 1 heat 1 lane 2: racer 2
    run(race, 0, 1);
    // The car id is matched after the blanks around it are removed.
    const QJsonObject r = WebRace::Racer(race, " 2 ");
    QCOMPARE(r.value("name").toString(), "First1 Last1");
    const QJsonArray heats = r.value("heats").toArray();
    QCOMPARE(heats.size(), 4);
    // Car 2's draw in rounds 0-3 puts it in lanes 2, 1, 4 and 3. Only the first is placed, 2nd by
    // lane.
    QCOMPARE(column(heats, "lane"), (QStringList{"2", "1", "4", "3"}));
    QCOMPARE(column(heats, "place"), (QStringList{"2", "-", "-", "-"}));
    QCOMPARE(heats[0].toObject().value("time").toDouble(), 2.345);
    QVERIFY(heats[1].toObject().value("time").isNull());
    QCOMPARE(r.value("next").toObject().value("title").toString(), "Round 2 \u00B7 Heat 1");
    QCOMPARE(r.value("total").toInt(), 2);
    // After one heat car 1 has 1 point and car 2 has 2, so car 2 ranks 2nd.
    QCOMPARE(r.value("rank").toInt(), 2);

    run(race, 4);
    // Once every heat is run there is no next heat. An unknown or empty car id gives an empty
    // object.
    QVERIFY(WebRace::Racer(race, "2").value("next").isNull());
    QVERIFY(WebRace::Racer(race, "99").isEmpty());
    QVERIFY(WebRace::Racer(race, "").isEmpty());
}

void TstWebRace::search()
{
    TWebRace race = makeRace(12);
    race.Racers.append({12, "1X", "Dummy Car", true});
    // Matches the car id or the name: "1" finds cars 1, 10, 11 and 12, plus car 2 by "First1". The
    // dummy car is left out.
    QCOMPARE(column(WebRace::Search(race, "1").value("racers").toArray(), "carId"),
             (QStringList{"1", "2", "10", "11", "12"}));
    // Case is ignored: Last1, Last10 and Last11.
    QCOMPARE(column(WebRace::Search(race, "last1").value("racers").toArray(), "carId"),
             (QStringList{"2", "11", "12"}));
    // A blank query finds nothing. The last argument caps the count at 5.
    QCOMPARE(WebRace::Search(race, "  ").value("racers").toArray().size(), 0);
    QCOMPARE(WebRace::Search(race, "first", 5).value("racers").toArray().size(), 5);
}

void TstWebRace::board_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("header");
    QTest::newRow("line-up") << "Ready"
                             << "grid" << true;
    QTest::newRow("result") << "Done"
                            << "grid" << true;
    QTest::newRow("sweet 16 list") << "Sweet16"
                                   << "grid" << false;
    QTest::newRow("champion") << "Champ"
                              << "memo" << false;
    QTest::newRow("final 4 list") << "Final4"
                                  << "memo" << false;
}

void TstWebRace::board()
{
    QFETCH(QString, status);
    TGridRows grid;
    grid.colCount = 3;
    grid.rows = {{"Lane", "Car ID", "Driver"}, {"1", "    101", "<b>Ava</b>"}};
    // The update id, title, grid text and three memo lines go in.
    const TBoardContent content{"id-1", "Round - 1  Heat - 1", GridText(grid), {"Final 4", "", "101   Ava"}};
    const QJsonObject b = WebRace::Board(content, status);
    QFETCH(QString, layout);
    QFETCH(bool, header);
    QCOMPARE(b.value("layout").toString(), layout);
    QCOMPARE(b.value("header").toBool(), header);
    QCOMPARE(b.value("updateId").toString(), "id-1");
    if (layout == "grid") {
        // Padding blanks go; the text stays as it is (the page shows it as text).
        QCOMPARE(b.value("rows").toArray()[1].toArray()[1].toString(), "101");
        QCOMPARE(b.value("rows").toArray()[1].toArray()[2].toString(), "<b>Ava</b>");
        QVERIFY(b.value("memo").toArray().isEmpty());
    } else {
        QCOMPARE(b.value("memo").toArray().size(), 3);
        QVERIFY(b.value("rows").toArray().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TstWebRace)
#include "tst_webrace.moc"
