// Backups of the race database while the data module has it open, and
// restoring them.
#include "tbackupscheduler.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tracebackup.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QSqlDatabase OpenFile(const QString &name, const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", name);
    db.setDatabaseName(file);
    db.setUserName("SYSDBA");
    db.open();
    return db;
}
}

class TstBackup : public QObject
{
    Q_OBJECT

private slots:
    // Taken while the data module holds the database (and a write of another
    // heat is under way in its open transaction): restored, every row equals
    // the committed original's.
    void backupDuringAMeetRestoresEqualRows()
    {
        TTestRaceDb db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(16);
        QSqlQuery(db.Side()).exec("UPDATE HEATS SET FINISH = LANE_NUMBER + 1, FINISH_TIME = 2.5 WHERE ROUND = 0");
        DMO->SetRaceStatus(0, 1, "Ready");
        const QStringList original = TTestRaceDb::Contents(db.Side());
        QVERIFY(original.size() > 80);

        DMO->ImmediateTR.StartTransaction();
        QSqlQuery uncommitted(DMO->MainDB);
        QVERIFY(uncommitted.exec("UPDATE HEATS SET FINISH = 4 WHERE ROUND = 1"));
        QTemporaryDir out;
        const QString file = out.filePath("meet.fbk");
        RaceBackup::Backup(TBackupTarget::Of(DMO->MainDB), file);
        DMO->ImmediateTR.Rollback();
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(!QFile::exists(file + ".part"));

        const QString restored = out.filePath("restored.fdb");
        RaceBackup::RestoreToFile(file, restored);
        {
            QSqlDatabase copy = OpenFile("restored", restored);
            QVERIFY2(copy.isOpen(), qPrintable(copy.lastError().text()));
            QCOMPARE(TTestRaceDb::Contents(copy), original);
            copy.close();
        }
        QSqlDatabase::removeDatabase("restored");
    }

    // The rotating folder keeps the newest 20; a folder that cannot be
    // written is an error naming it, and leaves no half file.
    void rotationKeepsTheNewestAndFailuresSaySo()
    {
        TTestRaceDb db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QTemporaryDir out;
        const QString folder = out.filePath("backups");
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 25; ++i) {
            QFile old(RaceBackup::RotatingName(folder, QDateTime(QDate(2020, 1, 1), QTime(10, i))));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        const QString newest = RaceBackup::BackupRotating(TBackupTarget::Of(DMO->MainDB), folder);
        const QStringList kept = RaceBackup::List(folder);
        QCOMPARE(kept.size(), RaceBackup::Kept);
        QCOMPARE(kept.first(), newest);
        QVERIFY(kept.last().endsWith("-20200101-100600-000.fbk"));

        QFile blocker(out.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString target = out.filePath("not-a-folder/x.fbk");
        try {
            RaceBackup::Backup(TBackupTarget::Of(DMO->MainDB), target);
            QFAIL("a backup into a file as folder succeeded");
        } catch (const TDatabaseError &e) {
            QVERIFY2(e.Text().contains(target), qPrintable(e.Text()));
        }
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"not-a-folder"});
    }

    // Restoring over the database the program uses (its connections closed
    // first) brings back the backup's rows; a file that is no backup changes
    // nothing.
    void restoreOverReplacesTheDatabase()
    {
        TTestRaceDb db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(8);
        const QStringList original = TTestRaceDb::Contents(db.Side());
        QTemporaryDir out;
        const QString file = out.filePath("before.fbk");
        RaceBackup::Backup(TBackupTarget::Of(DMO->MainDB), file);
        QSqlQuery(db.Side()).exec("DELETE FROM HEATS");
        const TBackupTarget target = TBackupTarget::Of(DMO->MainDB);
        db.CloseDataModule();
        db.Side().close();

        QFile junk(out.filePath("junk.fbk"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a backup");
        junk.close();
        QVERIFY_THROWS_EXCEPTION(TDatabaseError, RaceBackup::RestoreOver(junk.fileName(), target));
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS").toInt(), 0);
        db.Side().close();

        RaceBackup::RestoreOver(file, target);
        QCOMPARE(TTestRaceDb::Contents(db.Side()), original);
        QCOMPARE(QDir(db.Dir()).entryList({"*.restoring", "*.replaced"}), QStringList());
    }

    // Accepted heats in quick succession make one backup now and one when the
    // minute is up, each on its own thread; closing writes one more.
    void scheduledBackupsAreSpacedAndTakenOnClose()
    {
        TTestRaceDb db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QTemporaryDir out;
        TBackupScheduler &s = RaceBackups();
        s.Folder = out.filePath("rotating");
        s.IntervalMs = 1500;
        QSignalSpy done(&s, &TBackupScheduler::BackupDone);
        s.HeatAccepted();
        QVERIFY(s.Running() || done.size() == 1);
        s.HeatAccepted();
        s.HeatAccepted();
        QVERIFY(done.wait(30000));
        QCOMPARE(RaceBackup::List(s.Folder).size(), 1);
        QVERIFY(done.wait(30000));
        QCOMPARE(done.size(), 2);
        QCOMPARE(done.at(1).at(1).toString(), QString());
        QCOMPARE(RaceBackup::List(s.Folder).size(), 2);
        QCOMPARE(s.BackupOnClose(), QString());
        QCOMPARE(RaceBackup::List(s.Folder).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
