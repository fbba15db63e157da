/*
 * Tests TintegerList and TDoubleList. Both have indexed Get and Put, where Put past the end pads
 * with zeros, and Add returns the new index. TintegerList also has a cursor that First, Next, Eof
 * and Current walk over. Bad indexes raise EListError with the index in the message. Clear empties
 * the list and resets the cursor. Shuffle draws from the shared generator seeded by RandSeed.
 */
#include "random.h"
#include "tdoublelist.h"
#include "tintegerlist.h"

#include <QtTest>

namespace {
// Reads every element through Get, so a list can be compared as a QList.
QList<int> items(const TintegerList &l)
{
    QList<int> out;
    for (int i = 0; i < l.Count(); ++i)
        out << l.Get(i);
    return out;
}
} // namespace

class TestLists : public QObject
{
    Q_OBJECT
private slots:
    // Put(3, 7) on an empty list pads indexes 0 to 2 with zeros and moves the cursor to 3.
    void putPastTheEndFillsZerosAndMovesCursor()
    {
        TintegerList l;
        l.Put(3, 7);
        QCOMPARE(items(l), (QList<int>{0, 0, 0, 7}));
        QCOMPARE(l.Cursor(), 3);
        QVERIFY(!l.Eof());
        QCOMPARE(l.Current(), 7);
        QCOMPARE(l.CurrentAsText(), QString("7"));
    }

    void walkAndAdd()
    {
        TintegerList l;
        QCOMPARE(l.Add(5), 0);
        QCOMPARE(l.Add(-6), 1);
        QStringList seen;
        for (l.First(); !l.Eof(); l.Next())
            seen << l.CurrentAsText();
        QCOMPARE(seen, (QStringList{"5", "-6"}));
    }

    // Put(-2, 9) throws, yet the cursor is left at -2 and the contents are unchanged.
    void indexErrors()
    {
        TintegerList l;
        l.Add(1);
        QVERIFY_THROWS_EXCEPTION(EListError, l.Get(1));
        QVERIFY_THROWS_EXCEPTION(EListError, l.Get(-1));
        l.Next();
        QVERIFY(l.Eof());
        QVERIFY_THROWS_EXCEPTION(EListError, l.Current());
        QVERIFY_THROWS_EXCEPTION(EListError, l.Put(-2, 9));
        QCOMPARE(l.Cursor(), -2);
        QCOMPARE(items(l), QList<int>{1});
        try {
            l.Get(4);
            QFAIL("no list-index error");
        } catch (const EListError &e) {
            QCOMPARE(QString(e.what()), QString("List index out of bounds (4)"));
        }
    }

    // Clear resets the cursor to 0, so the next Add becomes Current.
    void clearKeepsListUsable()
    {
        TintegerList l;
        l.Add(1);
        l.Add(2);
        l.Next();
        l.Clear();
        QVERIFY(l.Eof());
        QCOMPARE(l.Count(), 0);
        QCOMPARE(l.Cursor(), 0);
        l.Add(3);
        QCOMPARE(l.Current(), 3);
    }

    // With one element nothing is swapped, and the cursor stays where Next left it.
    void shuffleOfOneDoesNothing()
    {
        TintegerList l;
        l.Add(42);
        l.Next();
        RandSeed(1);
        l.Shuffle();
        QCOMPARE(items(l), QList<int>{42});
        QCOMPARE(l.Cursor(), 1);
    }

    // After Shuffle the cursor is 0, which is n - 2 for two elements. Over 4000 runs the swap
    // count must land between 1800 and 2200.
    void shuffleOfTwoSwapsAboutHalfTheTime()
    {
        RandSeed(12345);
        int swapped = 0;
        const int runs = 4000;
        for (int k = 0; k < runs; ++k) {
            TintegerList l;
            l.Add(1);
            l.Add(2);
            l.Shuffle();
            QCOMPARE(l.Cursor(), 0);
            QList<int> got = items(l);
            QVERIFY(got == (QList<int>{1, 2}) || got == (QList<int>{2, 1}));
            swapped += got.front() == 2;
        }
        QVERIFY2(swapped > runs * 45 / 100 && swapped < runs * 55 / 100,
                 qPrintable(QString::number(swapped)));
    }

    void shuffleFollowsTheDrawsOfTheSharedGenerator()
    {
        // Replays the draws: step i swaps i with a position from the whole list.
        const int n = 10;
        RandSeed(99);
        QList<int> expected;
        for (int i = 0; i < n; ++i)
            expected << i * 10;
        // Step i swaps position i with Random(n), drawn over the whole list, for i from 0 to n -
        // 2. Both runs reseed with 99, so the draws match. The cursor ends at the last step, n - 2
        // = 8.
        for (int i = 0; i < n - 1; ++i)
            expected.swapItemsAt(i, Random(n));

        TintegerList l;
        for (int i = 0; i < n; ++i)
            l.Add(i * 10);
        RandSeed(99);
        l.Shuffle();
        QCOMPARE(items(l), expected);
        QCOMPARE(l.Cursor(), n - 2);
    }

    // Put within range replaces an element without changing Count. Put past the end pads with 0.0.
    void doubleListFillsGaps()
    {
        TDoubleList d;
        QCOMPARE(d.Add(2.5), 0);
        QCOMPARE(d.Get(0), 2.5);
        d.Put(2, 1.5);
        QCOMPARE(d.Count(), 3);
        QCOMPARE(d.Get(1), 0.0);
        QCOMPARE(d.Get(2), 1.5);

        TDoubleList e;
        e.Put(5, 9.0);
        QCOMPARE(e.Count(), 6);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(e.Get(i), 0.0);
        e.Put(1, 4.0);
        QCOMPARE(e.Count(), 6);
        QVERIFY_THROWS_EXCEPTION(EListError, e.Get(6));
        QVERIFY_THROWS_EXCEPTION(EListError, e.Put(-1, 0.0));
    }
};

QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
