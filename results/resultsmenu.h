#pragma once

class QMenu;
class QMenuBar;
class QWidget;

// The main window's "Results" menu: the standings window, the printed
// results, their report format and the exports. Every command only reads the
// race database. The menu's actions are named for the settings and tests:
// Standings1, PrintStandings1, PrintResultsByHeat1, PrintStageResults1,
// PrintAwards1, ResultsFormat1, ExportRoster1, ExportHeatResults1,
// ExportStandings1, ExportStages1, ExportWorkbook1.
QMenu *AddResultsMenu(QWidget *window, QMenuBar *bar);
