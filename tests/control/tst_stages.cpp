// Stage selection windows and the main window's stage commands, on a real
// database, clicking the real controls.
#include "messages.h"
#include "pdftext.h"
#include "rostertesting.h"
#include "random.h"
#include "taworkfrm.h"
#include "tdbgrid.h"
#include "tdmo.h"
#include "telite8form.h"
#include "testracedb.h"
#include "tfinal4form.h"
#include "heatspage.h"
#include "tmain.h"
#include "treportsystem.h"
#include "tstringgrid.h"
#include "tsweet16form.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <memory>

namespace {
const int kRaceSize = 20;

// The main window with the stage optimiser's opening recorded instead.
class TMainUnderTest : public TMain
{
public:
    QList<int> optimiserRounds;

protected:
    void ShowQualifyingOptimiser() override {}
    void ShowStageOptimiser(int round) override { optimiserRounds << round; }
};

QSet<int> markedIds(const char *flag)
{
    QSet<int> ids;
    for (const QStringList &r : Rows(QString("SELECT DRIVER_ID FROM DRIVERS WHERE %1 = 'T'").arg(flag)))
        ids << r.value(0).toInt();
    return ids;
}

// Everything the stage windows may change, in a stable order.
QList<QStringList> driversSnapshot()
{
    return Rows("SELECT DID, DRIVER_ID, SCORE, SWEET16, ELITE8, FINAL4 FROM DRIVERS ORDER BY DID");
}

void clickFlag(TDBGrid *grid, int row, const QString &field)
{
    const QRect r = grid->CellRect(row, field);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}
}

