// TMain's stage selection, simulation and clearing commands.
#include "tmain.h"

#include "heatspage.h"
#include "messages.h"
#include "simulation.h"
#include "tdna16form.h"
#include "tdna4form.h"
#include "tdna8form.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "telite8form.h"
#include "tfinal4form.h"
#include "tsweet16form.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <memory>

namespace {
// Does nothing while DisplayMain is null, so the stage commands also work when no display window
// is open.
void refreshBoard()
{
    if (DisplayMain)
        DisplayMain->RefreshBoardFromStatus();
}

// Opens the selection window of T modally with its menu command disabled;
// true when it was left by OK. The window stays alive until the command ends.
template <typename T> bool selectStage(QWidget *parent, QAction *command, std::unique_ptr<T> &form)
{
    // The command is disabled before the window opens, so a second click cannot open another
    // selection window; the caller's scope guard enables it again on every way out, whether OK,
    // Cancel or an exception.
    command->setEnabled(false);
    // The form is held in the caller's pointer, so it outlives this call and is destroyed only by
    // the caller's guard.
    form = std::make_unique<T>(parent);
    form->exec();
    return !form->Cancelled();
}
}

void TMain::Sweet161Click()
{
    std::unique_ptr<TSweet16Form> form;
    const auto end = qScopeGuard([&] {
        Sweet161->setEnabled(true);
        form.reset();
    });
    if (!selectStage(this, Sweet161, form))
        return;
    // Reached only after OK; the race status is stored before the board is refreshed, so the
    // refresh reads the new stage.
    DMO->SetRaceStatus(7, 0, "Sweet16");
    refreshBoard();
    ShowStageOptimiser(4);
    // Hidden only after OK, so a cancelled selection leaves the command in the menu.
    Sweet161->setVisible(false);
}

void TMain::Elite81Click()
{
    std::unique_ptr<TElite8Form> form;
    const auto end = qScopeGuard([&] {
        Elite81->setEnabled(true);
        form.reset();
    });
    if (!selectStage(this, Elite81, form))
        return;
    HeatsPage->ShowStageList(9);
    ShowStageOptimiser(5);
    // Choosing Elite 8 also hides Sweet 16, so an earlier stage cannot be selected again from the
    // menu.
    for (QAction *a : {Sweet161, Elite81})
        a->setVisible(false);
}

void TMain::Final41Click()
{
    std::unique_ptr<TFinal4Form> form;
    const auto end = qScopeGuard([&] {
        Final41->setEnabled(true);
        form.reset();
    });
    if (!selectStage(this, Final41, form))
        return;
    HeatsPage->ShowStageList(10);
    ShowStageOptimiser(6);
    for (QAction *a : {Sweet161, Elite81, Final41})
        a->setVisible(false);
}

// Rounds 4, 5 and 6 are the Sweet 16, Elite 8 and Final 4 stages, as in the simulation commands;
// any other round opens nothing.
void TMain::ShowStageOptimiser(int round)
{
    switch (round) {
    case 4: {
        // The board is refreshed once more between creating the window and showing it.
        TDNA16Form form(this);
        refreshBoard();
        form.exec();
        break;
    }
    case 5:
        TDNA8Form::Execute(this);
        break;
    case 6:
        TDNA4Form::Execute(this);
        break;
    }
}

void TMain::ClearResults1Click()
{
    ClearResults();
}

void TMain::ConnectSimulationCommands()
{
    const std::pair<QAction *, TSimulation> commands[] = {
        {TwoRounds1, TSimulation::TwoRounds}, {ThreeRounds1, TSimulation::ThreeRounds},
        {FourRounds1, TSimulation::FourRounds}, {S16Sim1, TSimulation::Sweet16},
        {E8Sim1, TSimulation::Elite8},          {F4Sim1, TSimulation::Final4},
    };
    for (const auto &[action, kind] : commands) {
        connect(action, &QAction::triggered, this, [this, kind] {
            // The kind is captured by value for each action; the Simulation Run submenu is passed
            // so that it is hidden while the run lasts.
            Guarded([&] { RunSimulation(kind, SimulationRun1->menuAction()); });
        });
    }
}
