#pragma once

class QAction;

// The "Simulation Run" commands: random but valid places for whole rounds of
// the current race size, so the stages can be tried without running heats.
enum class TSimulation { TwoRounds, ThreeRounds, FourRounds, Sweet16, Elite8, Final4 };

// Fills the rounds of `kind` through DMO->DNAQ, each heat getting the places
// 1 to 4 once, in random order; finishes already stored there are
// overwritten. `menu` (may be null) is hidden while it runs and shown again
// afterwards, also when a database error stops it; the error propagates with
// the rows already stored kept. Ends with ShowMsg("done").
void RunSimulation(TSimulation kind, QAction *menu);

// "Clear Results": after a Yes to "Are you REAL sure?", sets FINISH to NULL
// in every heat row of every race size. Returns whether it cleared.
bool ClearResults();
