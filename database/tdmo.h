#pragma once
#include "dberror.h"
#include "tcsquery.h"
#include "tcstable.h"
#include "tcstransaction.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <functional>
#include <span>

class TStringGrid;

// One racer of a roster file, with the file line it came from (for messages).
struct TDriverImportRow
{
    int Line = 0;
    QString CarId;
    QString NameLast;
    QString NameFirst;
};

// The data module: the one connection to the race database, its two
// transactions, the roster and template tables and the named statements
// every other part reads and writes through. Created once at start-up (after
// the main window has set Env::CredentialPassphrase) and reached through DMO.
//
// Use it only on the thread that created it. Database errors are not caught
// here: operations throw TDatabaseError (NewRecordKey also std::range_error,
// RoundStatus std::out_of_range) and the window layer shows the text.
class TDMO : public QObject
{
    Q_OBJECT
public:
    // Opens the database from Env::DBIniFileName. A LOCAL database that
    // fails to open is reported in the standard error box (ShowError) and
    // the module stays usable, unconnected. Sets DMO when it is still null.
    explicit TDMO(QObject *parent = nullptr);
    ~TDMO() override;

    bool Connected() const { return MainDB.isOpen(); }

    // Members, in the order of the original data module.
    QSqlDatabase MainDB;
    // Auto-commits every statement on MainDB unless StartTransaction was called.
    TcsTransaction ImmediateTR;
    TcsQuery HeatsQ;        // updatable (HEATS by HID); params racers, driver_id, round, heat_number
    TcsQuery HeatLaneQ;     // params racers, round, driver_id
    TcsQuery OponentsQ;     // params racers, round, heat_number
    TcsQuery HeatLineupQ;   // params racers, round
    TcsQuery DeleteRoundQ;  // params racers, round
    TcsQuery SystemQ;       // on SystemTR's connection
    TcsQuery HeatStatusQ;   // updatable (SYSTEM by SID), on SystemTR's connection
    TcsQuery ChampQ;        // param racers
    TcsQuery Sweet16Q;
    TcsQuery Elite8Q;
    TcsQuery Final4Q;
    TcsQuery ActiveDriversQ;
    TcsQuery DriverIDClearQ;
    TcsQuery ClearFinishQ;
    // DRIVERS; filter "IS_ACTIVE='T'" switched on. Indexes: DRIVERS_DRIVER_ID,
    // DRIVERS_CAR_ID, DRIVERS_LAST_NAME, DRIVERS_IS_ACTIVE,
    // DRIVERS_IS_ACTIVE_DESC, DRIVERS_DUMMY_CAR, DRIVERS_SCORE. A row stored
    // with an empty DID or one not above 0 gets NewRecordKey.
    TcsTable *DriverTBL = nullptr;
    TcsQuery ClearDummyCarQ;
    // CS_DUMMY; index CS_DUMMY_CAR_ID.
    TcsTable *DummyCarsTBL = nullptr;
    TcsQuery DriverQ;       // param DriverID
    TcsQuery DNAQ;          // updatable (HEATS by HID); param racers
    TcsQuery TopDogQ;       // param racers
    TcsQuery RoundStatusQ;  // param racers
    TcsQuery AllDriversQ;
    TcsQuery DeleteDriversQ;
    // A second connection of its own: status writes never wait for, or take
    // part in, an explicit transaction on ImmediateTR.
    TcsTransaction SystemTR;
    QSqlDatabase SystemDB;
    TcsQuery HeatQ;         // updatable (HEATS by HID); params racers, round, heat_number

    // The race size: active racers, dummy cars included. 0 until PrepareTables.
    int RacerCount = 0;
    // Rounds 0 to 7: 0 = not known yet, 1 = has a finish, 2 = has none.
    std::array<quint8, 8> RoundStatusCache{};

