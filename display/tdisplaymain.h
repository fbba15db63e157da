#pragma once
#include "tcsquery.h"
#include "tstationpusher.h"

#include <QHostAddress>
#include <QMainWindow>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QTabWidget;
class QTextEdit;
class TColorSetting;
class TFontSetting;
class TStationPusher;
class TStringGrid;

// The board window of the race-control program: what is about to run, what
// has just been run, the stage lists and the champion. It follows the race
// status row: RefreshBoardFromStatus rebuilds the board from the database
// when that row changed, and every rebuild draws a new UpdateId and pushes
// the board to the display stations.
class TDisplayMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TDisplayMain(QWidget *parent = nullptr);
    ~TDisplayMain() override;

    // The statuses the board knows; the index selects the layout.
    static const QStringList BoardStatusNames;

    void RefreshBoardFromStatus();
    void RebuildBoard();

    // What a push sends: the title bar's text, the grid and the memo lines.
    QString BoardTitle() const;
    QStringList MemoLines() const;

    // Board state: what the board shows now.
    int ShownRound = -1;
    int ShownHeat = -1;
    QString ShownStatus;
    int ShownRacers = 0;
    QString UpdateId;

    // The font and colour choices, kept in the settings file under these names.
    TFontSetting *FontDialog1;
    TColorSetting *StageColor;
    TColorSetting *FinishColor;

    // The window's own statements (the line-up and the status row are the
    // data module's).
    TcsQuery HeatDoneQ;
    TcsQuery ChampQ;
    TcsQuery Sweet16Q;
    TcsQuery Elite8Q;
    TcsQuery Final4Q;

    // Keeps the display stations in step with this board.
    TStationPusher *Pusher;
    // The Connection page keeps the newest lines only (a station announcing
    // once a second adds a line a second, for as long as the program runs).
    static constexpr int MaxConnectionLogLines = 2000;
    // Where the station discovery listens; set before the window is created
    // (tests keep it on loopback).
    static QHostAddress ListenAddress;

    QTabWidget *PageControl1;
    QLabel *Panel3;
    QLabel *StatusPNL;
    TStringGrid *SG1;
    QTextEdit *Memo1;
    QTextEdit *Memo2;

    QAction *Close1;
    QAction *Font1;
    QAction *StageColor1;
    QAction *FinishColor1;
    QAction *Refresh1;
    QAction *BorderStyle1;
    QAction *Test1;

    // The status of the last push a rebuild made, and how many there were.
    QString LastPushStatus() const { return m_lastPushStatus; }
    int PushCount() const { return m_pushCount; }
    // The board as a push sends it.
    QString GridText() const;

public slots:
    void Close1Click();
    void Font1Click();
    void StageColor1Click();
    void FinishColor1Click();
    void Refresh1Click();
    void BorderStyle1Click();
    void Test1Click();

signals:
    // Every rebuild: the board as pushed, with its status (for other
    // viewers of the board, such as the web boards).
    void BoardRebuilt(const TBoardContent &content, const QString &status);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PushNow(const QString &status);
    void applyBoardFont(const QFont &font);
    void setGridColor(const QColor &color);
    void setMemoColor(const QColor &color);
    void setMemoText(const QString &text, Qt::Alignment alignment);
    void layoutReady();
    void layoutDone();
    void layoutChamp(const QString &title);
    void layoutSweet16();
    void layoutMemoList(const QString &heading, TcsQuery &query, const QString &status);
    void setupStatements();
    bool guarded(const std::function<void()> &action);

    QString m_lastPushStatus;
    int m_pushCount = 0;
    bool m_reframing = false;
};

// The board window of this run (null until it is created).
extern TDisplayMain *DisplayMain;
