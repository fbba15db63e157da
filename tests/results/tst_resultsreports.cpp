#include "environment.h"
#include "messages.h"
#include "pdftext.h"
#include "resultscommands.h"
#include "seededmeet.h"
#include "taworkfrm.h"
#include "treportsystem.h"

#include <QFile>
#include <QTest>

using namespace SeededMeet;

// The printed results, rendered to PDF and read back by pdftotext.
class TstResultsReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestRaceDb> m_db;
    std::unique_ptr<TaWorkFrm> m_format;
    TScriptedPrompter m_prompter;

    // Prints kind to a PDF (kept in VELLORAN_REPORT_OUT when set) and returns its pages' lines.
    QList<QStringList> print(TResultsReportKind kind, const QString &name)
    {
        const QString pdf = qEnvironmentVariable("VELLORAN_REPORT_OUT", m_db->Dir()) + "/" + name + ".pdf";
        QFile::remove(pdf);
        TReportSystem system;
        system.Destination = TReportSystem::rdPdfFile;
        system.PdfFileName = pdf;
        if (!PrintResultsReport(kind, &system))
            return {};
        QList<QStringList> pages;
        for (const QString &page : PdfText::Pages(pdf))
            pages << PdfText::Lines(page);
        return pages;
    }

    static QString row(int racer, const QString &rest)
    {
        return CarId(racer) + ' ' + Name(racer) + ' ' + rest;
    }

private slots:
    void init()
    {
        SetPrompter(&m_prompter);
        m_prompter = TScriptedPrompter();
        m_db = std::make_unique<TTestRaceDb>();
        QVERIFY2(m_db->IsValid(), qPrintable(m_db->Error()));
        QFile::remove(Env::UserIniFileName);
        m_format = std::make_unique<TaWorkFrm>();
        Seed(*m_db);
    }
    void cleanup()
    {
        m_format.reset();
        m_db.reset();
        SetPrompter(nullptr);
    }

    void standings()
    {
        const QList<QStringList> pages = print(TResultsReportKind::Standings, "standings");
        QCOMPARE(pages.size(), 1);
        const QStringList &lines = pages.first();
        QCOMPARE(lines.value(0), QString("Standings"));
        QCOMPARE(lines.value(1), QString("Sweet 16 cut: total 10, 4 racers tied for the last 2 places"));
        QCOMPARE(lines.value(2),
                 QString("Rank Car ID Driver Name Heats Total Avg Place Best Time Avg Time Stage Cut"));
        QCOMPARE(lines.value(3), "1 " + row(0, "4 4 1.00 2.500 2.503 Final 4"));
        QCOMPARE(lines.value(4), "2= " + row(2, "4 5 1.25 2.520 2.523 Final 4"));
        // Racer 5 has no times; racer 6's zero is no time.
        QVERIFY(lines.contains("6= " + row(5, "4 7 1.75 Elite 8")));
        QVERIFY(lines.contains("6= " + row(6, "4 7 1.75 2.560 2.563 Elite 8")));
        // The line comes after the 14 racers inside the cut, above the four tied at it.
        const int cut =
            int(lines.indexOf("—— Sweet 16 cut: total 10, 4 racers tied for the last 2 places ——"));
        QCOMPARE(cut, 3 + 14);
        QCOMPARE(lines.value(cut + 1), "15= " + row(17, "4 10 2.50 2.670 2.673 Tie"));
        QCOMPARE(lines.value(cut + 4), "15= " + row(14, "4 10 2.50 2.640 2.643 Sweet 16 Tie"));
        QCOMPARE(lines.value(cut + 5), "19 " + row(18, "4 11 2.75 2.680 2.683"));
        // The racer without a place: unranked, last, no total.
        QCOMPARE(lines.last(), row(NoFinishRacer, "0"));
    }

    void resultsByHeat()
    {
        const QList<QStringList> pages = print(TResultsReportKind::ResultsByHeat, "results-by-heat");
        QVERIFY(pages.size() > 1);
        QStringList body;
        for (const QStringList &page : pages) {
            QCOMPARE(page.value(0), QString("Results by heat"));
            QCOMPARE(page.value(1), QString("Round Heat Lane Car ID Driver Name Place Time"));
            body << page.mid(2);
        }
        // Every lane of every round once; none of another race size.
        QCOMPARE(body.size(), RaceSize * 4 + 16 + 8 + 4);
        // Racer 0 sits in heat 1, lane 1 of round 1; the dummy car's time is printed with its lane.
        QCOMPARE(body.first(), "Round 1 1 1 " + row(0, "1 2.500"));
        QVERIFY(body.contains("Round 1 6 2 " + CarId(21) + " 1 Dummy 4 1.900"));
        // A lane without a place prints no place, but the time stored for it.
        const int slot = Slot(NoFinishRacer, 1);
        QVERIFY(body.contains(QString("Round 2 %1 %2 ").arg(slot / 4 + 1).arg(slot % 4 + 1) +
                              CarId(NoFinishRacer) + ' ' + Name(NoFinishRacer) + " 1.500"));
        QCOMPARE(body.last(), "Final 4 1 4 " + row(3, "4"));
        // A heat is never split across pages: each page starts with a lane 1.
        for (int p = 1; p < pages.size(); ++p)
            QVERIFY2(pages[p].value(2).section(' ', 3, 3) == "1", qPrintable(pages[p].value(2)));
    }

    void stageResults()
    {
        const QList<QStringList> pages = print(TResultsReportKind::StageResults, "stage-results");
        QCOMPARE(pages.size(), 1);
        const QStringList &lines = pages.first();
        QCOMPARE(lines.value(0), QString("Stage results"));
        QCOMPARE(lines.value(1), QString("Stage Car ID Driver Name Heats Total Result"));
        QCOMPARE(lines.size(), 2 + 16 + 8 + 4);
        QVERIFY(lines.contains("Sweet 16 " + row(4, "1 1 To Elite 8")));
        QVERIFY(lines.contains("Sweet 16 " + row(15, "1 4")));
        QVERIFY(lines.contains("Elite 8 " + row(3, "1 4 To Final 4")));
        QCOMPARE(lines.value(lines.size() - 4), "Final 4 " + row(1, "1 1 Champion"));
        QCOMPARE(lines.last(), "Final 4 " + row(3, "1 4 Fourth place"));
    }

    void awards()
    {
        const QList<QStringList> pages = print(TResultsReportKind::Awards, "awards");
        QCOMPARE(pages.size(), 1);
        const int slot = Slot(0, 0);
        QCOMPARE(
            pages.first(),
            QStringList(
                {"Awards", "Award Car ID Driver Name Detail", "Champion " + row(1, "Final 4, place 1"),
                 "Second place " + row(0, "Final 4, place 2"), "Third place " + row(2, "Final 4, place 3"),
                 "Fourth place " + row(3, "Final 4, place 4"),
                 "Fastest time " +
                     row(0,
                         QString("2.500 s, Round 1 heat %1 lane %2").arg(slot / 4 + 1).arg(slot % 4 + 1))}));
    }

    // Before the stages and without a timer the awards list is empty.
    void awardsBeforeTheFinal()
    {
        QSqlQuery q(m_db->Side());
        QVERIFY(q.exec("UPDATE DRIVERS SET FINAL4 = 'F'"));
        QVERIFY(q.exec("UPDATE HEATS SET FINISH_TIME = NULL"));
        const QList<QStringList> pages = print(TResultsReportKind::Awards, "awards-empty");
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first(), QStringList({"Awards", "Award Car ID Driver Name Detail"}));
    }
};

QTEST_MAIN(TstResultsReports)
#include "tst_resultsreports.moc"
