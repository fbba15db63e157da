#pragma once
#include "heatentry.h"
#include "heatprogress.h"
#include "tcsquery.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QVector>
#include <QWidget>
#include <functional>

class QCheckBox;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class TStringGrid;

// One place-entry button: a small coloured panel whose caption is the place
// it stands for. Only a click on the panel itself counts.
class TPlaceButton : public QLabel
{
    Q_OBJECT
public:
    TPlaceButton(int tag, QWidget *parent);
    int Tag() const { return m_tag; }
    QColor Color() const;
    QColor FontColor() const;
    void SetColors(const QColor &background, const QColor &caption);

signals:
    void clicked(int tag);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_tag;
};

// The "Heats" page of the main window: round and heat tabs, the line-up grid,
// place entry, Ready / Reset / Accept and the stage lists. Every status write
// goes through DMO->SetRaceStatus; all but the "Not Ready" of LoadHeat are
// followed by a board refresh.
class THeatsPage : public QWidget
{
    Q_OBJECT
public:
    explicit THeatsPage(QWidget *parent = nullptr);

    // The page's share of "Run Race" (the main window hides its menu
    // commands and shows this page first). Returns false, after telling the
    // operator, when the race is too small to hold a single heat.
    bool RunRace1Click();

    // The button font and highlight colour belong to the main window's
    // settings (its font and colour dialogs); it hands them over here.
    QFont ButtonFont() const { return m_buttonFont; }
    void SetButtonFont(const QFont &font);
    QColor HighlightColor() const { return m_highlightColor; }
    void SetHighlightColor(const QColor &color);

    int RaceSize() const { return m_raceSize; }
    bool FinishChanged() const { return m_finishChanged; }
    bool IsHeatTabHighlighted(int index) const;
    // Round and heat of the heat shown in the grid (-1 before the first load).
    int ShownRound() const { return m_round; }
    int ShownHeat() const { return m_heat; }
    // The action code of a round tab name (unknown names give 1).
    static int RoundActionCode(const QString &tabName);
    // A stage window's hand-over (codes 9 and 10): the stage list on its
    // "Display" tab, the status written with the round tab shown now.
    void ShowStageList(int code);

    // Controls, named as the settings and tests know them.
    QWidget *Panel1;
    QTabWidget *RoundPC;
    QTabWidget *HeatPC;
    QWidget *HeatPNL;
    TStringGrid *HeatSG;
    QWidget *Panel2;
    QVector<TPlaceButton *> PlaceButtons;  // index lane * 4 + place - 1
    QPushButton *ReadyBTN;
    QPushButton *ResetBTN;
    QWidget *WarningPNL;
    QPushButton *AcceptBTN;
    // "Absent...": marks a racer of the shown heat as gone from the meet, or
    // back again; AbsentMenu lists the heat's racers, the absent ones checked.
    QPushButton *AbsentBTN;
    QMenu *AbsentMenu;
    QTableView *DisplayGrid;
    // Moved onto a stage tab the race is too small to run, saying why it has no heats.
    QLabel *StageSizeLBL;

    // "Round 2: 4 of 6 heats run; 19 of 31 heats in the meet".
    QLabel *ProgressLBL;
    // Kept in the settings file: Ready runs by itself for the heat loaded after Accept.
    QCheckBox *AutoReadyCKB;
    // Run, partly stored and not run heats, as of the last load or Accept.
    const TcsMeetProgress &Progress() const { return m_progress; }

    // The page's own statement: "UPDATE HEATS SET FINISH = :finish WHERE HID = :hid".
    TcsQuery FinishQ;

signals:
    // The race size shown beside "Racers:" in the main window.
    void RaceSizeChanged(int raceSize);
    // Accept stored the places of the shown heat.
    void FinishesStored();
    // For the finish timer: a heat was loaded, made ready, accepted.
    void HeatLoaded();
    void HeatReady();
    void HeatAccepted();

public slots:
    void LoadHeat();
    void ReadyBTNClick();
    void ResetBTNClick();
    // True when the heat was stored (and the next one loaded).
    bool AcceptBTNClick();
    void PlaceClick(int tag);
    // Marks the racer in lane (0 to 3) of the shown heat absent (after a
    // question) or back. Their lanes not yet run then run empty.
    void SetLaneAbsent(int lane, bool absent);

protected:
    // Places typed in lane order (1 to 4), Backspace to undo, Enter for
    // Ready or Accept: the keyboard path of the same actions.
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class TAcceptResult
    {
        Stored,
        Refused,
        NothingEntered
    };
    TAcceptResult acceptHeat();
    void loadHeat(bool writeNotReady);
    void advanceToNextHeat();
    void enterPlace(int lane, int place);
    void clearLane(int lane);
    TcsHeatEntry entryOnScreen() const;
    void showFilled(const QList<int> &lanes, const TcsHeatEntry &entry);
    bool confirmGoingBack(const QString &question);
    void updateProgress();
    bool runRace();
    void openHeatQ();
    bool guarded(const std::function<void()> &action);
    void RoundPCChange(int index);
    void HeatPCChange(int index);
    void showStageList(int code, int tabPosition, int listTab = -1);
    void checkDoublePlaces();
    void setAllHeatTabsHighlighted();
    void setHeatTabHighlighted(int index, bool on);
    void whitenPlaceButtons();
    void setPanelColor(QWidget *panel, const QColor &color);
    void writeStatus(int round, int heat, const QString &status, bool refreshBoard);
    QString noScheduleMessage() const;
    void fillAbsentMenu();
    void showLaneDriver(int lane);
    bool allLanesRunEmpty() const;

    // Which lanes of the shown heat hold a car, and which a dummy car.
    TcsHeatEntry m_lanes;
    // DRIVER_ID and name of the racer in each lane of the shown heat.
    std::array<int, 4> m_laneDrivers{};
    std::array<QString, 4> m_laneNames;
    // Lanes given a place, one group per entry: Backspace clears the last group.
    QList<QList<int>> m_entries;
    TcsMeetProgress m_progress;
    QVector<QWidget *> m_heatTabs;
    QVector<bool> m_highlighted;
    QStandardItemModel *m_displayModel;
    QFont m_buttonFont;
    QColor m_highlightColor;
    int m_raceSize = 0;
    bool m_finishChanged = false;
    int m_round = -1;
    int m_heat = -1;
    int m_shownHeatTab = -1;
    // Heat rows of the heat loaded: 0 when the race size has no schedule there.
    int m_heatRows = 0;
    // Set while the page itself changes tabs: those changes are not the
    // operator's and must not run the change handlers.
    bool m_switching = false;
};
