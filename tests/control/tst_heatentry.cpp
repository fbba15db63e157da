// The place entry rules of one heat, without windows.
#include "heatentry.h"

#include <QtTest>

namespace {
// kinds: one letter a lane, 'c' a car, 'd' a dummy car, 'a' an absent racer's car, '-' no car.
TcsHeatEntry entry(const QString &kinds, const QList<int> &places)
{
    // Always builds exactly four lanes, so kinds and places each need at least four entries. Place
    // is set whatever the kind, so a lane marked '-' can still carry a place.
    TcsHeatEntry e;
    for (int l = 0; l < 4; ++l) {
        e.Lanes[l].HoldsCar = kinds[l] != '-';
        e.Lanes[l].Dummy = kinds[l] == 'd';
        e.Lanes[l].Absent = kinds[l] == 'a';
        e.Lanes[l].Place = places[l];
    }
    return e;
}

// Reads the places back in lane order, so a whole heat compares as one list.
QList<int> places(const TcsHeatEntry &e)
{
    QList<int> p;
    for (const TcsHeatEntry::Lane &l : e.Lanes)
        p << l.Place;
    return p;
}
}

class TstHeatEntry : public QObject
{
    Q_OBJECT
private slots:
    void completion_data();
    void completion();
    void laneList();
};

// Each row builds two fresh entries. The typing path runs NextTypedLane and then FillLastLane, and
// the Accept path runs FillDummyLanes and then MissingLanes. A place of 0 means nothing is entered
// yet, and lanes count from 0. In these rows nextTyped is -1 whenever every raced lane already has
// its place.
void TstHeatEntry::completion_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QList<int>>("entered");
    QTest::addColumn<int>("nextTyped");          // lane the next typed place goes to
    QTest::addColumn<QList<int>>("afterLastLane");  // places after FillLastLane
    QTest::addColumn<QList<int>>("atAccept");       // after FillDummyLanes on what was entered
    QTest::addColumn<QList<int>>("missing");        // raced lanes still without a place at Accept

    // Cars in all four lanes with places 2, 4 and 1 leave only 3, so FillLastLane gives it to lane
    // 3, the lane typing would reach next. Accept alone fills nothing and reports lane 3 as
    // missing.
    QTest::newRow("three places give the fourth") << "cccc" << QList<int>{2, 4, 1, 0} << 3
                                                  << QList<int>{2, 4, 1, 3} << QList<int>{2, 4, 1, 0}
                                                  << QList<int>{3};
    QTest::newRow("a blank lane in the middle") << "cccc" << QList<int>{2, 0, 1, 3} << 1
                                                << QList<int>{2, 4, 1, 3} << QList<int>{2, 0, 1, 3}
                                                << QList<int>{1};
    QTest::newRow("two lanes open: no guess") << "cccc" << QList<int>{2, 0, 1, 0} << 1
                                              << QList<int>{2, 0, 1, 0} << QList<int>{2, 0, 1, 0}
                                              << QList<int>{1, 3};
    // Places 1, 1 and 3 leave both 2 and 4 unused, so the fourth lane is not guessed either way.
    QTest::newRow("a dead heat leaves two places: no guess")
        << "cccc" << QList<int>{1, 1, 3, 0} << 3 << QList<int>{1, 1, 3, 0} << QList<int>{1, 1, 3, 0}
        << QList<int>{3};
    QTest::newRow("dummy lanes take the last places") << "cdcd" << QList<int>{2, 0, 1, 0} << -1
                                                      << QList<int>{2, 0, 1, 0} << QList<int>{2, 3, 1, 4}
                                                      << QList<int>{};
    QTest::newRow("one car and two dummies: a place gives the rest")
        << "ccdd" << QList<int>{2, 0, 0, 0} << 1 << QList<int>{2, 1, 3, 4} << QList<int>{2, 0, 3, 4}
        << QList<int>{1};
    QTest::newRow("a dummy placed by hand keeps its place")
        << "cccd" << QList<int>{4, 1, 2, 3} << -1 << QList<int>{4, 1, 2, 3} << QList<int>{4, 1, 2, 3}
        << QList<int>{};
    // Typing passes over the absent lanes 0 and 3. With lane 1 on place 2, lane 2 is the only
    // raced lane left and gets 1. The absent lanes then take 3 and 4 in lane order, and at Accept
    // they do so even while lane 2 is still blank.
    QTest::newRow("an absent racer's lane is skipped and takes the last place")
        << "acca" << QList<int>{0, 2, 0, 0} << 2 << QList<int>{3, 2, 1, 4} << QList<int>{3, 2, 0, 4}
        << QList<int>{2};
    QTest::newRow("absent racer and dummy share the last places")
        << "cacd" << QList<int>{1, 0, 2, 0} << -1 << QList<int>{1, 0, 2, 0} << QList<int>{1, 3, 2, 4}
        << QList<int>{};
    QTest::newRow("an absent racer's place already entered stays")
        << "acca" << QList<int>{1, 3, 0, 0} << 2 << QList<int>{1, 3, 2, 4} << QList<int>{1, 3, 0, 4}
        << QList<int>{2};
    // Lane 2 holds no car, so it is never the next typed lane and never reported missing. Its
    // place stays 0 on both paths.
    QTest::newRow("a lane without a car needs nothing") << "cc-c" << QList<int>{3, 1, 0, 0} << 3
                                                        << QList<int>{3, 1, 0, 0} << QList<int>{3, 1, 0, 0}
                                                        << QList<int>{3};
}

void TstHeatEntry::completion()
{
    QFETCH(QString, kinds);
    QFETCH(QList<int>, entered);
    QFETCH(int, nextTyped);
    QFETCH(QList<int>, afterLastLane);
    QFETCH(QList<int>, atAccept);
    QFETCH(QList<int>, missing);

    // Two separate entries are needed because FillLastLane changes the places that the Accept path
    // must still see as typed.
    TcsHeatEntry typed = entry(kinds, entered);
    QCOMPARE(typed.NextTypedLane(), nextTyped);
    typed.FillLastLane();
    QCOMPARE(places(typed), afterLastLane);

    TcsHeatEntry accepted = entry(kinds, entered);
    accepted.FillDummyLanes();
    QCOMPARE(places(accepted), atAccept);
    QCOMPARE(accepted.MissingLanes(), missing);
}

void TstHeatEntry::laneList()
{
    // Three lanes share place 1. LaneList takes lane indexes from 0 and names them from 1, joining
    // the last one with "and".
    TcsHeatEntry e = entry("cccc", {1, 3, 1, 1});
    const QList<TcsHeatEntry::Shared> shared = e.SharedPlaces();
    QCOMPARE(shared.size(), 1);
    QCOMPARE(shared[0].Place, 1);
    QCOMPARE(TcsHeatEntry::LaneList(shared[0].Lanes), QString("Lanes 1, 3 and 4"));
    QCOMPARE(TcsHeatEntry::LaneList({1}), QString("Lane 2"));
    QCOMPARE(TcsHeatEntry::LaneList({0, 3}), QString("Lanes 1 and 4"));
}

QTEST_APPLESS_MAIN(TstHeatEntry)
#include "tst_heatentry.moc"
