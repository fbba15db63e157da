// "Restore from backup" on a race database reached through the Firebird
// server on 127.0.0.1 (the one the test command starts), in a database of
// the test's own there. Skipped without that server.
#include "messages.h"
#include "tbackupscheduler.h"
#include "tdatabasemenu.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tracebackup.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool Exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

bool SharedServerListening()
{
    QTcpSocket s;
    s.connectToHost("127.0.0.1", 3050);
    return s.waitForConnected(2000);
}

// The server opens the database file from now on: this process lets go of
// it, the server's own user may read and write it, and DBName.ini names it
// through the server.
bool ServeThroughServer(TTestRaceDb &db)
{
    db.Side().close();
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (!QFile::setPermissions(db.Dir(), all) ||
        !QFile::setPermissions(db.DatabaseFile(), all & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)))
        return false;
    db.WriteIni({{"Server", "127.0.0.1"},
                 {"Path", db.Dir()},
                 {"Name", "race.fdb"},
                 {"Password", TTestRaceDb::StoredCredential(
                                  "SYSDBA", qEnvironmentVariable("FIREBIRD_SYSDBA_PASSWORD", "masterkey"))}});
    return true;
}

// Overwrites the file's first pages with junk; returns what the file then holds.
QByteArray Damage(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return {};
    f.write(QByteArray(8192, 'x'));
    f.close();
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
} // namespace

class TstRestoreServer : public QObject
{
    Q_OBJECT

private slots:
    void restoreFromBackupOntoAServerDatabase()
    {
        if (!SharedServerListening())
            QSKIP("no Firebird server on 127.0.0.1:3050 (the test command starts one)");
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(16);
        QVERIFY(Exec(db.Side(), "UPDATE HEATS SET FINISH = LANE_NUMBER + 1 WHERE ROUND = 0"));
        QVERIFY(ServeThroughServer(db));
        TDMO *dmo = db.OpenDataModule();
        if (!dmo->Connected())
            QSKIP("cannot open the test's database through the server (SYSDBA's password?)");
        QCOMPARE(dmo->MainDB.databaseName(), "127.0.0.1:" + db.DatabaseFile());
        dmo->PrepareTables();

        QTemporaryDir out;
        RaceBackups().Folder = out.filePath("rotating");
        const QString backup = out.filePath("meet.fbk");
        RaceBackup::Backup(TBackupTarget::Of(dmo->MainDB), backup);
        const QStringList original = TTestRaceDb::Contents(dmo->MainDB);
        QVERIFY(original.size() > 80);

        // The meet goes on after the backup: these are what the restore
        // replaces (and what the kept backup of the replaced one holds).
        QVERIFY(Exec(dmo->MainDB, "UPDATE HEATS SET FINISH = 5 - LANE_NUMBER WHERE ROUND = 1"));
        QVERIFY(Exec(dmo->MainDB, "DELETE FROM DRIVERS WHERE CAR_ID = '100'"));
        QVERIFY(Exec(dmo->MainDB, "UPDATE SYSTEM SET CS_STATUS = 'Done', ROUND_NUMBER = 1 WHERE SID = 1"));
        const QStringList replaced = TTestRaceDb::Contents(dmo->MainDB);
        QVERIFY(replaced != original);

        TScriptedPrompter prompter;
        TPrompterScope scope(&prompter);
        prompter.fileNames << backup;
        prompter.answers << QMessageBox::Yes;
        QWidget parent;
        TDatabaseMenu menu(&parent);
        QSignalSpy restored(&menu, &TDatabaseMenu::DatabaseRestored);
        menu.RestoreFromBackup1Click();
        QCOMPARE(restored.size(), 1);
        QCOMPARE(prompter.errors, QStringList());
        QCOMPARE(prompter.questions.size(), 1);
        QVERIFY2(prompter.questions.first().contains(db.DatabaseFile()),
                 qPrintable(prompter.questions.first()));

        // The data module works on the restored database, on the server.
        QVERIFY(dmo->Connected());
        QCOMPARE(dmo->MainDB.databaseName(), "127.0.0.1:" + db.DatabaseFile());
        QCOMPARE(TTestRaceDb::Contents(dmo->MainDB), original);
        QCOMPARE(TTestRaceDb::Contents(dmo->SystemDB), original);
        dmo->SetRaceStatus(2, 3, "Ready");

        // The replaced database was kept as a backup first, and it restores.
        const QStringList kept = RaceBackup::List(RaceBackups().Folder);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY2(prompter.messages.first().contains("The replaced one is kept as " + kept.first()),
                 qPrintable(prompter.messages.first()));
        const QString check = out.filePath("replaced.fdb");
        RaceBackup::RestoreToFile(kept.first(), check);
        {
            QSqlDatabase side = QSqlDatabase::addDatabase("QIBASE", "kept");
            side.setDatabaseName(check);
            side.setUserName("SYSDBA");
            QVERIFY(side.open());
            QCOMPARE(TTestRaceDb::Contents(side), replaced);
            side.close();
        }
        QSqlDatabase::removeDatabase("kept");
        db.CloseDataModule();
    }