    // Operations.
    int NewRecordKey();
    int CountActiveRacers();
    void RefreshRacerCount();
    void PrepareTables();
    // All or nothing, inside the caller's open transaction if there is one:
    // on failure every DRIVER_ID is as it was and no dummy car is added.
    void AssignDriverIds();
    void DeleteDummyRacers();
    void DeleteAllDrivers();
    void FillDriverGrid(TStringGrid &grid);
    // Stores rows as imported racers (active, unnumbered, no flags), after
    // emptying DRIVERS when replace is set: all of it or nothing, inside the
    // caller's open transaction if there is one. Every row is checked before
    // anything changes: a text longer than its column throws
    // std::invalid_argument naming the line; a database error throws
    // TDatabaseError naming the line. progress(rows stored) is called now
    // and then; when it returns false nothing is kept and the result is false.
    bool ImportDrivers(const QList<TDriverImportRow> &rows, bool replace,
                       const std::function<bool(int)> &progress = {});
    // Column sizes of DRIVERS, in characters.
    static constexpr int CarIdLength = 10;
    static constexpr int NameLength = 30;
    // finish < 0 stores NULL.
    void WriteQualifyingLane(int raceSize, int position, int finish, int driverIndex);
    void WriteSweet16Lane(int raceSize, int position, int finish, int driverIndex);
    void WriteElite8Lane(int raceSize, int position, int finish, int driverIndex);
    void WriteFinal4Lane(int raceSize, int position, int finish, int driverIndex);
    // Gene i = DRIVER_ID of the i-th heat row of RacerCount (round, heat,
    // lane order). More rows than genes is std::out_of_range.
    void LoadScheduleGenes(std::span<int> genome);
    void DeleteHeatsFromRound(int round, int raceSize);
    int RoundStatus(int round);
    void ResetRoundStatus();
    bool IsSweet16Racer(int driverIndex);
    bool IsElite8Racer(int driverIndex);
    bool IsFinal4Racer(int driverIndex);
    bool IsDummyCar(int driverIndex);
    void SetRaceStatus(int round, int heat, const QString &status);

    // Heat progress (tdmoheats.cpp). A lane holds a car when it has a heat
    // row; a heat is run when every such lane has a stored place.
    struct THeatProgress
    {
        int Round = 0;
        int Heat = 0;
        int Lanes = 0;
        int Placed = 0;
        QList<int> DummyLanes;
    };
    // Every scheduled heat of the race size, by round and heat number.
    QList<THeatProgress> HeatProgress(int raceSize);
    // Whether a heat of a stage after round's has a stored place: going
    // back over round then changes what that stage was chosen by.
    bool LaterStageRun(int round, int raceSize);
    // Racers who left mid-meet: their lanes run empty and take the last
    // places, as a dummy car's do. Without absent marks (a database that
    // could not be upgraded) nobody is absent and SetAbsent throws.
    bool HasAbsentMarks() const { return DatabaseVersion >= 3; }
    QSet<int> AbsentRacers();
    void SetAbsent(int driverIndex, bool absent);
    void ClearAbsentMarks();

    // Runs OpenRaceDatabase on MainDB again, reconnects SystemTR's
    // connection to the same database (start-up does this once) and brings an
    // older database up to SchemaVersion.
    void OpenDatabase();

    // Additions to the original schema are additive only (new nullable
    // columns or tables), each a numbered step recorded in SCHEMA_VERSION.
    // Version 1 is the original schema; version 2 adds HEATS.FINISH_TIME
    // (a lane's time in seconds, NULL when no timer gave one); version 3
    // DRIVERS.ABSENT ("T" for a racer who has left the meet, else NULL or "F").
    static constexpr int SchemaVersion = 3;
    // The version the open database is at; 0 when not connected. A database
    // that could not be upgraded (no right to alter it) keeps its version and
    // works as before, without what the later steps add.
    int DatabaseVersion = 0;
    bool HasLaneTimes() const { return DatabaseVersion >= 2; }
    // A lane's time in seconds (HEATS.FINISH_TIME by HID); a null QVariant
    // is no time. Without lane times both do nothing.
    QVariant FinishTime(int hid);
    void SetFinishTime(int hid, const QVariant &seconds);
    // The heat's lane times by LANE_NUMBER (lanes without a time left out).
    QMap<int, double> HeatLaneTimes(int racers, int round, int heat);
    // Runs the missing steps; each one commits on its own. Returns false
    // (and logs one line) when a step failed.
    bool UpgradeSchema();

private:
    void writeLane(int raceSize, int round, int heat, int lane, int finish, int driverIndex);
    bool driverFlag(int driverIndex, const char *column, bool whenMissing);
    void checkThread() const;
    void openSystemConnection();
    void reloadTablesAfter(bool rolledBack);

    QString m_mainName;
    QString m_systemName;
};

extern TDMO *DMO;
