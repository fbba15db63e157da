// The race database on a small disk that fills up mid-meet (run by
// on_small_disk.sh): the failure is reported, nothing already stored is
// lost, and the same heat is accepted once space is freed.
#include "heatspage.h"
#include "messages.h"
#include "tdmo.h"
#include "testracedb.h"

#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {
// Fills the disk holding folder; returns the filler's name.
QString FillDisk(const QString &folder)
{
    const QString name = folder + "/filler";
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    const QByteArray block(64 * 1024, 'x');
    while (f.write(block) == block.size() && f.flush())
        ;
    const QByteArray small(512, 'x');
    while (f.write(small) == small.size() && f.flush())
        ;
    f.close();
    return name;
}

QStringList Rows(TTestRaceDb &db, const char *sql)
{
    QStringList out;
    QSqlQuery q(db.Side());
    q.exec(QLatin1String(sql));
    while (q.next())
        out << q.value(0).toString() + '|' + q.value(1).toString();
    return out;
}
}

class TstDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskIsReportedAndNothingIsLost()
    {
        if (qEnvironmentVariableIsEmpty("VELLORAN_SMALL_DISK"))
            QSKIP("run through on_small_disk.sh");
        TTestRaceDb db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QVERIFY(db.DatabaseFile().startsWith(qEnvironmentVariable("VELLORAN_SMALL_DISK")));
        db.AddSeededRace(152);
        QSqlQuery(db.Side()).exec("UPDATE HEATS SET FINISH = LANE_NUMBER + 1 WHERE ROUND = 0");
        DMO->RefreshRacerCount();
        const QStringList heatsBefore = Rows(db, "SELECT HID, FINISH FROM HEATS ORDER BY HID");
        const QStringList driversBefore = Rows(db, "SELECT DID, CAR_ID FROM DRIVERS ORDER BY DID");

        TScriptedPrompter prompter;
        TPrompterScope scope(&prompter);
        THeatsPage page;
        QVERIFY(page.RunRace1Click());
        page.RoundPC->setCurrentIndex(1);

        const QString filler = FillDisk(qEnvironmentVariable("VELLORAN_SMALL_DISK"));
        // Thousands of racers need new pages the full disk cannot give.
        QList<TDriverImportRow> rows;
        for (int i = 0; i < 20000; ++i)
            rows << TDriverImportRow{i + 1, QString::number(5000 + i), QString("Surname%1").arg(i),
                                     QString("Given%1").arg(i)};
        bool refused = false;
        try {
            DMO->ImportDrivers(rows, false);
        } catch (const std::exception &e) {
            refused = true;
            qInfo("full disk: %s", e.what());
        }
        QVERIFY2(refused, "the disk never filled");
        // Accept on the full disk is refused with the reason; the heat's
        // stored finishes stay as they were and the places stay entered.
        const char *heatSql =
            "SELECT HID, FINISH FROM HEATS WHERE RACERS = 152 AND ROUND = 1 AND HEAT_NUMBER = 0 "
            "ORDER BY LANE_NUMBER";
        const QStringList heatBefore = Rows(db, heatSql);
        QCOMPARE(heatBefore.size(), 4);
        QTest::mouseClick(page.ReadyBTN, Qt::LeftButton);
        for (int lane = 0; lane < 4; ++lane)
            page.PlaceClick(lane * 4 + lane);
        // Tried twice before any space is freed: refused both times, no hang.
        for (int attempt = 0; attempt < 2; ++attempt) {
            prompter.errors.clear();
            QTest::mouseClick(page.AcceptBTN, Qt::LeftButton);
            QVERIFY2(page.AcceptBTN->isEnabled(), "the heat was accepted on a full disk");
            QCOMPARE(prompter.errors.size(), 1);
            QVERIFY2(prompter.errors.first().startsWith("The heat's result was not stored") &&
                         prompter.errors.first().contains("No space left on device"),
                     qPrintable(prompter.errors.first()));
            QCOMPARE(Rows(db, heatSql), heatBefore);
        }

        // Space is freed: the same heat, Accepted again, is stored once and
        // whole, and the meet goes on without a restart.
        QVERIFY(QFile::remove(filler));
        prompter.errors.clear();
        QTest::mouseClick(page.AcceptBTN, Qt::LeftButton);
        QCOMPARE(prompter.errors, QStringList());
        QVERIFY(!page.AcceptBTN->isEnabled());
        QStringList heatAfter;
        for (int lane = 0; lane < 4; ++lane)
            heatAfter << heatBefore[lane].section('|', 0, 0) + '|' + QString::number(lane + 1);
        QCOMPARE(Rows(db, heatSql), heatAfter);
        QCOMPARE(Rows(db, "SELECT HEAT_NUMBER, CS_STATUS FROM SYSTEM WHERE SID = 1"), QStringList{"0|Done"});

        // Nothing stored before is lost; the roster is as it was.
        QCOMPARE(Rows(db, "SELECT DID, CAR_ID FROM DRIVERS ORDER BY DID"), driversBefore);
        QStringList heatsNow = Rows(db, "SELECT HID, FINISH FROM HEATS ORDER BY HID");
        QStringList expected = heatsBefore;
        for (int lane = 0; lane < 4; ++lane)
            expected.replace(expected.indexOf(heatBefore[lane]), heatAfter[lane]);
        QCOMPARE(heatsNow, expected);

        // With space again the roster import goes through.
        QVERIFY(DMO->ImportDrivers(rows.mid(0, 2000), false));
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM DRIVERS").toInt(), driversBefore.size() + 2000);
    }
};

QTEST_MAIN(TstDiskFull)
#include "tst_diskfull.moc"
