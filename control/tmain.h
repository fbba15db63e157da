#pragma once
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class TColorSetting;
class TDBGrid;
class TDBNavigator;
class TFontSetting;
class THeatsPage;
class THeatsTimer;

// The race-control program's main window: the roster page, the heats page and
// the menu that leads to every other window.
class TMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMain(QWidget *parent = nullptr);
    ~TMain() override;

    // Controls, named as the settings file and the other windows know them.
    QWidget *Panel4;
    QLabel *Label1;
    QLabel *RacersLBL;
    QTabWidget *PC1;
    QWidget *DriverTS;
    QWidget *RunTS;
    THeatsPage *HeatsPage;
    THeatsTimer *HeatsTimer;
    // The place buttons' font and highlight colour, kept with this window.
    TFontSetting *FontDialog1;
    TColorSetting *ColorDialog1;
    TDBNavigator *dbn;
    QLineEdit *CountED;
    TDBGrid *DriverGrid;

    QAction *Close1;
    QAction *EditDrivers1;
    QAction *DummyCars1;
    QAction *RunRace1;
    QAction *StagingSheets1;
    QAction *Sweet161;
    QAction *Elite81;
    QAction *Final41;
    QAction *DisplayScreen1;
    QAction *ClearResults1;
    QAction *PrintAnalysis1;
    QAction *Timer1;
    QMenu *SimulationRun1;
    QMenu *Results1;  // standings, printed results, exports (results/resultsmenu.h)
    QAction *TwoRounds1;
    QAction *ThreeRounds1;
    QAction *FourRounds1;
    QAction *S16Sim1;
    QAction *E8Sim1;
    QAction *F4Sim1;
    // The About box: F1, or the "?" at the right end of the Racers band.
    QAction *About1;

    void EditDrivers1Click();
    void DummyCars1Click();
    void StagingSheets1Click();
    void RunRace1Click();
    void DisplayScreen1Click();
    void PrintAnalysis1Click();
    void Timer1Click();
    void DriverGridTitleButtonClick(const QString &fieldName);
    // Stage selection, simulation and clearing (stagecommands.cpp).
    void Sweet161Click();
    void Elite81Click();
    void Final41Click();
    void ClearResults1Click();

    // The commands that read or write the race database: all but "Close".
    QList<QAction *> DatabaseCommands() const;

signals:
    // The window was closed: the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // Opens the qualifying optimiser window after a roster edit; tests
    // replace it to see whether it was asked for.
    virtual void ShowQualifyingOptimiser();
    // Opens the stage optimiser window of round 4, 5 or 6 modally and frees
    // it; tests replace it likewise.
    virtual void ShowStageOptimiser(int round);

private:
    void FormShow();
    void ConnectSimulationCommands();
    // Racer count and round statuses after the roster changed.
    void AfterRosterEdit();
    void SetPageStep();
    void RunDriverEditor();
    void Guarded(const std::function<void()> &handler);
    QAction *addCommand(QMenuBar *bar, const char *name, const QString &caption, void (TMain::*handler)());

    bool m_shown = false;
};

// The main window of the run (null before it is created).
extern TMain *Main;