    // A server database that did not open (damaged) cannot be read into a
    // backup: the operator is told so and asked again; No leaves it as it was.
    void restoreOverAServerDatabaseThatDidNotOpen_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("kept as it was") << false;
        QTest::newRow("replaced anyway") << true;
    }

    void restoreOverAServerDatabaseThatDidNotOpen()
    {
        QFETCH(bool, replace);
        if (!SharedServerListening())
            QSKIP("no Firebird server on 127.0.0.1:3050 (the test command starts one)");
        TScriptedPrompter prompter;
        TPrompterScope scope(&prompter);
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(16);
        QVERIFY(ServeThroughServer(db));
        TDMO *before = db.OpenDataModule();
        if (!before->Connected())
            QSKIP("cannot open the test's database through the server (SYSDBA's password?)");
        before->PrepareTables();
        const QStringList original = TTestRaceDb::Contents(before->MainDB);
        QTemporaryDir out;
        const QString backup = out.filePath("meet.fbk");
        RaceBackup::Backup(TBackupTarget::Of(before->MainDB), backup);
        db.CloseDataModule();
        const QByteArray broken = Damage(db.DatabaseFile());
        QVERIFY(!broken.isEmpty());
        TDMO *dmo = db.OpenDataModule();
        QVERIFY(!dmo->Connected());
        prompter.errors.clear();

        RaceBackups().Folder = out.filePath("rotating");
        prompter.fileNames << backup;
        prompter.answers << QMessageBox::Yes << (replace ? QMessageBox::Yes : QMessageBox::No);
        QWidget parent;
        TDatabaseMenu menu(&parent);
        menu.RestoreFromBackup1Click();
        QCOMPARE(prompter.errors, QStringList());
        QCOMPARE(prompter.questions.size(), 2);
        QVERIFY2(prompter.questions.last().contains("could not be kept as a backup") &&
                     prompter.questions.last().contains("Nothing of the database as it is now is kept"),
                 qPrintable(prompter.questions.last()));
        if (replace) {
            QVERIFY(dmo->Connected());
            QCOMPARE(TTestRaceDb::Contents(dmo->MainDB), original);
            QCOMPARE(prompter.messages.size(), 1);
            QVERIFY2(!prompter.messages.first().contains("kept as"), qPrintable(prompter.messages.first()));
        } else {
            QVERIFY(!dmo->Connected());
            QCOMPARE(prompter.messages.size(), 0);
            QFile f(db.DatabaseFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll() == broken);
        }
        db.CloseDataModule();
    }

    // The database file on this computer did not open at start-up (damaged
    // or lost): "Restore from backup..." puts the backup in its place and
    // opens it, and a damaged file is kept as it was.
    void restoreOverALocalFileThatDidNotOpen_data()
    {
        QTest::addColumn<bool>("damaged"); // else missing
        QTest::newRow("damaged") << true;
        QTest::newRow("missing") << false;
    }

    void restoreOverALocalFileThatDidNotOpen()
    {
        QFETCH(bool, damaged);
        TScriptedPrompter prompter;
        TPrompterScope scope(&prompter);
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(16);
        QVERIFY(Exec(db.Side(), "UPDATE HEATS SET FINISH = LANE_NUMBER + 1 WHERE ROUND = 0"));
        db.Side().close();
        // Backed up as the program had it open (its start-up adds rows).
        TDMO *before = db.OpenDataModule();
        QVERIFY(before->Connected());
        before->PrepareTables();
        const QStringList original = TTestRaceDb::Contents(before->MainDB);
        QTemporaryDir out;
        const QString backup = out.filePath("meet.fbk");
        RaceBackup::Backup(TBackupTarget::Of(before->MainDB), backup);
        db.CloseDataModule();
        QByteArray broken;
        if (damaged) {
            broken = Damage(db.DatabaseFile());
            QVERIFY(!broken.isEmpty());
        } else {
            QVERIFY(QFile::remove(db.DatabaseFile()));
        }
        TDMO *dmo = db.OpenDataModule();
        QVERIFY(!dmo->Connected());
        QCOMPARE(prompter.errors.size(), 1); // the start-up message
        prompter.errors.clear();

        RaceBackups().Folder = out.filePath("rotating");
        prompter.fileNames << backup;
        prompter.answers << QMessageBox::Yes;
        QWidget parent;
        TDatabaseMenu menu(&parent);
        menu.RestoreFromBackup1Click();
        QCOMPARE(prompter.errors, QStringList());
        QVERIFY(dmo->Connected());
        QCOMPARE(TTestRaceDb::Contents(dmo->MainDB), original);
        dmo->SetRaceStatus(1, 2, "Ready");
        QCOMPARE(prompter.messages.size(), 1);
        const QStringList kept = QDir(RaceBackups().Folder).entryList(QDir::Files);
        if (damaged) {
            QCOMPARE(kept.size(), 1);
            const QString file = RaceBackups().Folder + '/' + kept.first();
            QVERIFY2(prompter.messages.first().contains("The replaced one is kept as " + file),
                     qPrintable(prompter.messages.first()));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll() == broken);
        } else {
            QCOMPARE(kept, QStringList());
        }
        db.CloseDataModule();
    }
};

QTEST_MAIN(TstRestoreServer)
#include "tst_restoreserver.moc"
