/*
 * Tests the CSV and workbook exports against the seeded meet. Each file is read back as another
 * program would read it and compared with rows queried straight from the database. init builds a
 * fresh test database, seeds it, reads it into m_data and makes an output folder under the
 * database's directory; each test writes there, and cleanup drops the database. The failure tests
 * check that a write which cannot complete returns an error naming the target and leaves the
 * folder listing, and any old file, as they were.
 */
#include "readback.h"
#include "seededmeet.h"
#include "tmeetreader.h"
#include "tresultexport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace SeededMeet;

namespace {
// Returns an empty array when the file cannot be opened, so a missing file fails the later
// comparisons instead of stopping here.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder the test user may not write. Root writes anywhere, so root
// becomes nobody for the write (the folder stays reachable to everyone).
class TReadOnlyFolder
{
public:
    // Keeps read and search rights for everyone but removes write rights, so files inside can
    // still be listed and read.
    explicit TReadOnlyFolder(const QString &path) : m_path(path)
    {
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    // Grants only owner rights, which makes the folder writable again once the object goes out of
    // scope.
    ~TReadOnlyFolder()
    {
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // When the test runs as root, calls write with the effective user switched away from root,
    // then switches back before returning its result. A failure to switch in either direction ends
    // the run.
    template <typename F> auto Write(F write)
    {
        const bool root = geteuid() == 0;
        if (root && seteuid(65534) != 0)
            qFatal("cannot become nobody");
        auto result = write();
        if (root && seteuid(0) != 0)
            qFatal("cannot become root again");
        return result;
    }

private:
    QString m_path;
};
} // namespace

class TstResultExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestRaceDb> m_db;
    // Meet data read once per test in init. The exports are built from it, while the expectations
    // come from direct SQL.
    TMeetData m_data;
    QString m_out;

    // The heat rows of the seeded race size straight from the database,
    // keyed "round/heat/lane": car, place and time as text (a time of 0 is no time).
    QMap<QString, QStringList> heatsInDatabase()
    {
        QMap<QString, QStringList> rows;
        QSqlQuery q(m_db->Side());
        // The left join keeps every heat row. A driver who is not active yields a null car ID,
        // which becomes an empty text.
        q.exec("SELECT H.ROUND, H.HEAT_NUMBER, H.LANE_NUMBER, D.CAR_ID, H.FINISH, H.FINISH_TIME FROM HEATS H "
               "LEFT JOIN DRIVERS D ON D.DRIVER_ID = H.DRIVER_ID AND D.IS_ACTIVE = 'T' WHERE H.RACERS = 24");
        while (q.next()) {
            const QVariant place = q.value(4), time = q.value(5);
            // The key turns the 0-based heat and lane into the 1-based numbers the export prints,
            // while the round stays 0-based to match roundNumber: round 1, first heat, second lane
            // is "0/1/2".
            rows.insert(QString("%1/%2/%3")
                            .arg(q.value(0).toInt())
                            .arg(q.value(1).toInt() + 1)
                            .arg(q.value(2).toInt() + 1),
                        {q.value(3).toString(), place.isNull() ? QString() : place.toString(),
                         time.isNull() || time.toDouble() <= 0 ? QString()
                                                               : QString::number(time.toDouble(), 'f', 3)});
        }
        return rows;
    }

    // Maps a round title to its 0-based ROUND value, from Round 1 as 0 to Final 4 as 6. An unknown
    // title gives -1, and so a key the database never has.
    static int roundNumber(const QString &name)
    {
        static const QStringList names{"Round 1",  "Round 2", "Round 3", "Round 4",
                                       "Sweet 16", "Elite 8", "Final 4"};
        return int(names.indexOf(name));
    }

private slots:
    void init()
    {
        // Each test gets a new database, so changes made by one test never reach the next.
        m_db = std::make_unique<TTestRaceDb>();
        QVERIFY2(m_db->IsValid(), qPrintable(m_db->Error()));
        Seed(*m_db);
        m_data = TMeetReader::Read(*m_db->Dmo());
        m_out = m_db->Dir() + "out";
        QVERIFY(QDir().mkpath(m_out));
    }
    void cleanup() { m_db.reset(); }

