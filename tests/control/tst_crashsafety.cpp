// The real Velloran killed (SIGKILL) part-way through storing a heat's result
// and a new schedule: the database afterwards holds what was there before or
// the whole new result, never part of it and never nothing.
#include "loopback.h"
#include "testracedb.h"
#include "velloranprocess.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int Racers = 16;

// One heat row: HID, ROUND, HEAT_NUMBER, LANE_NUMBER, DRIVER_ID, FINISH.
using TRows = QList<QVariantList>;

TRows HeatRows(TTestRaceDb &db)
{
    TRows rows;
    {
        QSqlQuery q(db.Side());
        q.exec(QString("SELECT HID, ROUND, HEAT_NUMBER, LANE_NUMBER, DRIVER_ID, FINISH FROM HEATS WHERE RACERS = "
                       "%1 ORDER BY ROUND, HEAT_NUMBER, LANE_NUMBER, HID")
                   .arg(Racers));
        while (q.next())
            rows << QVariantList{q.value(0), q.value(1), q.value(2), q.value(3), q.value(4),
                                 q.value(5).isNull() ? QVariant() : q.value(5)};
    }
    // Velloran opens the file through the embedded engine, alone.
    db.Side().close();
    return rows;
}

void Exec(TTestRaceDb &db, const QString &sql)
{
    QSqlQuery q(db.Side());
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
}

// A race of 16 with its schedule, heat 1 of round 1 accepted, and the dummy
// car templates in place (so start-up writes nothing and the write counts of
// the runs stay alike).
void PrepareMeet(TTestRaceDb &db)
{
    db.AddSeededRace(Racers);
    for (int n = 1; n <= 3; ++n)
        Exec(db, QString("INSERT INTO CS_DUMMY (DID, DRIVER_ID, CAR_ID, NAME_LAST, NAME_FIRST) VALUES "
                         "(GEN_ID(NEW_RID, 1), 0, '%1', 'Dummy', '%2')")
                     .arg(990 + n)
                     .arg(n));
    Exec(db, QString("UPDATE HEATS SET FINISH = LANE_NUMBER + 1 WHERE RACERS = %1 AND ROUND = 0 AND HEAT_NUMBER "
                     "= 0")
                 .arg(Racers));
    db.Side().close();
}

struct TRun
{
    bool Killed = false;
    bool Completed = false;
};

// Runs Velloran with its k-th write killed, sends command and waits for
// reply (then closes it) or for its death.
TRun RunKilledAt(const QString &program, int k, const QList<QByteArray> &commands, const QString &reply)
{
    QProcessEnvironment env;
    env.insert("VELLORAN_TEST_KILL_AT", QString::number(k));
    TVelloranProcess v(program, OwnLoopbackAddress(), env);
    TRun run;
    const QString ready = v.WaitFor("ready: ", 60000);
    if (!ready.isEmpty() && !ready.contains("Run Race")) {
        qWarning("Velloran came up without its database: %s", qPrintable(v.Lines().join('\n')));
        return run;
    }
    if (!ready.isEmpty()) {
        for (const QByteArray &command : commands)
            v.Send(command);
        const QString line = v.WaitFor(reply, 120000);
        if (line == reply) {
            v.Send("close");
            run.Completed = true;
        }
    }
    v.Process().waitForFinished(60000);
    run.Killed = v.Process().exitStatus() == QProcess::CrashExit;
    run.Completed = run.Completed && !run.Killed;
    return run;
}
}

class TstCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    // Killed before each write of an Accept in turn (and of the status
    // writes around it), from the first until a run gets through: heat 2 of
    // round 1 has no finish or all four, everything else is untouched.
    void acceptKilledAtEveryWrite()
    {
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        PrepareMeet(db);
        const QString program = db.Dir() + "Velloran";
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));
        const TRows before = HeatRows(db);
        const QVariantList places = {2, 4, 1, 3};

        int kills = 0;
        int killedHalfway = 0;
        for (int k = 1;; ++k) {
            QVERIFY2(k <= 60, "the Accept was never completed");
            const TRun run = RunKilledAt(program, k, {"heat 0 1 2 4 1 3", "accept"}, "accept: done 2 4 1 3");
            const TRows after = HeatRows(db);
            QCOMPARE(after.size(), before.size());
            int stored = 0;
            for (int i = 0; i < after.size(); ++i) {
                const bool inHeat = after[i][1] == 0 && after[i][2] == 1;
                if (!inHeat) {
                    QCOMPARE(after[i], before[i]);
                    continue;
                }
                QCOMPARE(after[i].mid(0, 5), before[i].mid(0, 5));
                if (!after[i][5].isNull()) {
                    QCOMPARE(after[i][5].toInt(), places[after[i][3].toInt()].toInt());
                    ++stored;
                }
            }
            QVERIFY2(stored == 0 || stored == 4, qPrintable(QString("kill at write %1 left %2 of 4 finishes")
                                                                 .arg(k)
                                                                 .arg(stored)));
            if (run.Completed) {
                QCOMPARE(stored, 4);
                break;
            }
            QVERIFY2(run.Killed, qPrintable(QString("run %1 neither completed nor was killed").arg(k)));
            ++kills;
            // Start every run from the heat not yet accepted.
            if (stored == 4)
                Exec(db, "UPDATE HEATS SET FINISH = NULL WHERE ROUND = 0 AND HEAT_NUMBER = 1");
            else
                ++killedHalfway;
            db.Side().close();
        }
        // The kills fell before, inside and after the heat's own writes.
        QVERIFY2(kills >= 6, qPrintable(QString::number(kills)));
        QVERIFY(killedHalfway >= 4);
    }

    // Killed at many points from opening "Generate DNA" to the end of its
    // write: the race size keeps its old schedule with its finishes, or has
    // the whole new one.
    void scheduleKilledPartWay()
    {
        TTestRaceDb db(false);
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        PrepareMeet(db);
        const QString program = db.Dir() + "Velloran";
        QVERIFY(QFile::copy(VELLORAN_BIN_DIR "/Velloran", program));

        int oldKept = 0;
        int k = 1;
        for (;;) {
            QVERIFY2(k <= 200, "the schedule was never written");
            const TRows before = HeatRows(db);
            const TRun run = RunKilledAt(program, k, {"optimiser"}, "optimiser: written");
            const TRows after = HeatRows(db);
            if (after == before) {
                QVERIFY2(!run.Completed, "a completed run left the old schedule");
                ++oldKept;
            } else {
                // The whole new schedule: every lane of 4 rounds of 4 heats
                // once, no finish, no old row left.
                QCOMPARE(after.size(), 4 * Racers);
                QSet<int> oldKeys;
                for (const QVariantList &r : before)
                    oldKeys.insert(r[0].toInt());
                QSet<int> positions;
                for (const QVariantList &r : after) {
                    QVERIFY(!oldKeys.contains(r[0].toInt()));
                    QVERIFY(r[5].isNull());
                    positions.insert(r[1].toInt() * 100 + r[2].toInt() * 10 + r[3].toInt());
                }
                QCOMPARE(positions.size(), 4 * Racers);
            }
            if (run.Completed)
                break;
            QVERIFY2(run.Killed, qPrintable(QString("run %1 neither completed nor was killed").arg(k)));
            // Every write at first and around the commit, every ninth in between.
            k += k < 8 || k > 64 ? 1 : 9;
        }
        QVERIFY(oldKept >= 8);
    }
};

QTEST_GUILESS_MAIN(TstCrashSafety)
#include "tst_crashsafety.moc"