class TstStages : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestRaceDb> db;
    std::unique_ptr<TScriptedPrompter> prompter;

    // A candidate whose places in round `round` (rounds 0 to 3 when it is
    // negative) total `total`, and rows that must not count: the round after
    // the scored one and another race size.
    void addCandidate(int id, int total, int round = -1, bool dummy = false)
    {
        db->AddRacer(QString("C%1").arg(id), QString("Last%1").arg(id), QString("First%1").arg(id), true, id,
                     dummy ? "T" : "F");
        if (total > 0) {
            if (round < 0) {
                db->AddHeat(kRaceSize, 0, 0, 0, id, total - 1);
                db->AddHeat(kRaceSize, 3, 0, 0, id, 1);
            } else {
                db->AddHeat(kRaceSize, round, 0, 0, id, total);
            }
        }
        db->AddHeat(kRaceSize, round < 0 ? 4 : round + 1, 0, 0, id, 50);
        db->AddHeat(kRaceSize + 4, round < 0 ? 0 : round, 0, 0, id, 50);
    }
    void sideExec(const QString &sql)
    {
        QSqlQuery q(db->Side());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    // The data module as the main window leaves it once shown.
    void commitFixture() { db->Side().commit(); }
    void prepare()
    {
        commitFixture();
        DMO->PrepareTables();
        DMO->RacerCount = kRaceSize;
    }
    template <typename T> std::unique_ptr<T> openForm()
    {
        auto f = std::make_unique<T>();
        f->show();
        return f;
    }

private slots:
    void init()
    {
        db = std::make_unique<TTestRaceDb>();
        QVERIFY2(db->IsValid(), qPrintable(db->Error()));
        // Fixture rows commit together (see commitFixture); a commit per row
        // waits for the disk.
        db->Side().transaction();
        prompter = std::make_unique<TScriptedPrompter>();
        SetPrompter(prompter.get());
        RandSeed(7);
    }
    void cleanup()
    {
        SetPrompter(nullptr);
        db.reset();
    }

    void distinctTotalsMarkTheSixteenLowest()
    {
        // Totals 4..23 entered out of order; a dummy car and an inactive
        // racer with better totals are no candidates.
        for (int id = 0; id < 20; ++id)
            addCandidate(id, (id * 7) % 20 + 4);
        addCandidate(20, 1, -1, true);
        db->AddRacer("X1", "Gone", "Away", false, -1);
        prepare();

        auto f = openForm<TSweet16Form>();
        QSet<int> lowest;
        for (int id = 0; id < 20; ++id)
            if ((id * 7) % 20 + 4 <= 19)
                lowest << id;
        QCOMPARE(markedIds("SWEET16"), lowest);
        QCOMPARE(f->CountED->text(), QString("16"));
        QCOMPARE(f->Edit1->text(), QString("20"));
        QCOMPARE(Rows("SELECT SCORE FROM DRIVERS WHERE DRIVER_ID = 3").value(0).value(0), QString("5"));
        // Grid: candidates by total.
        QCOMPARE(f->Grid1->RowCount(), 20);
        QCOMPARE(f->Grid1->FieldValue(0, "SCORE").toInt(), 4);
        QCOMPARE(f->Grid1->FieldValue(16, "SCORE").toInt(), 20);

        // Ticking the 17th: the count follows, OK keeps all 17.
        clickFlag(f->Grid1, 16, "SWEET16");
        QTRY_COMPARE(f->CountED->text(), QString("17"));
        QTest::mouseClick(f->OKBTN, Qt::LeftButton);
        QVERIFY(!f->Cancelled());
        QVERIFY(!f->isVisible());
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM DRIVERS WHERE SWEET16 = 'T'").toInt(), 17);
        QCOMPARE(db->Scalar("SELECT SCORE FROM DRIVERS WHERE DRIVER_ID = 3").toInt(), 5);
        QVERIFY(prompter->errors.isEmpty());
    }

    void tiesAtTheCutAreListedNotBroken()
    {
        // 15 candidates below 9, two at 9 (16th and 17th), three at 12; an
        // inactive row that still carries 9 from an earlier race.
        for (int id = 0; id < 15; ++id)
            addCandidate(id, 4 + id % 5);
        addCandidate(15, 9);
        addCandidate(16, 9);
        for (int id = 17; id < 20; ++id)
            addCandidate(id, 12);
        db->AddRacer("X1", "Gone", "Away", false, -1);
        sideExec("UPDATE DRIVERS SET SCORE = 9 WHERE CAR_ID = 'X1'");
        prepare();
        TaWorkFrm format;

        auto f = openForm<TSweet16Form>();
        QCOMPARE(markedIds("SWEET16").size(), 16);
        QVERIFY(markedIds("SWEET16").contains(15) != markedIds("SWEET16").contains(16));
        QCOMPARE(f->CountED->text(), QString("16"));
        QCOMPARE(f->CutScore(), 9);
        QCOMPARE(f->TieListSG->RowCount(), 4);
        QCOMPARE(f->TieListSG->FixedRows(), 1);
        QCOMPARE(f->TieListSG->Cell(0, 0), QString("Car ID"));
        QCOMPARE(f->TieListSG->Cell(1, 0), QString("Name"));
        QSet<QString> cars;
        for (int r = 1; r < 4; ++r)
            cars << f->TieListSG->Cell(0, r);
        QCOMPARE(cars, (QSet<QString>{"C15", "C16", "X1"}));
        // The cut in words, from the candidates alone (not the inactive row).
        const QString cut = f->CutLBL->text();
        QVERIFY2(cut.startsWith("Cut score 9 (lower totals are better): 15 racers total less and go through. "
                                "1 place is open for the 2 racers tied at 9: "),
                 qPrintable(cut));
        QVERIFY(cut.contains("First15 Last15") && cut.contains("First16 Last16") && !cut.contains("Away"));
        QVERIFY(cut.contains("Only 1 of the 2 go through"));
        // Every column fits the window.
        QVERIFY(f->Grid1->horizontalHeader()->length() <= f->Grid1->viewport()->width());

        // Printed through the report system with the "TieList" profile.
        QCOMPARE(format.Profile(), QString("TieList"));
        QTemporaryDir out;
        f->ReportSystem->Destination = TReportSystem::rdPdfFile;
        f->ReportSystem->PdfFileName = out.filePath("ties.pdf");
        QTest::mouseClick(f->PrintTieListBTN, Qt::LeftButton);
        const QString text = PdfText::Pages(out.filePath("ties.pdf")).join('\n');
        QVERIFY2(text.contains("Tie List"), qPrintable(text));
        // Says, as the window does, how many of the tied go through.
        QCOMPARE(f->TieListNote(), QString("1 of the 2 racers tied at 9 goes through."));
        QVERIFY2(text.contains(f->TieListNote()), qPrintable(text));
        for (const QString &name : {"First15 Last15", "First16 Last16", "Away Gone"})
            QVERIFY2(text.contains(name), qPrintable(text));
    }

    // The Sweet 16 window at a cut, for the docs (written when VELLORAN_SHOTS names a folder).
    void sweet16CutScreenshot()
    {
        const QString dir = qEnvironmentVariable("VELLORAN_SHOTS");
        if (dir.isEmpty())
            QSKIP("VELLORAN_SHOTS not set");
        for (int id = 0; id < 20; ++id)
            addCandidate(id, id < 14 ? 4 + id % 5 : id < 18 ? 9 : 11);
        prepare();
        auto f = openForm<TSweet16Form>();
        QCoreApplication::processEvents();
        QVERIFY(f->grab().save(QDir(dir).filePath("sweet16-cut.png")));
    }

    void incompleteRoundsAreToldFirst_data()
    {
        QTest::addColumn<bool>("elite");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("heats");
        const QString sweet = "Round 3: heat 4\nRound 4: heats 2 and 5";
        QTest::newRow("Sweet 16, No marks nobody") << false << int(QMessageBox::No) << sweet;
        QTest::newRow("Sweet 16, Yes ranks on the totals so far") << false << int(QMessageBox::Yes) << sweet;
        QTest::newRow("Elite 8, No marks nobody") << true << int(QMessageBox::No) << "Sweet 16: heat 3";
    }

    // Totals of rounds with heats not run in full rank racers on part of
    // their races: the window says which heats, and marks only when told to.
    void incompleteRoundsAreToldFirst()
    {
        QFETCH(bool, elite);
        QFETCH(int, answer);
        QFETCH(QString, heats);
        for (int id = 0; id < 20; ++id)
            addCandidate(id, id + 4);
        if (elite) {
            sideExec("UPDATE DRIVERS SET SWEET16 = 'T' WHERE DRIVER_ID < 16");
            db->AddHeat(kRaceSize, 4, 2, 1, 3);
        } else {
            db->AddHeat(kRaceSize, 2, 3, 1, 5);
            db->AddHeat(kRaceSize, 3, 1, 1, 6, 2);
            db->AddHeat(kRaceSize, 3, 1, 2, 7);
            db->AddHeat(kRaceSize, 3, 4, 1, 8);
        }
        prepare();
        const QList<QStringList> before = driversSnapshot();
        prompter->answers << answer;
        std::unique_ptr<TStageSelectForm> f;
        if (elite)
            f = openForm<TElite8Form>();
        else
            f = openForm<TSweet16Form>();
        QCOMPARE(prompter->questions, QStringList{"These heats still lack places:\n" + heats +
                                                  "\n\nRank the racers on the totals so far anyway?"});
        if (answer == QMessageBox::No) {
            QTRY_VERIFY(!f->isVisible());
            QVERIFY(f->Cancelled());
            QCOMPARE(driversSnapshot(), before);
            return;
        }
        QCOMPARE(markedIds("SWEET16").size(), 16);
        QVERIFY(f->IncompleteLBL->isVisible());
        QVERIFY(f->IncompleteLBL->text().contains(heats));
        QVERIFY(prompter->errors.isEmpty());
    }

    void fewerCandidatesAreAllMarked()
    {
        // 12 candidates; id 5 has no finish at all and totals 0.
        for (int id = 0; id < 12; ++id)
            addCandidate(id, id == 5 ? 0 : 10 + id);
        prepare();
        auto f = openForm<TSweet16Form>();
        QCOMPARE(markedIds("SWEET16").size(), 12);
        QCOMPARE(f->CountED->text(), QString("12"));
        QCOMPARE(f->Grid1->FieldValue(0, "DRIVER_ID").toInt(), 5);
        QCOMPARE(f->Grid1->FieldValue(0, "SCORE").toInt(), 0);
        // Every candidate marked: the cut score is the last one's.
        QCOMPARE(f->CutScore(), 21);
        // Freed without being closed: the visit is undone all the same.
        f.reset();
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        QCOMPARE(Count("SELECT COUNT(*) FROM DRIVERS WHERE SWEET16 = 'T' OR SCORE <> 0"), 0);
        QCOMPARE(DMO->DriverTBL->FilterText(), QString("IS_ACTIVE='T'"));
    }

    void laterStagesScoreTheirRound_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("Elite 8") << 5;
        QTest::newRow("Final 4") << 6;
    }
    void laterStagesScoreTheirRound()
    {
        QFETCH(int, stage);
        const bool elite = stage == 5;
        const char *before = elite ? "SWEET16" : "ELITE8";
        const char *flag = elite ? "ELITE8" : "FINAL4";
        const int size = elite ? 8 : 4;
        // Candidates 0..9 come from the previous stage; 10 and 11 did not and
        // score best, so they must not be taken. Totals of the scored round
        // descend with the id.
        for (int id = 0; id < 12; ++id)
            addCandidate(id, id < 10 ? 20 - id : 1, stage - 1);
        sideExec(QString("UPDATE DRIVERS SET %1 = 'T' WHERE DRIVER_ID < 10").arg(before));
        prepare();

        std::unique_ptr<TStageSelectForm> f;
        if (elite)
            f = openForm<TElite8Form>();
        else
            f = openForm<TFinal4Form>();
        QSet<int> best;
        for (int id = 10 - size; id < 10; ++id)
            best << id;
        QCOMPARE(markedIds(flag), best);
        QCOMPARE(f->CountED->text(), QString::number(size));
        QCOMPARE(f->Grid1->RowCount(), 10);
        QTest::mouseClick(f->OKBTN, Qt::LeftButton);
        QCOMPARE(db->Scalar(QString("SELECT COUNT(*) FROM DRIVERS WHERE %1 = 'T'").arg(flag)).toInt(), size);
    }

    void leavingWithoutOkUndoesTheVisit_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Abort") << 0;
        QTest::newRow("close box") << 1;
    }
    void leavingWithoutOkUndoesTheVisit()
    {
        QFETCH(int, how);
        for (int id = 0; id < 20; ++id)
            addCandidate(id, 30 - id);
        // A previous visit's marks and totals.
        sideExec("UPDATE DRIVERS SET SWEET16 = 'T', SCORE = 7 WHERE DRIVER_ID < 3");
        commitFixture();
        const auto before = driversSnapshot();
        TMainUnderTest m;
        m.show();
        const QStringList rosterBefore = [&] {
            QStringList cars;
            for (int r = 0; r < DMO->DriverTBL->RecordCount(); ++r)
                cars << DMO->DriverTBL->FieldValue(r, "CAR_ID").toString();
            return cars;
        }();

        bool seen = false;
        WhenModal<TSweet16Form>([&](TSweet16Form *f) {
            seen = true;
            // The visit did mark, inside its own transaction.
            QCOMPARE(markedIds("SWEET16").size(), 16);
            QVERIFY(!m.Sweet161->isEnabled());
            if (how == 0)
                QTest::mouseClick(f->AbortBTN, Qt::LeftButton);
            else
                f->close();
        });
        ClickMenu(m.menuBar(), m.Sweet161);
        QVERIFY(seen);
        QCOMPARE(driversSnapshot(), before);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM SYSTEM").toInt(), 0);
        QVERIFY(m.optimiserRounds.isEmpty());
        QVERIFY(m.Sweet161->isEnabled());
        QVERIFY(m.Sweet161->isVisible());
        QVERIFY(!DMO->ImmediateTR.InTransaction());
        // The roster grid shows the active racers in their usual order again.
        QStringList rosterAfter;
        for (int r = 0; r < m.DriverGrid->RowCount(); ++r)
            rosterAfter << m.DriverGrid->FieldValue(r, "CAR_ID").toString();
        QCOMPARE(rosterAfter, rosterBefore);
    }

    void menuCommandsHandOverToTheOptimiser_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("Sweet 16") << 4;
        QTest::newRow("Elite 8") << 5;
        QTest::newRow("Final 4") << 6;
    }
    void menuCommandsHandOverToTheOptimiser()
    {
        QFETCH(int, stage);
        for (int id = 0; id < 20; ++id)
            addCandidate(id, 30 - id, stage == 4 ? -1 : stage - 1);
        sideExec("UPDATE DRIVERS SET SWEET16 = 'T', ELITE8 = 'T' WHERE DRIVER_ID < 16");
        commitFixture();
        TMainUnderTest m;
        m.show();
        const int shownTab = m.HeatsPage->RoundPC->currentIndex();
        QAction *command = stage == 4 ? m.Sweet161 : stage == 5 ? m.Elite81 : m.Final41;
        bool seen = false;
        WhenModal<TStageSelectForm>([&](TStageSelectForm *f) {
            seen = true;
            QTest::mouseClick(f->OKBTN, Qt::LeftButton);
        });
        ClickMenu(m.menuBar(), command);
        QVERIFY(seen);
        QVERIFY2(prompter->errors.isEmpty(), qPrintable(prompter->errors.join('\n')));
        QCOMPARE(m.optimiserRounds, QList<int>{stage});
        const QStringList status = Rows("SELECT ROUND_NUMBER, CS_STATUS FROM SYSTEM").value(0);
        const QString words[] = {"Sweet16", "Elite8", "Final4"};
        QCOMPARE(status.value(1), words[stage - 4]);
        QCOMPARE(status.value(0).toInt(), stage == 4 ? 7 : shownTab);
        // The command hides itself and the stages before it.
        QCOMPARE(m.Sweet161->isVisible(), false);
        QCOMPARE(m.Elite81->isVisible(), stage < 5);
        QCOMPARE(m.Final41->isVisible(), stage < 6);
        QCOMPARE(m.DriverGrid->RowCount(), 20);
    }
};

QTEST_MAIN(TstStages)
#include "tst_stages.moc"
