// The results at a large meet (152 racers: 150 and two dummy cars, all four
// qualifying rounds and the stages run, every lane timed): the standings
// refresh that follows an Accept (store one heat's places, then read and
// show the standings in the open window), and the full export (four CSV
// files and the four-sheet workbook). Prints milliseconds, median and worst.
#include "messages.h"
#include "tdmo.h"
#include "testracedb.h"
#include "tmeetreader.h"
#include "tresultexport.h"
#include "tstandingsform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
// 152 racers make 38 heats of four lanes per round; seed marks the last two with "T".
constexpr int Racers = 152;

void seed(TTestRaceDb &db)
{
    // Every insert and update goes through one transaction on the side connection, and
    // RefreshRacerCount runs only after the commit.
    db.Side().transaction();
    for (int i = 0; i < Racers; ++i)
        db.AddRacer(QString::number(100 + i), QString("Last%1").arg(i), QString("First%1").arg(i), true, i,
                    i >= Racers - 2 ? "T" : "F");
    // Round r heat h lane l runs car (4h+l+7r) mod 152, so each round shifts the field by 7 (round
    // 1 heat 0 lane 0 is car 7), and (l+h+r)%4+1 gives the four lanes of a heat places 1 to 4 once
    // each.
    for (int r = 0; r < 4; ++r)
        for (int h = 0; h < Racers / 4; ++h)
            for (int l = 0; l < 4; ++l)
                db.AddHeat(Racers, r, h, l, (4 * h + l + 7 * r) % Racers, (l + h + r) % 4 + 1);
    // Stage rounds 4, 5 and 6 get 4, 2 and 1 heats, with car 4h+l, so they use cars 0 to 15, 0 to
    // 7 and 0 to 3, the same sizes as the three flagged sets below.
    const int stageHeats[] = {4, 2, 1};
    for (int s = 0; s < 3; ++s)
        for (int h = 0; h < stageHeats[s]; ++h)
            for (int l = 0; l < 4; ++l)
                db.AddHeat(Racers, 4 + s, h, l, 4 * h + l, (l + h) % 4 + 1);
    QSqlQuery q(db.Side());
    // Every lane gets a time from HID: HID 100 gives 2.4 + 3/1000 = 2.403, so all times fall
    // between 2.400 and 2.496.
    q.exec("UPDATE HEATS SET FINISH_TIME = 2.4 + MOD(HID, 97) / 1000.0");
    q.exec("UPDATE DRIVERS SET SWEET16 = 'T' WHERE DRIVER_ID < 16");
    q.exec("UPDATE DRIVERS SET ELITE8 = 'T' WHERE DRIVER_ID < 8");
    q.exec("UPDATE DRIVERS SET FINAL4 = 'T' WHERE DRIVER_ID < 4");
    db.Side().commit();
    db.Dmo()->RefreshRacerCount();
}

struct TFigures
{
    double median;
    double worst;
};

// The list is taken by value, so sorting leaves the caller's copy alone; the median is element
// size/2, which for 50 runs is the 26th smallest, and the worst is the last.
TFigures figures(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.last()};
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    TTestRaceDb db;
    if (!db.IsValid()) {
        std::printf("no database: %s\n", qPrintable(db.Error()));
        return 1;
    }
    seed(db);
    TDMO &dmo = *db.Dmo();

    // One window serves all 50 runs and is deleted only at the end.
    TStandingsForm *form = TStandingsForm::Open(nullptr);
    // The statement is set up once, so the timed Accept covers only binding and executing the four
    // writes.
    TcsQuery finish;
    finish.Setup(
        dmo.MainDB.connectionName(),
        "UPDATE HEATS SET FINISH = :finish WHERE RACERS = :racers AND ROUND = :round AND HEAT_NUMBER = "
        ":heat AND LANE_NUMBER = :lane");
    QList<double> refresh, accept, read;
    QElapsedTimer t;
    const int runs = 50;
    for (int i = 0; i < runs; ++i) {
        t.start();
        // What Accept stores: four places, each committed on its own.
        for (int lane = 0; lane < 4; ++lane) {
            finish.SetParam("finish", (lane + i) % 4 + 1);
            finish.SetParam("racers", Racers);
            // Round i%4 and heat i%38 walk through the heats: run 38 writes round 2 heat 0.
            finish.SetParam("round", i % 4);
            finish.SetParam("heat", i % (Racers / 4));
            finish.SetParam("lane", lane);
            finish.ExecSQL();
        }
        accept << t.nsecsElapsed() / 1e6;
        t.restart();
        form->Refresh();
        refresh << t.nsecsElapsed() / 1e6;
        t.restart();
        // Reading and computing without the window separates the cost of getting the standings
        // from showing them.
        TStandings::Compute(TMeetReader::Read(dmo));
        read << t.nsecsElapsed() / 1e6;
    }
    const TFigures f = figures(refresh), a = figures(accept), r = figures(read);
    std::printf("N=%d standings refresh after Accept (window): median %.1f ms, worst %.1f ms (%d runs)\n",
                Racers, f.median, f.worst, runs);
    std::printf("N=%d standings read and computed (no window): median %.1f ms, worst %.1f ms\n", Racers,
                r.median, r.worst);
    std::printf("N=%d the Accept's four place writes themselves: median %.1f ms\n", Racers, a.median);

    QTemporaryDir dir;
    QList<double> exports, workbook;
    for (int i = 0; i < 10; ++i) {
        t.start();
        // The read lies inside csvMs because the timer starts before it.
        const TMeetData data = TMeetReader::Read(dmo);
        const QList<TResultExport::TSheet> sheets = TResultExport::MeetSheets(data);
        for (const TResultExport::TSheet &s : sheets)
            TResultExport::WriteCsv(s.Table, dir.filePath(s.Name + ".csv"));
        const double csvMs = t.nsecsElapsed() / 1e6;
        t.restart();
        QString error;
        if (!TResultExport::WriteWorkbook(sheets, dir.filePath("meet.xlsx"), &error))
            std::printf("workbook failed: %s\n", qPrintable(error));
        workbook << t.nsecsElapsed() / 1e6;
        // Each export figure adds that run's CSV time to its workbook time.
        exports << csvMs + workbook.last();
    }
    const TFigures e = figures(exports), w = figures(workbook);
    std::printf("N=%d full export (read, four CSV files, workbook): median %.1f ms, worst %.1f ms; "
                "workbook alone median %.1f ms, %lld bytes\n",
                Racers, e.median, e.worst, w.median, QFileInfo(dir.filePath("meet.xlsx")).size());
    delete form;
    return 0;
}
