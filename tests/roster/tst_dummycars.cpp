#include "environment.h"
#include "messages.h"
#include "rostertesting.h"
#include "tdbgrid.h"
#include "tdmo.h"
#include "tdummycarsform.h"
#include "testracedb.h"

#include <QLineEdit>
#include <memory>

namespace {
const QString kTemplates = "SELECT CAR_ID, NAME_LAST, NAME_FIRST, DRIVER_ID FROM CS_DUMMY ORDER BY CAR_ID";
}

class TstDummyCars : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestRaceDb> db;
    std::unique_ptr<TScriptedPrompter> prompter;

    std::unique_ptr<TDummyCarsForm> openForm()
    {
        auto f = std::make_unique<TDummyCarsForm>();
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get()))
            qWarning("window not exposed");
        return f;
    }

private slots:
    void init()
    {
        db = std::make_unique<TTestRaceDb>();
        QVERIFY2(db->IsValid(), qPrintable(db->Error()));
        // Windows start from their designed size, not from what an earlier
        // case saved.
        QFile::remove(Env::UserIniFileName);
        prompter = std::make_unique<TScriptedPrompter>();
        SetPrompter(prompter.get());
        DMO->PrepareTables();
    }
    void cleanup()
    {
        SetPrompter(nullptr);
        db.reset();
    }

    void newCarTakesItsPlaceAndIsUsedAsIs()
    {
        auto f = openForm();
        QCOMPARE(f->DummyGD->RowCount(), 3);
        ClickMenu(f->MainMenu, f->NewCar1);
        // Stored at once, listed in car-id order ("0" before "991").
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM CS_DUMMY").toInt(), 4);
        QCOMPARE(f->DummyGD->FieldValue(0, "CAR_ID").toString(), QString("0"));
        QCOMPARE(f->DummyGD->CurrentRow(), 0);
        ClickMenu(f->MainMenu, f->Close1);
        QVERIFY(!f->isVisible());

        // The next renumbering that needs one dummy car takes the first template.
        db->AddRacers(3);
        DMO->AssignDriverIds();
        QCOMPARE(Joined(Rows("SELECT CAR_ID, NAME_LAST, NAME_FIRST, DRIVER_ID FROM DRIVERS WHERE DUMMY_CAR = 'T'")),
                 QStringList{"0|Dummy|A|3"});
    }

    void cellEditIsKeptByClose()
    {
        auto f = openForm();
        TDBGrid *g = f->DummyGD;
        const QRect cell = g->CellRect(1, "NAME_LAST");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        // Typing into the current cell opens its editor with the text replaced.
        QTest::keyClick(g, 'G');
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, "host");
        ClickMenu(f->MainMenu, f->Close1);
        QVERIFY(!f->isVisible());
        QCOMPARE(Joined(Rows(kTemplates)),
                 (QStringList{"991|Dummy|1|0", "992|Ghost|2|0", "993|Dummy|3|0"}));
    }

    void deleteAllIsAllowedAndNotAsked()
    {
        auto f = openForm();
        for (int i = 0; i < 3; ++i) {
            f->DummyGD->SetCurrentRow(0);
            ClickMenu(f->MainMenu, f->DeleteCar1);
        }
        QVERIFY(prompter->questions.isEmpty());
        QCOMPARE(f->DummyGD->RowCount(), 0);
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM CS_DUMMY").toInt(), 0);
        f->close();
        // The next start puts the three defaults back.
        DMO->PrepareTables();
        QCOMPARE(db->Scalar("SELECT COUNT(*) FROM CS_DUMMY").toInt(), 3);
    }

    void badEditIsReportedAndKept()
    {
        auto f = openForm();
        // CAR_ID holds 10 characters: the database refuses more.
        DMO->DummyCarsTBL->SetFieldValue(0, "CAR_ID", QString(11, '9'));
        ClickMenu(f->MainMenu, f->Close1);
        QCOMPARE(prompter->errors.size(), 1);
        QVERIFY(f->isVisible());
        DMO->DummyCarsTBL->Cancel();
        ClickMenu(f->MainMenu, f->Close1);
        QVERIFY(!f->isVisible());
    }
};

QTEST_MAIN(TstDummyCars)
#include "tst_dummycars.moc"
