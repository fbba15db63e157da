/*
 * Tests the standings computed from the seeded meet: row order, each racer's rank, total and
 * stage, which racers are listed, how times count and when the Sweet 16 cut is drawn. Every check
 * reads the meet afresh through TMeetReader and TStandings::Compute, so SQL run at the start of a
 * test shapes the result. The expected values follow from the place totals and times that Seed
 * writes.
 */
#include "seededmeet.h"
#include "tmeetreader.h"
#include "tstandings.h"

#include <QTest>

using namespace SeededMeet;

class TstStandings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestRaceDb> m_db;

    // Reads and computes anew on each call, so it sees every change made to the database before
    // it.
    TStandings standings() { return TStandings::Compute(TMeetReader::Read(*m_db->Dmo())); }

    // Finds a racer's row by driver ID, which Seed makes equal to the racer number. Returns null
    // when the racer is not listed.
    static const TStandingRow *rowOf(const TStandings &s, int racer)
    {
        for (const TStandingRow &r : s.Rows)
            if (r.DriverId == racer)
                return &r;
        return nullptr;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestRaceDb>();
        QVERIFY2(m_db->IsValid(), qPrintable(m_db->Error()));
        Seed(*m_db);
        // After the refresh RacerCount must be 24, the cars of the race size, not the 25 driver
        // rows.
        QCOMPARE(m_db->Dmo()->RacerCount, RaceSize);
    }
    void cleanup() { m_db.reset(); }

    // Totals first, ties listed by car ID as numbers, the racer without a
    // place last; dummy cars and the inactive racer are not listed.
    void orderOfTheRows()
    {
        const TStandings s = standings();
        QStringList cars;
        for (const TStandingRow &r : s.Rows)
            cars << r.CarId;
        // Car 21 is racer 0 with total 4. Within total 5, cars 19 and 20 list in numeric order.
        // Car 1, racer 20, comes last with no places.
        QCOMPARE(cars.join(' '), QString("21 19 20 17 18 15 16 12 13 14 8 9 10 11 4 5 6 7 3 2 1"));
    }

    void racerRow_data()
    {
        QTest::addColumn<int>("racer");
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("heats");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("stage");
        // Cut marks are compared as ints because the data table holds int columns.
        const int in = int(TCutMark::In), tied = int(TCutMark::Tied), out = int(TCutMark::Out);
        QTest::newRow("leader") << 0 << 1 << false << 4 << 4 << in << "Final 4";
        // Racer 1 wins the final yet ranks 2nd on total 5, a rank shared with racer 2; its stage
        // reads Champion.
        QTest::newRow("champion, tied second") << 1 << 2 << true << 4 << 5 << in << "Champion";
        QTest::newRow("tied second") << 2 << 2 << true << 4 << 5 << in << "Final 4";
        QTest::newRow("three tied eighth") << 9 << 8 << true << 4 << 8 << in << "Sweet 16";
        QTest::newRow("four tied 11th, inside") << 13 << 11 << true << 4 << 9 << in << "Sweet 16";
        // Racers 14 to 17 share rank 15 on total 10, but only 14 and 15 reached Sweet 16, so both
        // kinds of tied row are checked.
        QTest::newRow("tied at the cut, picked") << 14 << 15 << true << 4 << 10 << tied << "Sweet 16";
        QTest::newRow("tied at the cut, left out") << 17 << 15 << true << 4 << 10 << tied << "Qualifying";
        QTest::newRow("first below the tie") << 18 << 19 << false << 4 << 11 << out << "Qualifying";
        QTest::newRow("last ranked") << 19 << 20 << false << 4 << 12 << out << "Qualifying";
        // Racer 20 has no places, so rank 0, no heats run and no total.
        QTest::newRow("no finishes: unranked")
            << NoFinishRacer << 0 << false << 0 << 0 << out << "Qualifying";
    }
    void racerRow()
    {
        QFETCH(int, racer);
        const TStandings s = standings();
        const TStandingRow *row = rowOf(s, racer);
        QVERIFY(row);
        QCOMPARE(row->CarId, CarId(racer));
        QCOMPARE(row->Name, Name(racer));
        QTEST(row->Rank, "rank");
        QTEST(row->SharedRank, "shared");
        QTEST(row->HeatsRun, "heats");
        QTEST(row->Total, "total");
        QTEST(int(row->Cut), "cut");
        QTEST(row->Stage, "stage");
        // The average place is the total over the heats run; every ranked racer here ran four, so
        // racer 1 gives 5 / 4 = 1.25.
        QCOMPARE(row->AveragePlace.has_value(), row->HeatsRun > 0);
        if (row->AveragePlace)
            QCOMPARE(*row->AveragePlace, row->Total / 4.0);
    }

    void dummyAndInactiveLeftOut()
    {
        const TStandings s = standings();
        // Exactly the 21 real racers are listed; dummy cars 21 to 23 and car 99 are left out.
        QCOMPARE(s.Rows.size(), RealRacers);
        for (int dummy = RealRacers; dummy < RaceSize; ++dummy)
            QVERIFY(!rowOf(s, dummy));
        for (const TStandingRow &r : s.Rows)
            QVERIFY(r.CarId != "99");
    }

    // Only places count, and only positive times of run lanes.
    void times_data()
    {
        QTest::addColumn<int>("racer");
        QTest::addColumn<double>("best"); // -1: none
        QTest::addColumn<double>("average");
        QTest::newRow("every heat timed") << 0 << 2.5 << 2.503;
        QTest::newRow("no timer") << 5 << -1.0 << -1.0;
        QTest::newRow("a zero is no time") << 6 << 2.56 << (2.56 + 2.562 + 2.566) / 3;
        // Racer 20's time of 1.5 in round 1 has no place, so it counts neither as the best time
        // nor in the average.
        QTest::newRow("time without a place") << NoFinishRacer << -1.0 << -1.0;
    }
    void times()
    {
        QFETCH(int, racer);
        QFETCH(double, best);
        QFETCH(double, average);
        const TStandings s = standings();
        const TStandingRow *row = rowOf(s, racer);
        QVERIFY(row);
        // value_or(-1) maps no time to the -1 used in the data table.
        QCOMPARE(row->BestTime.value_or(-1), best);
        // A tolerance is needed because the average is a sum of times divided by a count.
        QVERIFY(qAbs(row->AverageTime.value_or(-1) - average) < 1e-9);
    }

    void olderDatabaseHasNoTimes()
    {
        // With version 1 the reader reports no times, yet all 124 lanes of race size 24 are still
        // read, and the totals still rank racer 0 first with 4.
        m_db->Dmo()->DatabaseVersion = 1;
        const TMeetData data = TMeetReader::Read(*m_db->Dmo());
        QVERIFY(!data.HasTimes);
        QCOMPARE(data.Lanes.size(), RaceSize * 4 + 16 + 8 + 4);
        for (const TLaneResult &l : data.Lanes)
            QVERIFY(!l.Time);
        QCOMPARE(TStandings::Compute(data).Rows.first().Total, 4);
    }

    // The cut is drawn only once every qualifying heat has a place.
    void cutLine_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("inCount");
        QTest::addColumn<int>("tiedCount");
        QTest::addColumn<int>("tiedPlaces");
        QTest::addColumn<int>("cutTotal");
        // With every heat placed, 14 racers are inside the cut and four on total 10 share the last
        // two places.
        QTest::newRow("four tied for two places") << QString() << true << 14 << 4 << 2 << 10;
        QTest::newRow("one heat not run")
            << "UPDATE HEATS SET FINISH = NULL WHERE RACERS = 24 AND ROUND = 3 AND HEAT_NUMBER = 2" << false
            << 0 << 0 << 0 << 0;
        // One more place in round 0 gives racers 16 and 17 a total of 11. That leaves only 14 and
        // 15 on total 10, so all 16 places are filled with no tie.
        QTest::newRow("tie inside the cut") << "UPDATE HEATS SET FINISH = FINISH + 1 WHERE RACERS = 24 AND "
                                               "ROUND = 0 AND DRIVER_ID IN (16, 17)"
                                            << true << 16 << 0 << 0 << 10;
        QTest::newRow("nothing run yet") << "UPDATE HEATS SET FINISH = NULL" << false << 0 << 0 << 0 << 0;
        // Clearing every qualifying place of racers 16 to 19 leaves heats without a place, so no
        // cut is drawn.
        QTest::newRow("only 16 ranked") << "UPDATE HEATS SET FINISH = NULL WHERE RACERS = 24 AND ROUND < 4 "
                                           "AND DRIVER_ID BETWEEN 16 AND 19"
                                        << false << 0 << 0 << 0 << 0;
    }
    void cutLine()
    {
        QFETCH(QString, change);
        if (!change.isEmpty()) {
            QSqlQuery q(m_db->Side());
            QVERIFY2(q.exec(change), qPrintable(q.lastError().text()));
        }
        const TStandings s = standings();
        QTEST(s.CutDrawn, "drawn");
        QTEST(s.InCount, "inCount");
        QTEST(s.TiedCount, "tiedCount");
        QTEST(s.TiedPlaces, "tiedPlaces");
        QTEST(s.CutTotal, "cutTotal");
        int in = 0;
        for (const TStandingRow &r : s.Rows) {
            // Every row has a cut mark exactly when the cut is drawn.
            QCOMPARE(r.Cut == TCutMark::None, !s.CutDrawn);
            in += r.Cut == TCutMark::In;
        }
        QCOMPARE(in, s.InCount);
        // The rows inside the cut come first.
        for (int i = 0; i < s.InCount; ++i)
            QCOMPARE(s.Rows.at(i).Cut, TCutMark::In);
    }
};

QTEST_GUILESS_MAIN(TstStandings)
#include "tst_standings.moc"
