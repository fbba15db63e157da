#include "toptimiserdata.h"

#include "tdmo.h"

#include <stdexcept>

namespace {

TcsQuery &StageQuery(TDMO &dmo, TStage stage)
{
    switch (stage) {
    case TStage::Sweet16:
        return dmo.Sweet16Q;
    case TStage::Elite8:
        return dmo.Elite8Q;
    case TStage::Final4:
        return dmo.Final4Q;
    case TStage::Qualifying:
        break;
    }
    throw TOptimiserError(QStringLiteral("the qualifying rounds have no stage list"));
}

} // namespace

int CountStageRacers(TDMO &dmo, TStage stage)
{
    TcsQuery &q = StageQuery(dmo, stage);
    q.Close();
    q.Open();
    const int count = q.RecordCount();
    q.Close();
    return count;
}

TRaceSnapshot TakeRaceSnapshot(TDMO &dmo, TStage stage)
{
    TRaceSnapshot s;
    const int n = dmo.RacerCount;
    s.RacerCount = n;
    s.Racers.assign(std::size_t(std::max(n, 0)), TRacerFlags{});

    // One pass over DRIVERS instead of four lookups per racer; the first row
    // of an index wins, as a lookup by DRIVER_ID would take it.
    std::vector<bool> seen(s.Racers.size(), false);
    TcsQuery &all = dmo.AllDriversQ;
    all.Close();
    all.Open();
    for (; !all.Eof(); all.Next()) {
        if (all.FieldIsNull("DRIVER_ID"))
            continue;
        const int id = all.FieldInt("DRIVER_ID");
        if (id < 0 || id >= n || seen[std::size_t(id)])
            continue;
        seen[std::size_t(id)] = true;
        TRacerFlags &f = s.Racers[std::size_t(id)];
        f.IsDummy = all.FieldText("DUMMY_CAR") == "T";
        f.InSweet16 = all.FieldText("SWEET16") == "T";
        f.InElite8 = all.FieldText("ELITE8") == "T";
        f.InFinal4 = all.FieldText("FINAL4") == "T";
    }
    all.Close();

    if (stage == TStage::Qualifying)
        return s;

    // The stage's own rounds and those after it are read as empty: the old
    // rows stay in the table until the new schedule replaces them.
    std::vector<int> genes(std::size_t(4 * n + StageGeneCount), 0);
    const int ownRound = StageBlock(stage).Round;
    TcsQuery &rows = dmo.TopDogQ;
    rows.Close();
    rows.SetParam("racers", n);
    rows.Open();
    std::size_t i = 0;
    for (; !rows.Eof() && rows.FieldInt("ROUND") < ownRound; rows.Next(), ++i) {
        if (i >= genes.size()) {
            rows.Close();
            throw std::out_of_range("The stored schedule has more heat rows than the genome has genes");
        }
        genes[i] = rows.FieldInt("DRIVER_ID");
    }
    rows.Close();
    s.StoredGenes.assign(genes.begin(), genes.end());
    // The data module's cache can predate heats run since (an analysis
    // listing early in the meet): the schedule is built on the rounds as run now.
    dmo.ResetRoundStatus();
    for (int r = 0; r < 4; ++r)
        s.RoundStatus[std::size_t(r)] = dmo.RoundStatus(r);
    TcsQuery &q = StageQuery(dmo, stage);
    q.Close();
    q.Open();
    for (; !q.Eof(); q.Next())
        s.StageList.push_back(q.FieldInt("DRIVER_ID"));
    q.Close();
    return s;
}

void TDMOScheduleWriter::BeginSchedule()
{
    Dmo.ImmediateTR.StartTransaction();
}

void TDMOScheduleWriter::WriteLane(TStage kind, int racers, int position, int finish, int driver)
{
    switch (kind) {
    case TStage::Qualifying:
        Dmo.WriteQualifyingLane(racers, position, finish, driver);
        break;
    case TStage::Sweet16:
        Dmo.WriteSweet16Lane(racers, position, finish, driver);
        break;
    case TStage::Elite8:
        Dmo.WriteElite8Lane(racers, position, finish, driver);
        break;
    case TStage::Final4:
        Dmo.WriteFinal4Lane(racers, position, finish, driver);
        break;
    }
}

void TDMOScheduleWriter::CommitSchedule()
{
    Dmo.ImmediateTR.Commit();
}

void TDMOScheduleWriter::RollbackSchedule() noexcept
{
    try {
        Dmo.ImmediateTR.Rollback();
        Dmo.HeatsQ.Close();
    } catch (...) {
        // The write has failed already; the caller reports that.
    }
}
