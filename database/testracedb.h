#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

class TDMO;

// For tests of every folder: a temporary folder holding a fresh race
// database (embedded engine) and a DBName.ini in LOCAL mode naming it, with
// Env pointed at the folder as if the program ran from there. By default a
// data module is opened on it and DMO points to it until destruction.
class TTestRaceDb
{
public:
    explicit TTestRaceDb(bool openDataModule = true);
    ~TTestRaceDb();
    TTestRaceDb(const TTestRaceDb &) = delete;
    TTestRaceDb &operator=(const TTestRaceDb &) = delete;

    // False when the database could not be made; Error() says why.
    bool IsValid() const { return m_valid; }
    QString Error() const { return m_error; }

    QString Dir() const;           // the program's folder, ending in "/"
    QString DatabaseFile() const;  // Dir() + "race.fdb"
    QString IniFile() const;       // Dir() + "DBName.ini"
    TDMO *Dmo() const { return m_dmo.get(); }

    // Creates a new data module (the old one is destroyed first), e.g. after
    // rewriting DBName.ini.
    TDMO *OpenDataModule();
    void CloseDataModule();

    // Rewrites DBName.ini: section Database gets exactly these keys.
    void WriteIni(const QVariantMap &databaseKeys) const;
    // The stored Password value of user:::password under the passphrase setting.
    static QString StoredCredential(const QString &user, const QString &password);

    // A fresh race database file from schema.sql (embedded engine).
    static bool CreateDatabase(const QString &fileName, QString *error = nullptr);

    // Roster rows, written on a connection of the helper's own (committed at
    // once). Returns the new DID.
    int AddRacer(const QString &carId, const QString &last, const QString &first, bool active = true,
                 int driverId = -1, const QString &dummyCar = "F");
    // count racers with car ids first..first+count-1, named Last<car> First<car>.
    void AddRacers(int count, bool active = true, int first = 1);
    // A heat row, likewise.
    void AddHeat(int racers, int round, int heat, int lane, int driverId, const QVariant &finish = QVariant());
    // racers active racers numbered 0..racers-1 (car ids from 100, named
    // First<i> Last<i>) and four rounds of a simple qualifying schedule, in
    // one transaction. racers is a multiple of 4.
    void AddSeededRace(int racers);

    // A connection of the helper's own to the same database, for checking
    // what another client sees.
    QSqlDatabase Side();
    // The first column of the first row of a query on Side().
    QVariant Scalar(const QString &sql);
    // Every row of every table of ours (and the key generator), as text in
    // key order: equal lists mean equal databases.
    static QStringList Contents(QSqlDatabase db);

private:
    int nextKey();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDMO> m_dmo;
    QString m_sideName;
    bool m_valid = false;
    QString m_error;
};