    void csvHeatResultsEqualTheDatabase()
    {
        const QString file = m_out + "/heats.csv";
        QString error;
        QVERIFY2(TResultExport::WriteCsv(TResultTable::HeatResults(m_data), file, &error), qPrintable(error));
        const QByteArray bytes = readAll(file);
        // The file must begin with these three bytes. They are cut off before parsing, so the
        // first header field reads Round.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> records = ReadBack::ParseCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(records.first(),
                 QStringList({"Round", "Heat", "Lane", "Car ID", "Driver Name", "Place", "Time"}));
        const QMap<QString, QStringList> expected = heatsInDatabase();
        // One data row per heat row of race size 24: 4 × 24 qualifying lanes plus 16 + 8 + 4 stage
        // lanes. The heat row of race size 16 must not appear.
        QCOMPARE(records.size() - 1, expected.size());
        for (const QStringList &r : records.mid(1)) {
            QCOMPARE(r.size(), 7);
            // Rebuilds the database key from the exported round title, heat and lane, so a row
            // filed under the wrong heat or lane fails here.
            const QString key = QString("%1/%2/%3").arg(roundNumber(r[0])).arg(r[1], r[2]);
            QVERIFY2(expected.contains(key), qPrintable(key));
            // Columns 3, 5 and 6 are car, place and time; the driver name in column 4 is not
            // compared.
            QCOMPARE(QStringList({r[3], r[5], r[6]}), expected.value(key));
        }
    }

    // Names with a comma, a quote and letters beyond ASCII come back whole.
    void csvRosterKeepsEveryName()
    {
        const QString file = m_out + "/roster.csv";
        QVERIFY(TResultExport::WriteCsv(TResultTable::Roster(m_data), file));
        const QByteArray bytes = readAll(file);
        // The last name O"Brien, Jr must appear quoted with its quote doubled, which shows that
        // both the comma and the quote were escaped.
        QVERIFY(bytes.contains("\"O\"\"Brien, Jr\""));
        const QList<QStringList> records = ReadBack::ParseCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(records.first().mid(0, 3), QStringList({"Car ID", "Last Name", "First Name"}));
        QMap<QString, QStringList> byCar;
        for (const QStringList &r : records.mid(1))
            byCar.insert(r[0], r);
        // Keyed by car ID, this covers 24 seeded cars plus the inactive car 99, so a lost or
        // repeated car ID shows up as a smaller count.
        QCOMPARE(byCar.size(), RaceSize + 1);
        QSqlQuery q(m_db->Side());
        q.exec("SELECT CAR_ID, NAME_LAST, NAME_FIRST, IS_ACTIVE, DUMMY_CAR FROM DRIVERS");
        int n = 0;
        for (; q.next(); ++n) {
            const QStringList r = byCar.value(q.value(0).toString());
            QCOMPARE(r.value(1), q.value(1).toString());
            QCOMPARE(r.value(2), q.value(2).toString());
            // The active and dummy flags are stored as T or F and exported as Yes or No.
            QCOMPARE(r.value(3), q.value(3).toString() == "T" ? QString("Yes") : QString("No"));
            QCOMPARE(r.value(4), q.value(4).toString() == "T" ? QString("Yes") : QString("No"));
        }
        // Both counts are 25, so every database row matched an exported car and none is left over.
        QCOMPARE(n, RaceSize + 1);
        QCOMPARE(byCar.value(CarId(3)).value(1), QString("Ørsted-Müller"));
    }

    void workbookHoldsFourSheets()
    {
        const QString file = m_out + "/meet.xlsx";
        QString error;
        QVERIFY2(TResultExport::WriteWorkbook(TResultExport::MeetSheets(m_data), file, &error),
                 qPrintable(error));
        const QList<ReadBack::TSheet> sheets = ReadBack::Workbook(file);
        QStringList names;
        for (const auto &s : sheets)
            names << s.Name;
        QCOMPARE(names, QStringList({"Roster", "Heat Results", "Standings", "Stages"}));
        for (const auto &s : sheets) {
            // The header row stays in view and every column has a width.
            QVERIFY2(s.Xml.contains("ySplit=\"1\"") && s.Xml.contains("state=\"frozen\""),
                     qPrintable(s.Name));
            QVERIFY(s.Xml.contains("<col "));
        }

        const ReadBack::TSheet &heats = sheets[1];
        const QMap<QString, QStringList> expected = heatsInDatabase();
        QCOMPARE(heats.Rows.size() - 1, expected.size());
        for (int r = 1; r < heats.Rows.size(); ++r) {
            // Heat and lane must be stored as numbers. Text prints them without decimals, so the
            // key matches the database key.
            for (int c : {1, 2})
                QVERIFY(heats.IsNumber(r, c));
            const QString key = QString("%1/%2/%3")
                                    .arg(roundNumber(heats.Text(r, 0)))
                                    .arg(heats.Text(r, 1), heats.Text(r, 2));
            QVERIFY2(expected.contains(key), qPrintable(key));
            const QStringList want = expected.value(key);
            QCOMPARE(heats.Text(r, 3), want[0]);
            // Place and time are number cells exactly when the database has them; a missing place
            // or a zero time leaves the cell without a number.
            QCOMPARE(heats.IsNumber(r, 5), !want[1].isEmpty());
            QCOMPARE(heats.Text(r, 5), want[1]);
            QCOMPARE(heats.IsNumber(r, 6), !want[2].isEmpty());
            if (!want[2].isEmpty())
                QCOMPARE(heats.Rows[r][6].toDouble(), want[2].toDouble());
        }

        // Standings: rank and total as numbers, the tie and the cut as texts.
        const ReadBack::TSheet &standings = sheets[2];
        QCOMPARE(standings.Text(0, 0), QString("Rank"));
        QCOMPARE(standings.Rows.size() - 1, RealRacers);
        for (int r = 1; r < standings.Rows.size(); ++r) {
            const QString car = standings.Text(r, 2);
            // Car IDs run backwards from 21, so car 21 is racer 0 and car 1 is racer 20.
            const int racer = RealRacers - car.toInt();
            // The racer without a place has an empty rank cell, and its row is checked only for
            // that.
            if (racer == NoFinishRacer) {
                QVERIFY(standings.Text(r, 0).isEmpty());
                continue;
            }
            QVERIFY(standings.IsNumber(r, 0) && standings.IsNumber(r, 5));
            QCOMPARE(int(standings.Rows[r][5].toDouble()), Total(racer));
            // Racers 14 to 17 share total 10 at the Sweet 16 cut. Racers 0 to 13 are inside it,
            // and 18 and 19 are below it.
            QCOMPARE(standings.Text(r, 10), QString(racer >= 14 && racer <= 17 ? "Tied at cut"
                                                    : racer < 14               ? "In"
                                                                               : "Out"));
        }
        QCOMPARE(sheets[3].Text(0, 0), QString("Stage"));
        // One row per stage lane: 16 in Sweet 16, 8 in Elite 8 and 4 in Final 4.
        QCOMPARE(sheets[3].Rows.size() - 1, 16 + 8 + 4);
    }

