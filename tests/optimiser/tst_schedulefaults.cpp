// The plain-words account of what a qualifying schedule still has.
#include "schedulefaults.h"

#include <QtTest>

class TstScheduleFaults : public QObject
{
    Q_OBJECT
private slots:
    void faults_data();
    void faults();
};

void TstScheduleFaults::faults_data()
{
    QTest::addColumn<QList<int>>("rounds");  // 8 racers: each round as 8 genes
    QTest::addColumn<int>("dummies");        // the last racers are dummy cars
    QTest::addColumn<QString>("words");
    const QList<int> r0 = {0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("one round has no fault") << r0 << 0 << "";
    QTest::newRow("one round, a dummy car") << r0 << 1 << "";
    // Two of a heat meet again: so must the other two.
    QTest::newRow("pairs meet twice") << r0 + QList<int>{0, 1, 4, 5, 2, 6, 3, 7} << 0
                                      << "8 racers meet a racer more than once";
    QTest::newRow("a racer meets the dummy car twice")
        << r0 + QList<int>{0, 1, 4, 7, 2, 3, 5, 6} << 1
        << "6 racers meet a racer more than once; 1 racer meets dummy cars more than once";
    QTest::newRow("two dummy cars meet") << r0 << 2
                                         << "2 racers meet dummy cars more than once; dummy cars meet each other 1 time";
}

void TstScheduleFaults::faults()
{
    QFETCH(QList<int>, rounds);
    QFETCH(int, dummies);
    QFETCH(QString, words);
    std::vector<std::int32_t> genes(rounds.begin(), rounds.end());
    std::vector<bool> dummy(8, false);
    for (int i = 8 - dummies; i < 8; ++i)
        dummy[std::size_t(i)] = true;
    QCOMPARE(ScheduleFaults(genes, 8, dummy), words);
}

QTEST_APPLESS_MAIN(TstScheduleFaults)
#include "tst_schedulefaults.moc"
