/*
 * Qt Test cases for the staging sheets that TReportForm prints, checked against the text and word
 * positions read back from the PDFs. seedRace fills a TTestRaceDb with 32 racers and four rounds
 * of eight four-lane heats, plus Sweet 16 heats and one heat of another race size. Drivers come
 * from driverIn and finishes from finishOf, and expectedHeat rebuilds a heat's printed lines from
 * the same formulas. print points the form's report system at a fresh numbered PDF and calls
 * PrintReport with a button tag. init builds the database, the format window and the form in that
 * order, and cleanup destroys them in reverse.
 */
#include "environment.h"
#include "inifile.h"
#include "messages.h"
#include "pdftext.h"
#include "taworkfrm.h"
#include "tdmo.h"
#include "testracedb.h"
#include "treportform.h"
#include "treportsystem.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Racers 30 and 31 are the dummies that seedRace marks with "T".
constexpr int RaceSize = 32; // 30 racers and two dummy cars

QString nameOf(int driverId)
{
    return QStringLiteral("First%1 Last%1").arg(driverId);
}

// The racer in a lane: every round mixes the field differently.
int driverIn(int round, int heat, int lane)
{
    // Example: round 1, heat 0, lane 1 gives (0 + 4 + 5) % 32 = 9. The modulo keeps every id
    // within 0..31, so dummy cars can land in heats too.
    return (heat * 4 + lane * (round + 3) + 5 * round) % RaceSize;
}

// Heats 0..3 of a round are run (one finish stored as 0), the rest not yet.
QVariant finishOf(int heat, int lane)
{
    // Heats 4..7 get a null finish and print none.
    if (heat > 3)
        return QVariant();
    if (heat == 2 && lane == 1)
        return 0;
    // The result is always 1..4; for example, heat 0, lane 2 gives 2 % 4 + 1 = 3.
    return (lane + heat) % 4 + 1;
}

const QString LongName = "Maximilian Christophersen-Smythe";
// Both names as long as their columns allow: wider than the page leaves.
const QString WideName = "Wilhelmina-Wolfgang-Maximilian Wollenweber-Wittgensteinhausen";

// Racer 20 is named longName ("First Last") when one is given.
void seedRace(TTestRaceDb &db, const QString &longName = QString())
{
    for (int i = 0; i < RaceSize; ++i) {
        const bool dummy = i >= 30;
        // Only racer 20 is renamed, and only when a long name is given.
        const bool isLong = !longName.isEmpty() && i == 20;
        // The id prints as the car number 100 + i. section splits the long name at its first space
        // into first and last name.
        db.AddRacer(QString::number(100 + i),
                    isLong ? longName.section(' ', 1) : QStringLiteral("Last%1").arg(i),
                    isLong ? longName.section(' ', 0, 0) : QStringLiteral("First%1").arg(i), true, i,
                    dummy ? "T" : "F");
    }
    // The stored rounds are 0-based. The cases below pair tag 2 with round 1 ("Round - 2") and tag
    // 3 with round 2.
    for (int round = 0; round < 4; ++round)
        for (int heat = 0; heat < 8; ++heat)
            for (int lane = 0; lane < 4; ++lane)
                db.AddHeat(RaceSize, round, heat, lane, driverIn(round, heat, lane), finishOf(heat, lane));
    // Sweet 16: four heats of round 4.
    for (int heat = 0; heat < 4; ++heat)
        for (int lane = 0; lane < 4; ++lane)
            db.AddHeat(RaceSize, 4, heat, lane, heat * 4 + lane, QVariant());
    // A heat of another race size must not show up.
    db.AddHeat(16, 1, 0, 0, 3, 1);
    DMO->RacerCount = RaceSize;
}

// The body lines a heat should print: heat number on its first row only.
QStringList expectedHeat(int round, int heat, bool withFinishes = true)
{
    QStringList lines;
    for (int lane = 0; lane < 4; ++lane) {
        const int d = driverIn(round, heat, lane);
        // Heat and lane print 1-based, so the first row of heat 0 starts with "1 1".
        QString line = lane == 0 ? QString::number(heat + 1) + ' ' : QString();
        line += QStringLiteral("%1 %2 %3").arg(lane + 1).arg(100 + d).arg(nameOf(d));
        const QVariant f = finishOf(heat, lane);
        // A stored 0 counts as no finish, so heat 2, lane 1 prints without one.
        if (withFinishes && !f.isNull() && f.toInt() > 0)
            line += ' ' + QString::number(f.toInt());
        lines << line;
    }
    return lines;
}

