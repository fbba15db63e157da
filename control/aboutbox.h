#pragma once

class QMessageBox;
class QWidget;

// Velloran's About box: release, libraries, and where this installation keeps
// its settings, database and log. Opened window-modal without waiting (the
// box frees itself when closed); returns it.
QMessageBox *ShowAboutBox(QWidget *parent);
