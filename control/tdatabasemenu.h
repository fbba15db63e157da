#pragma once
#include <QMenu>

class QAction;

// The main window's "Database" menu: reconnecting at once after the race
// database was lost, a backup where the operator chooses, and restoring one.
class TDatabaseMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TDatabaseMenu(QWidget *parent);

    // A "Database" button opening this menu, and beside it a note shown
    // while the race database cannot be reached.
    QWidget *BandWidget(QWidget *parent);

    QAction *ReconnectNow1;
    QAction *BackupNow1;
    QAction *RestoreFromBackup1;

    void ReconnectNow1Click();
    void BackupNow1Click();
    void RestoreFromBackup1Click();

signals:
    // The race database was replaced by a backup and opened again.
    void DatabaseRestored();
};