// The heading words as the PDF text gives them back, one string per printed line.
const QStringList Headings{"Heat Lane Car ID Driver Name Driver Finish", "# #"};
} // namespace

class TstStagingSheets : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestRaceDb> m_db;
    std::unique_ptr<TaWorkFrm> m_format;
    std::unique_ptr<TReportForm> m_form;
    TScriptedPrompter m_prompter;
    int m_n = 0;

    // Prints report tag to a PDF and returns its file name.
    QString print(int tag)
    {
        // VELLORAN_REPORT_OUT keeps the PDFs for a look at them; otherwise they go to the database
        // folder.
        const QString out = qEnvironmentVariable("VELLORAN_REPORT_OUT", m_db->Dir());
        const QString pdf = out + QStringLiteral("/staging%1.pdf").arg(++m_n);
        // An old file of the same name is removed first, so the later !QFile::exists checks cannot
        // see a PDF from an earlier run.
        QFile::remove(pdf);
        m_form->ReportSystem->Destination = TReportSystem::rdPdfFile;
        m_form->ReportSystem->PdfFileName = pdf;
        m_form->PrintReport(tag);
        return pdf;
    }

private slots:
    void init()
    {
        // A fresh prompter per case keeps recorded errors and messages counted for this case only.
        SetPrompter(&m_prompter);
        m_prompter = TScriptedPrompter();
        m_db = std::make_unique<TTestRaceDb>();
        QVERIFY2(m_db->IsValid(), qPrintable(m_db->Error()));
        QFile::remove(Env::UserIniFileName);
        m_format = std::make_unique<TaWorkFrm>();
        // Edits made to m_format's fields (TM, LM, OK1) below change what the form prints, so the
        // new window must be the global aWorkFrm.
        QCOMPARE(aWorkFrm, m_format.get());
        m_form = std::make_unique<TReportForm>();
    }
    void cleanup()
    {
        // Torn down in reverse order of creation: the form before the format window, and both
        // before the database.
        m_form.reset();
        m_format.reset();
        m_db.reset();
        SetPrompter(nullptr);
    }

    void roundTwoOfThirtyRacers()
    {
        seedRace(*m_db);
        const QString pdf = print(2);
        const QStringList pages = PdfText::Pages(pdf);
        // Three heading lines and 32 rows fit on one page at the default settings.
        QCOMPARE(pages.size(), 1);
        QStringList expected{"Round - 2"};
        expected << Headings;
        for (int heat = 0; heat < 8; ++heat)
            expected << expectedHeat(1, heat);
        QCOMPARE(PdfText::Lines(pages[0]), expected);
        QVERIFY(m_prompter.errors.isEmpty());
        QVERIFY(m_prompter.messages.isEmpty());
    }

    void sweet16PrintsRoundFour()
    {
        seedRace(*m_db);
        // Tag 5 prints the Sweet 16 heats of round 4: title, two heading lines, then four heats of
        // four rows.
        const QStringList lines = PdfText::Lines(PdfText::Pages(print(5)).value(0));
        QCOMPARE(lines.value(0), QString("Sweet 16"));
        QCOMPARE(lines.size(), 3 + 16);
        // Round 4 heats have no finishes, so the first row ends with the name of driver 0.
        QCOMPARE(lines.value(3), QString("1 1 100 ") + nameOf(0));
        // The last row is lane 4 of the fourth heat; it has no heat number, and driver 15 has car
        // 115.
        QCOMPARE(lines.last(), "4 115 " + nameOf(15));
    }

    void roundWithoutHeatsPrintsHeadingsOnly()
    {
        seedRace(*m_db);
        // Tag 7 prints "Final 4", for which no heats are stored.
        const QStringList pages = PdfText::Pages(print(7));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(PdfText::Lines(pages[0]), QStringList{"Final 4"} + Headings);
    }

    void heatsAreNeverSplit()
    {
        seedRace(*m_db, LongName);
        // Little room per page: a few heats each.
        m_format->TM->setText("6.5");
        const QString pdf = print(3);
        const QStringList pages = PdfText::Pages(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));

        QStringList body;
        for (const QString &page : pages) {
            const QStringList lines = PdfText::Lines(page);
            QCOMPARE(lines.mid(0, 3), QStringList{"Round - 3"} + Headings);
            const QStringList rows = lines.mid(3);
            // Whole heats only (the rows themselves are checked below).
            QCOMPARE(rows.size() % 4, 0);
            body << rows;
        }
        QStringList expected;
        for (int heat = 0; heat < 8; ++heat)
            expected << expectedHeat(2, heat);
        // Racer 20 runs in round 2 (heat 1, lane 3), so the long name appears once in the body.
        expected.replaceInStrings(nameOf(20), LongName);
        QCOMPARE(body, expected);

        // The long name widens the name column on every page alike.
        const auto words = PdfText::Words(pdf);
        QList<double> finishX;
        double nameRight = 0;
        for (const auto &w : words) {
            if (w.text == "Finish")
                finishX << w.xMin;
            if (w.text == "Christophersen-Smythe")
                nameRight = w.xMax;
        }
        // "Finish" appears once per page, in the heading, so this is one x position per page.
        QCOMPARE(finishX.size(), pages.size());
        for (double x : finishX)
            QVERIFY(qAbs(x - finishX.first()) < 0.5);
        // The finish column starts right of the long name's last word, so the name column has been
        // widened.
        QVERIFY(nameRight > 0 && finishX.first() > nameRight);
    }

    // A name wider than the room the other columns leave is shortened in its
    // own cell; every column, the finishes included, stays on the page.
    void overLongNameKeepsEveryColumnOnThePage()
    {
        seedRace(*m_db, WideName);
        // driverIn(2, 0, 2) = (0 + 10 + 10) % 32 = 20, and finishOf(0, 2) = 3, so racer 20's row
        // reads "3 120 … 3".
        const QString pdf = print(3); // racer 20 runs heat 1, lane 3, and finished 3rd
        const QStringList pages = PdfText::Pages(pdf);
        QCOMPARE(pages.size(), 1);
        const QStringList lines = PdfText::Lines(pages[0]);
        QStringList expected{"Round - 3"};
        expected << Headings;
        for (int heat = 0; heat < 8; ++heat)
            expected << expectedHeat(2, heat);
        expected.replaceInStrings(nameOf(20), WideName);
        // The index is past the title and heading lines, so a found row is greater than 0.
        const int row = int(expected.indexOf("3 120 " + WideName + " 3"));
        QVERIFY(row > 0);
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < lines.size(); ++i) {
            if (i != row) {
                QCOMPARE(lines[i], expected[i]);
                continue;
            }
            // Shortened at its end, with its finish still beside it.
            const QString printed = lines[i];
            QVERIFY2(printed.startsWith("3 120 Wilhelmina-Wolfgang-Maximilian Wollen"), qPrintable(printed));
            // The cut name ends in the ellipsis character, and the finish 3 still follows it on
            // the same line.
            QVERIFY2(printed.endsWith(QString(QChar(0x2026)) + " 3"), qPrintable(printed));
        }

        // Nothing passes the right margin (1 inch on a letter page), and the
        // finish of the long row stands under its heading.
        const auto words = PdfText::Words(pdf);
        double finishHeading = -1;
        double longRowFinish = -1;
        double longRowTop = -1;
        for (const auto &w : words) {
            // 7.5 inches is 540 points: the 8.5-inch page less its 1-inch right margin, with 0.5
            // point of slack.
            QVERIFY2(w.xMax <= 7.5 * 72 + 0.5, qPrintable(w.text));
            if (w.text == "Finish")
                finishHeading = w.xMin;
            if (w.text.startsWith("Wilhelmina"))
                longRowTop = w.yMin;
        }
        // Words within 1 point of the long row's top are on that row. Requiring x past
        // finishHeading - 72 skips the lane number "3" near the left edge.
        for (const auto &w : words)
            if (qAbs(w.yMin - longRowTop) < 1 && w.text == "3" && w.xMin > finishHeading - 72)
                longRowFinish = w.xMin;
        QVERIFY(finishHeading > 0 && longRowTop > 0);
        QVERIFY2(longRowFinish > 0, "the long row has no finish");
        // The heading line holds "Driver" twice; the one closest to the left of "Finish" heads the
        // finish column, and its left edge is where finishes start.
        const double driverFinishLeft = [&] {
            double x = -1;
            for (const auto &w : words)
                if (w.text == "Driver" && w.xMin < finishHeading && w.xMin > x)
                    x = w.xMin;
            return x;
        }();
        QVERIFY(qAbs(longRowFinish - driverFinishLeft) < 3);
    }

    void pageWithoutRoomEndsTheReport()
    {
        seedRace(*m_db);
        // TM set to 9.6 leaves no room for a body line, so printing stops after the first page
        // with one message.
        m_format->TM->setText("9.6");
        const QString pdf = print(1);
        QCOMPARE(PdfText::Pages(pdf).size(), 1);
        QCOMPARE(m_prompter.messages.size(), 1);
        QVERIFY(m_prompter.messages[0].startsWith("The report stopped"));
    }

    void changesAfterAStagingSheetLandInItsProfile()
    {
        seedRace(*m_db);
        // The format window starts in its own profile and has switched to "ReportForm" once a
        // staging sheet is printed.
        QCOMPARE(m_format->Profile(), QString("aWorkFrm"));
        print(1);
        QCOMPARE(m_format->Profile(), QString("ReportForm"));

        m_format->LM->setText("2.25");
        // OK1 saves LM under the active "ReportForm" section only; the "aWorkFrm" section keeps
        // 1.0.
        m_format->OK1->trigger();
        {
            TIniFile ini(Env::UserIniFileName);
            QCOMPARE(ini.ReadString("ReportForm", "LM", ""), QString("2.25"));
            QCOMPARE(ini.ReadString("aWorkFrm", "LM", ""), QString("1.0"));
        }
        // The next sheet prints with it.
        const auto words = PdfText::Words(print(1));
        QVERIFY(!words.isEmpty());
        QCOMPARE(words.first().text, QString("Round"));
        // 2.25 inches is 162 points, the left edge the first word should have, within 1.5 points.
        QVERIFY(qAbs(words.first().xMin - 2.25 * 72) < 1.5);
    }

    void tagsOutsideTheButtons_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QStringList>("messages");
        // Tag 8 leaves no file and no message; tags 0 and 9 give one "Bad Number" message and no
        // file either.
        QTest::newRow("8 does nothing") << 8 << QStringList();
        QTest::newRow("0 is refused") << 0 << QStringList{"Bad Number"};
        QTest::newRow("9 is refused") << 9 << QStringList{"Bad Number"};
    }
    void tagsOutsideTheButtons()
    {
        QFETCH(int, tag);
        QFETCH(QStringList, messages);
        const QString pdf = print(tag);
        QCOMPARE(m_prompter.messages, messages);
        QVERIFY(!QFile::exists(pdf));
    }

    void databaseErrorPrintsNothing()
    {
        seedRace(*m_db);
        // Closing the main database makes the report's queries fail, which gives exactly one error
        // and no PDF.
        DMO->MainDB.close();
        const QString pdf = print(2);
        QCOMPARE(m_prompter.errors.size(), 1);
        QVERIFY(!QFile::exists(pdf));
    }

    void buttonsCarryTheirRounds()
    {
        seedRace(*m_db);
        m_form->ReportSystem->Destination = TReportSystem::rdPdfFile;
        m_form->ReportSystem->PdfFileName = m_db->Dir() + "button.pdf";
        // A button click prints the round it carries, here Sweet 16, without a tag being passed.
        QTest::mouseClick(m_form->Sweet16BTN, Qt::LeftButton);
        QCOMPARE(PdfText::Lines(PdfText::Pages(m_db->Dir() + "button.pdf").value(0)).value(0),
                 QString("Sweet 16"));
    }
};

QTEST_MAIN(TstStagingSheets)
#include "tst_stagingsheets.moc"
