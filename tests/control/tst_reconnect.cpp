// The real Velloran on a Firebird server of the test's own that is stopped
// and started under it: nothing entered is lost, nothing is stored twice or
// in part, and no restart of Velloran is needed.
#include "loopback.h"
#include "privatefirebird.h"
#include "testracedb.h"
#include "velloranprocess.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
QString SysdbaPassword()
{
    const QString p = qEnvironmentVariable("FIREBIRD_SYSDBA_PASSWORD");
    return p.isEmpty() ? QStringLiteral("masterkey") : p;
}
}

class TstReconnect : public QObject
{
    Q_OBJECT

    // The finishes of one heat of the race of 16, through the server.
    QStringList Finishes(const QString &database, int heat)
    {
        QStringList out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "check");
            db.setDatabaseName(database);
            db.setUserName("SYSDBA");
            db.setPassword(SysdbaPassword());
            if (!db.open()) {
                out << db.lastError().text();
            } else {
                QSqlQuery q(db);
                q.exec(QString("SELECT FINISH FROM HEATS WHERE RACERS = 16 AND ROUND = 0 AND HEAT_NUMBER = %1 "
                               "ORDER BY LANE_NUMBER")
                           .arg(heat));
                while (q.next())
                    out << (q.value(0).isNull() ? QString("-") : q.value(0).toString());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("check");
        return out;
    }

private slots:
    // Ready, the server stops, Accept: the operator is told, the places stay
    // entered and nothing is stored. The server starts, Accept again: the
    // heat is stored once, whole. Then the server restarts while Velloran is
    // idle, and the next heat goes through without a word.
    void serverStoppedBetweenReadyAndAccept()
    {
        TPrivateFirebird server;
        if (!server.Error().isEmpty())
            QSKIP(qPrintable(server.Error()));
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(16);
        db.Side().close();
        QVERIFY2(server.Start(), qPrintable(server.Log()));
        db.WriteIni({{"Mode", "SERVER"},
                     {"Server", server.Server()},
                     {"Path", db.Dir()},
                     {"Name", "race.fdb"},
                     {"Password", TTestRaceDb::StoredCredential("SYSDBA", SysdbaPassword())}});
        const QString database = server.Server() + ':' + db.DatabaseFile();
        if (Finishes(database, 1).size() != 4)
            QSKIP(qPrintable("SYSDBA cannot log in to the test's server: " + Finishes(database, 1).join(' ')));

        const QString program = db.Dir() + "Velloran";
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));
        TVelloranProcess v(program, OwnLoopbackAddress());
        QVERIFY(v.WaitFor("ready: ").contains("Run Race"));
        v.Send("heat 0 1 2 4 1 3");
        QCOMPARE(v.WaitFor("heat: "), QString("heat: entered"));

        server.Stop();
        v.Send("accept");
        QCOMPARE(v.WaitFor("accept: "), QString("accept: failed 2 4 1 3"));
        const QStringList errors = v.Lines("error: ");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("error: The race database cannot be reached: ") &&
                     errors.first().contains("Retrying."),
                 qPrintable(errors.first()));

        QVERIFY2(server.Start(), qPrintable(server.Log()));
        QCOMPARE(Finishes(database, 1), QStringList({"-", "-", "-", "-"}));
        v.Send("accept");
        // (The program's lines are kept from the start: wait for the new one.)
        QCOMPARE(v.WaitFor("accept: done", 60000), QString("accept: done 2 4 1 3"));
        QCOMPARE(v.Lines("error: ").size(), 1);
        QCOMPARE(Finishes(database, 1), QStringList({"2", "4", "1", "3"}));

        // Restarted while idle: the next heat needs no restart of Velloran.
        server.Stop();
        QVERIFY2(server.Start(), qPrintable(server.Log()));
        v.Send("heat 0 2 4 3 2 1");
        v.Send("accept");
        QCOMPARE(v.WaitFor("accept: done 4 3 2 1", 60000), QString("accept: done 4 3 2 1"));
        QCOMPARE(v.Lines("error: ").size(), 1);
        QCOMPARE(Finishes(database, 2), QStringList({"4", "3", "2", "1"}));
        QCOMPARE(Finishes(database, 1), QStringList({"2", "4", "1", "3"}));

        v.Send("close");
        QVERIFY(v.Process().waitForFinished(60000));
        QCOMPARE(v.Process().exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TstReconnect)
#include "tst_reconnect.moc"