    // Nothing is left under the chosen name but what was there before.
    void failedWriteLeavesNothingHalfWritten_data()
    {
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<QString>("situation");
        for (bool workbook : {false, true}) {
            const char *kind = workbook ? "xlsx" : "csv";
            // Each situation runs for both formats. "old" first places a file of the same name,
            // "missing" points into a folder that does not exist, and "folder" gives the target
            // name to an existing folder.
            QTest::addRow("%s, read-only folder", kind) << workbook << "read-only";
            QTest::addRow("%s, read-only folder, old file", kind) << workbook << "read-only old";
            QTest::addRow("%s, missing folder", kind) << workbook << "missing";
            QTest::addRow("%s, name of a folder", kind) << workbook << "folder";
        }
    }
    void failedWriteLeavesNothingHalfWritten()
    {
        QFETCH(bool, workbook);
        QFETCH(QString, situation);
        QString target = m_out + (workbook ? "/meet.xlsx" : "/meet.csv");
        if (situation == "missing")
            target = m_out + "/nowhere/meet.out";
        if (situation == "folder")
            QVERIFY(QDir().mkpath(target));
        if (situation.endsWith("old")) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // The listing is taken after the setup, so any temporary or partial file left behind by
        // the failed write changes it.
        const QStringList before =
            QDir(m_out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The CSV case writes the standings table. Both kinds return the flag and the message as a
        // pair, so the read-only case can run the same call inside Write.
        const auto write = [&] {
            QString error;
            const bool ok =
                workbook ? TResultExport::WriteWorkbook(TResultExport::MeetSheets(m_data), target, &error)
                         : TResultExport::WriteCsv(TResultTable::Standings(TStandings::Compute(m_data), true),
                                                   target, &error);
            return std::make_pair(ok, error);
        };
        std::pair<bool, QString> result;
        if (situation.startsWith("read-only")) {
            // The folder stays read-only only within this block; its destructor restores write
            // rights before the checks below.
            TReadOnlyFolder folder(m_out);
            result = folder.Write(write);
        } else {
            result = write();
        }
        QVERIFY(!result.first);
        // The message must name the full target path, followed by a reason after the colon.
        QVERIFY2(result.second.startsWith("Cannot write the file " + target + ": "),
                 qPrintable(result.second));
        QCOMPARE(QDir(m_out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // The old file must still hold its three bytes, so a failed write may not truncate or
        // replace it along the way.
        if (situation.endsWith("old"))
            QCOMPARE(readAll(target), QByteArray("old"));
    }

    // A new export replaces an older file of the same name.
    void exportReplacesAnOlderFile()
    {
        for (const QString name : {"/again.csv", "/again.xlsx"}) {
            const QString file = m_out + name;
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            const bool ok = name.endsWith("csv")
                                ? TResultExport::WriteCsv(TResultTable::Stages(m_data), file)
                                : TResultExport::WriteWorkbook(TResultExport::MeetSheets(m_data), file);
            QVERIFY(ok);
            // More than 100 bytes shows that the export replaced the three-byte old content.
            QVERIFY(readAll(file).size() > 100);
        }
        // Only the two targets remain, so no temporary file was left beside them.
        QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstResultExport)
#include "tst_resultexport.moc"
