#include "simulation.h"

#include "messages.h"
#include "random.h"
#include "tdmo.h"
#include "tintegerlist.h"

#include <QAction>
#include <QMessageBox>
#include <QScopeGuard>
#include <exception>

namespace {
void fill(TcsQuery &q, int raceSize, int lastRound, int stageRound, TintegerList &places)
{
    q.Close();
    q.SetParam("racers", raceSize);
    q.Open();
    q.First();
    places.Shuffle();
    places.First();
    // Rows come four per heat in lane order and the list is reshuffled after
    // every fourth use, so each heat gets every place once.
    for (; !q.Eof(); q.Next()) {
        const int round = q.FieldInt("ROUND");
        if (lastRound >= 0 && round > lastRound)
            break;
        if (stageRound >= 0 && round != stageRound)
            continue;
        q.Edit();
        q.SetField("FINISH", places.Current());
        q.Post();
        places.Next();
        if (places.Eof()) {
            places.Shuffle();
            places.First();
        }
    }
}
}

void RunSimulation(TSimulation kind, QAction *menu)
{
    if (menu)
        menu->setVisible(false);
    TcsQuery &q = DMO->DNAQ;
    const auto restore = qScopeGuard([&] {
        q.Close();
        if (menu)
            menu->setVisible(true);
    });
    const int raceSize = DMO->RacerCount;

    // Rounds commands fill rounds 0..lastRound and stop at the first later
    // row; stage commands fill their own round wherever its rows are.
    int lastRound = -1;
    int stageRound = -1;
    switch (kind) {
    case TSimulation::TwoRounds: lastRound = 1; break;
    case TSimulation::ThreeRounds: lastRound = 2; break;
    case TSimulation::FourRounds: lastRound = 3; break;
    case TSimulation::Sweet16: stageRound = 4; break;
    case TSimulation::Elite8: stageRound = 5; break;
    case TSimulation::Final4: stageRound = 6; break;
    }

    TintegerList places;
    for (int p = 1; p <= 4; ++p)
        places.Add(p);
    Randomize();

    // One transaction for the whole run instead of a commit per row (each
    // commit waits for the disk); what was stored before a failure is still
    // committed, as row-by-row commits would have left it.
    TcsTransaction &tr = DMO->ImmediateTR;
    const bool ownTransaction = !tr.InTransaction();
    if (ownTransaction)
        tr.StartTransaction();
    try {
        fill(q, raceSize, lastRound, stageRound, places);
    } catch (...) {
        if (ownTransaction) {
            try {
                tr.Commit();
            } catch (const std::exception &) {
                tr.Rollback();
            }
        }
        throw;
    }
    if (ownTransaction)
        tr.Commit();
    q.Close();
    ShowMsg("done");
}

bool ClearResults()
{
    if (AskYesNo("Are you REAL sure?") != QMessageBox::Yes)
        return false;
    DMO->ClearFinishQ.ExecSQL();
    // The meet starts over: a racer who left the last run is back.
    DMO->ClearAbsentMarks();
    return true;
}
