// The real Velloran on a Firebird server that is stopped and started under
// it: nothing entered is lost, nothing is stored twice or in part, and no
// restart of Velloran is needed. Once on the server the test command starts
// on 127.0.0.1:3050 (so this test runs alone), once on a server of its own.
#include "loopback.h"
#include "privatefirebird.h"
#include "testracedb.h"
#include "velloranprocess.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
QString SysdbaPassword()
{
    const QString p = qEnvironmentVariable("FIREBIRD_SYSDBA_PASSWORD");
    return p.isEmpty() ? QStringLiteral("masterkey") : p;
}

bool SharedServerListening()
{
    QTcpSocket s;
    s.connectToHost("127.0.0.1", 3050);
    return s.waitForConnected(2000);
}

// The test command's server, stopped and started through its script; started
// again whatever happens, so the tests after this one find it.
class TSharedFirebird
{
public:
    ~TSharedFirebird() { Script("up"); }
    bool Stop()
    {
        if (!Script("down"))
            return false;
        for (int i = 0; i < 50 && SharedServerListening(); ++i)
            QThread::msleep(200);
        return !SharedServerListening();
    }
    bool Start() { return Script("up") && SharedServerListening(); }
    QString Log() const { return m_log; }

private:
    bool Script(const QString &action)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("bash", {VELLORAN_SOURCE_DIR "/scripts/firebird-server.sh", action});
        p.waitForFinished(60000);
        m_log += QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString m_log;
};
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
    void serverStoppedBetweenReadyAndAccept_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("the test command's server") << true;
        QTest::newRow("a server of the test's own") << false;
    }

    // Ready, the server stops, Accept: the operator is told, the places stay
    // entered and nothing is stored. The server starts, Accept again: the
    // heat is stored once, whole. Then the server restarts while Velloran is
    // idle, and the next heat goes through without a word.
    void serverStoppedBetweenReadyAndAccept()
    {
        QFETCH(bool, shared);
        std::unique_ptr<TPrivateFirebird> own;
        std::unique_ptr<TSharedFirebird> common;
        std::function<bool()> start, stop;
        std::function<QString()> log;
        QString serverPart;
        if (shared) {
            if (!SharedServerListening())
                QSKIP("no Firebird server on 127.0.0.1:3050 (the test command starts one)");
            common = std::make_unique<TSharedFirebird>();
            start = [&] { return common->Start(); };
            stop = [&] { return common->Stop(); };
            log = [&] { return common->Log(); };
            serverPart = "127.0.0.1";
        } else {
            own = std::make_unique<TPrivateFirebird>();
            if (!own->Error().isEmpty())
                QSKIP(qPrintable(own->Error()));
            start = [&] { return own->Start(); };
            stop = [&] { own->Stop(); return true; };
            log = [&] { return own->Log(); };
            serverPart = own->Server();
        }
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        db.AddSeededRace(16);
        db.Side().close();
        if (shared) {
            // That server runs as its own user: it must reach the folder and the file.
            const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                             QFile::ExeOther;
            QVERIFY(QFile::setPermissions(db.Dir(), all));
            QVERIFY(QFile::setPermissions(db.DatabaseFile(), all & ~(QFile::ExeOwner | QFile::ExeGroup |
                                                                      QFile::ExeOther)));
        } else {
            QVERIFY2(start(), qPrintable(log()));
        }
        db.WriteIni({{"Mode", "SERVER"},
                     {"Server", serverPart},
                     {"Path", db.Dir()},
                     {"Name", "race.fdb"},
                     {"Password", TTestRaceDb::StoredCredential("SYSDBA", SysdbaPassword())}});
        const QString database = serverPart + ':' + db.DatabaseFile();
        if (Finishes(database, 1).size() != 4)
            QSKIP(qPrintable("SYSDBA cannot log in to the server: " + Finishes(database, 1).join(' ')));

        const QString program = db.Dir() + "Velloran";
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));
        TVelloranProcess v(program, OwnLoopbackAddress());
        QVERIFY(v.WaitFor("ready: ").contains("Run Race"));
        v.Send("heat 0 1 2 4 1 3");
        QCOMPARE(v.WaitFor("heat: "), QString("heat: entered"));

        QVERIFY2(stop(), qPrintable(log()));
        v.Send("accept");
        QCOMPARE(v.WaitFor("accept: "), QString("accept: failed 2 4 1 3"));
        const QStringList errors = v.Lines("error: ");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("error: The race database cannot be reached: ") &&
                     errors.first().contains("Retrying."),
                 qPrintable(errors.first()));

        QVERIFY2(start(), qPrintable(log()));
        QCOMPARE(Finishes(database, 1), QStringList({"-", "-", "-", "-"}));
        v.Send("accept");
        // (The program's lines are kept from the start: wait for the new one.)
        QCOMPARE(v.WaitFor("accept: done", 60000), QString("accept: done 2 4 1 3"));
        QCOMPARE(v.Lines("error: ").size(), 1);
        QCOMPARE(Finishes(database, 1), QStringList({"2", "4", "1", "3"}));

        // Restarted while idle: the next heat needs no restart of Velloran.
        QVERIFY2(stop(), qPrintable(log()));
        QVERIFY2(start(), qPrintable(log()));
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
