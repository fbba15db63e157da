// What the operator waits for at the track: loading a heat, Ready (status
// row, board rebuilt from the database) and Accept (four finishes, status,
// board), on an embedded race database. Prints milliseconds per action.
#include "heatspage.h"
#include "messages.h"
#include "tdisplaymain.h"
#include "tdmo.h"
#include "testracedb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {
struct TFigures
{
    QList<double> ms;
    void Add(QElapsedTimer &t) { ms << t.nsecsElapsed() / 1e6; }
    void Print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("  %-28s median %7.2f ms   max %7.2f ms   (%lld runs)\n", what, ms[ms.size() / 2], ms.last(),
                    qsizetype(ms.size()));
    }
};

void run(int racers)
{
    TTestRaceDb db;
    if (!db.IsValid()) {
        std::printf("no database: %s\n", qPrintable(db.Error()));
        return;
    }
    db.AddSeededRace(racers);
    DMO->RefreshRacerCount();

    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    TDisplayMain::ListenAddress = QHostAddress::LocalHost;
    TDisplayMain board;
    board.show();
    THeatsPage page;
    page.resize(700, 600);
    page.show();

    QElapsedTimer t;
    TFigures start, load, ready, accept;
    t.start();
    page.RunRace1Click();
    start.Add(t);
    QTabBar *heats = page.HeatPC->tabBar();
    const int heatCount = racers / 4;
    for (int i = 1; i <= 20; ++i) {
        const int heat = i % heatCount;
        t.start();
        QTest::mouseClick(heats, Qt::LeftButton, {}, heats->tabRect(heat).center());
        load.Add(t);
        t.start();
        QTest::mouseClick(page.ReadyBTN, Qt::LeftButton);
        ready.Add(t);
        for (int lane = 0; lane < 4; ++lane)
            QTest::mouseClick(page.PlaceButtons[lane * 4 + (lane + i) % 4], Qt::LeftButton);
        t.start();
        QTest::mouseClick(page.AcceptBTN, Qt::LeftButton);
        accept.Add(t);
    }
    std::printf("%d racers:\n", racers);
    start.Print("Run Race");
    load.Print("load a heat");
    ready.Print("Ready (status + board)");
    accept.Print("Accept (finishes + board)");
    if (!prompter.errors.isEmpty())
        std::printf("  errors: %s\n", qPrintable(prompter.errors.join("; ")));
}
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the user's own window settings out of it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    for (int racers : {24, 200})
        run(racers);
    return 0;
}
