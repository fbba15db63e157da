// The real Velloran program, two at a time on one embedded race database.
#include "loopback.h"
#include "testracedb.h"
#include "velloranprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QtTest>
#include <unistd.h>

namespace {
// Whether process pid has an IPv4 UDP socket bound to port, from /proc.
bool ListensOnUdp(qint64 pid, quint16 port)
{
    QSet<QByteArray> inodes;
    const QString fds = QString("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        if (::readlink(QFile::encodeName(fds + '/' + fd).constData(), target, sizeof target - 1) > 0 &&
            qstrncmp(target, "socket:[", 8) == 0)
            inodes.insert(QByteArray(target + 8).chopped(1));
    }
    QFile table("/proc/net/udp");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    table.readLine(); // the heading
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() > 9 && columns[1].endsWith(wanted) && inodes.contains(columns[9]))
            return true;
    }
    return false;
}

const QString kAllCommands = "ready: Close,Edit Drivers,Dummy Cars,Run Race,Staging Sheets,Sweet 16,Elite 8,"
                             "Final 4,Display Screen,Clear Results,Print Analysis,Results,Timer";
} // namespace

class TstInstances : public QObject
{
    Q_OBJECT

private slots:
    // The second Velloran says the database is in use and offers nothing
    // that needs it; the first, with its board window open, ends completely
    // when its main window closes (or it is terminated), so a new Velloran
    // gets the database.
    void secondVelloranOnOneDatabase_data()
    {
        QTest::addColumn<bool>("terminate");
        QTest::newRow("main window closed") << false;
        QTest::newRow("SIGTERM") << true;
    }

    void secondVelloranOnOneDatabase()
    {
        QFETCH(bool, terminate);
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        // The program reads DBName.ini beside itself.
        const QString program = db.Dir() + "Velloran";
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));
        const QHostAddress listen = OwnLoopbackAddress();

        TVelloranProcess first(program, listen);
        QCOMPARE(first.WaitFor("ready: "), kAllCommands);
        QCOMPARE(first.Lines("error: "), QStringList());
        first.Send("board");
        QCOMPARE(first.WaitFor("board: "), QString("board: shown"));

        {
            TVelloranProcess second(program, listen);
            QCOMPARE(second.WaitFor("ready: "), QString("ready: Close"));
            const QStringList errors = second.Lines("error: ");
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().startsWith(
                         "error: The race database is in use by another Velloran on this computer."),
                     qPrintable(errors.first()));
            // Its empty board would take the display stations from the first.
            QVERIFY(ListensOnUdp(first.Process().processId(), 24000));
            QVERIFY(!ListensOnUdp(second.Process().processId(), 24000));
            second.Send("close");
            QVERIFY(second.Process().waitForFinished(20000));
            QCOMPARE(second.Process().exitCode(), 0);
        }

        if (terminate)
            first.Process().terminate();
        else
            first.Send("close");
        QVERIFY2(first.Process().waitForFinished(20000), "the first Velloran is still running");
        QCOMPARE(first.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.Process().exitCode(), 0);

        TVelloranProcess third(program, listen);
        QCOMPARE(third.WaitFor("ready: "), kAllCommands);
        QCOMPARE(third.Lines("error: "), QStringList());
        third.Send("close");
        QVERIFY(third.Process().waitForFinished(20000));
    }

    // SIGTERM while the optimiser searches: its window refuses to close until
    // the schedule is written, and the program still ends after that.
    void terminatedWhileOptimising()
    {
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        // Eight racers: no schedule scores 0, so the search runs until stopped.
        for (int i = 0; i < 8; ++i)
            db.AddRacer(QString::number(100 + i), QString("Last%1").arg(i), QString("First%1").arg(i), true,
                        i);
        // Only one process may hold the file.
        db.Side().close();
        const QString program = db.Dir() + "Velloran";
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));
        const QHostAddress listen = OwnLoopbackAddress();

        TVelloranProcess velloran(program, listen);
        QCOMPARE(velloran.WaitFor("ready: "), kAllCommands);
        velloran.Send("optimiser");
        QCOMPARE(velloran.WaitFor("optimiser: "), QString("optimiser: running"));
        velloran.Process().terminate();
        QVERIFY(!velloran.WaitFor("optimiser: written").isEmpty());
        QVERIFY2(velloran.Process().waitForFinished(20000), "Velloran is still running");
        QCOMPARE(velloran.Process().exitCode(), 0);
        QCOMPARE(velloran.Lines("error: "), QStringList());
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM HEATS WHERE RACERS = 8").toInt(), 32);
    }

    // A DBName.ini that gives no database: the real program comes up with
    // only "Close", says why in one message naming the file, and leaves
    // DBName.ini and the database file as they were.
    void startupSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("told");
        QTest::newRow("no [Database] section")
            << QByteArray("Mode=LOCAL\nName=race.fdb\n") << "has no [Database] section";
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const QByteArray port = QByteArray::number(closed.serverPort());
        QTest::newRow("server down") << "[Database]\nServer=127.0.0.1/" + port +
                                            "\nPath=/srv\nName=race.fdb\n"
                                     << QString("the database server 127.0.0.1/" + port + " does not answer");
    }

    void startupSaysWhy()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, told);
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        {
            QFile f(db.IniFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(ini);
        }
        const auto bytes = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        };
        const QByteArray database = bytes(db.DatabaseFile());
        const QString program = db.Dir() + "Velloran";
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));

        TVelloranProcess velloran(program, OwnLoopbackAddress());
        QCOMPARE(velloran.WaitFor("ready: "), QString("ready: Close"));
        const QStringList errors = velloran.Lines("error: ");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("error: The race database is not connected: "),
                 qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(told), qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(db.IniFile()), qPrintable(errors.first()));
        velloran.Send("close");
        QVERIFY(velloran.Process().waitForFinished(20000));
        QCOMPARE(velloran.Process().exitCode(), 0);
        QCOMPARE(bytes(db.IniFile()), ini);
        QCOMPARE(bytes(db.DatabaseFile()), database);
    }
};

QTEST_GUILESS_MAIN(TstInstances)
#include "tst_instances.moc"
