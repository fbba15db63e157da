#pragma once
#include <QDialog>

class QAction;
class QMenuBar;
class QPushButton;
class TReportSystem;

// The Report Selection Form: one button per round and stage prints its
// staging sheet. Created for each use, shown modally, freed when closed.
class TReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TReportForm(QWidget *parent = nullptr);

    QPushButton *Round1BTN;
    QPushButton *Round2BTN;
    QPushButton *Round3BTN;
    QPushButton *Round4BTN;
    QPushButton *Sweet16BTN;
    QPushButton *Elite8BTN;
    QPushButton *Final4BTN;
    QMenuBar *MainMenu;
    QAction *Close1;
    QAction *Format1;
    TReportSystem *ReportSystem;

    // The one handler of the seven buttons; the sender's "tag" decides.
    void ReportBTNClick();
    // Prints report number tag (1..7); 8 does nothing, anything else is refused.
    void PrintReport(int tag);
    void Close1Click();
    void Format1Click();
};

// Opens the Report Selection Form modally (the main window's "Staging Sheets").
void ShowStagingSheets(QWidget *parent = nullptr);
