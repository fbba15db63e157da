#include "environment.h"
#include "messages.h"
#include "tdmo.h"
#include "testracedb.h"

#include <QSqlQuery>
#include <QtTest>

class TstDataModule : public QObject
{
    Q_OBJECT
private slots:
    void assignDriverIdsAddsDummyCars_data();
    void assignDriverIdsAddsDummyCars();
};

void TstDataModule::assignDriverIdsAddsDummyCars_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("dummies");
    QTest::newRow("13 racers get three") << 13 << 3;
    QTest::newRow("16 racers get none") << 16 << 0;
}

void TstDataModule::assignDriverIdsAddsDummyCars()
{
    QFETCH(int, active);
    QFETCH(int, dummies);
    TTestRaceDb db;
    QVERIFY2(db.IsValid(), qPrintable(db.Error()));
    QVERIFY(DMO && DMO->Connected());
    db.AddRacers(active);
    db.AddRacers(2, false, 100);
    DMO->PrepareTables();
    DMO->AssignDriverIds();
    DMO->RefreshRacerCount();
    QCOMPARE(DMO->RacerCount, active + dummies);
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'T'").toInt(), dummies);
    QCOMPARE(db.Scalar("SELECT MAX(DRIVER_ID) FROM DRIVERS").toInt(), active + dummies - 1);
}

QTEST_MAIN(TstDataModule)
#include "tst_datamodule.moc"
