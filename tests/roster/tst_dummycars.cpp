/*
 * Tests the dummy-car templates window over CS_DUMMY against a fresh test database in each case.
 * The cases add, edit and delete templates through the window's menu and check how Close posts a
 * pending edit or refuses it with an error. They also check that a database failure under a
 * command reaches the operator while the window stays usable. Edits are made either by typing into
 * the DummyGD grid or directly on DMO->DummyCarsTBL, and the results are read back through Rows
 * and db->Scalar. A scripted prompter records the errors and questions, which the cases compare.
 */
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
// Compared as "car id|last|first|driver id" lines in car-id text order.
const QString kTemplates = "SELECT CAR_ID, NAME_LAST, NAME_FIRST, DRIVER_ID FROM CS_DUMMY ORDER BY CAR_ID";
}

class TstDummyCars : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestRaceDb> db;
    std::unique_ptr<TScriptedPrompter> prompter;

    // QVERIFY cannot be used in a function that returns a value, so a window that fails to be
    // exposed only logs a warning here.
    std::unique_ptr<TDummyCarsForm> openForm()
    {
        auto f = std::make_unique<TDummyCarsForm>();
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get()))
            qWarning("window not exposed");
        return f;
    }

private slots:
    // PrepareTables runs after the prompter is installed, and at the start of every case it leaves
    // the three default templates for the grid.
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

    // The new template is stored at once with car id "0", so the car-id text order puts it first
    // and makes it the current row.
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
        // The click makes row 1's last name current; the first key typed then replaces the cell
        // text, and the rest goes into the opened editor, giving "Ghost".
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        // Typing into the current cell opens its editor with the text replaced.
        QTest::keyClick(g, 'G');
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, "host");
        // Close posts the text still in the cell editor, though it was never confirmed with Enter.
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

    // Deleting takes the template the operator has selected, whether an edit
    // that moves it in the car-id order is still in its cell, waits to be
    // posted, or has been posted.
    void deleteTakesTheSelectedTemplate_data()
    {
        QTest::addColumn<QString>("carId");
        QTest::addColumn<int>("selectRow");
        QTest::addColumn<bool>("settle");
        QTest::addColumn<QStringList>("left");
        // Templates at the start: 991, 992, 993; the last one is edited.
        QTest::newRow("edit still in its cell") << "990" << -1 << false << QStringList{"991", "992"};
        QTest::newRow("edit moves the row, another row selected before it is posted")
            << "990" << 0 << false << QStringList{"990", "992"};
        QTest::newRow("edit moves the row, another row selected after it is posted")
            << "990" << 0 << true << QStringList{"990", "992"};
        QTest::newRow("edit keeps the row in place") << "999" << 0 << false << QStringList{"992", "999"};
    }
    void deleteTakesTheSelectedTemplate()
    {
        QFETCH(QString, carId);
        QFETCH(int, selectRow);
        QFETCH(bool, settle);
        QFETCH(QStringList, left);
        auto f = openForm();
        TDBGrid *g = f->DummyGD;
        // The first character of the new id goes through the grid, which opens the editor, and the
        // rest is typed into that editor.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(2, "CAR_ID").center());
        QTest::keyClick(g, carId.at(0).toLatin1());
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, carId.mid(1));
        if (selectRow >= 0) {
            // The selected id is read before the click, because posting the edit can reorder the
            // rows under it.
            const QString selected = g->FieldValue(selectRow, "CAR_ID").toString();
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(selectRow, "CAR_ID").center());
            // Waits until the edit has been posted, so the reorder has already happened when the
            // selection is checked.
            if (settle)
                QTRY_VERIFY(!DMO->DummyCarsTBL->isDirty());
            QCOMPARE(g->FieldValue(g->CurrentRow(), "CAR_ID").toString(), selected);
        }
        ClickMenu(f->MainMenu, f->DeleteCar1);
        QVERIFY(prompter->errors.isEmpty());
        QStringList stored;
        for (const QStringList &r : Rows(kTemplates))
            stored << r.first();
        QCOMPARE(stored, left);
        QCOMPARE(g->RowCount(), left.size());
    }

    // A database failure under a command of the window reaches the operator
    // as the error box; the window stays usable and the command works once
    // the database is back.
    void databaseFailureIsShownAndTheWindowGoesOn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("after");
        // Delete Car removes the first template, New Car adds "0", and Close posts the edit that
        // turns 991 into 995.
        QTest::newRow("Delete Car") << "DeleteCar1" << QStringList{"992", "993"};
        QTest::newRow("New Car") << "NewCar1" << QStringList{"0", "991", "992", "993"};
        QTest::newRow("Close after an edit") << "Close1" << QStringList{"992", "993", "995"};
    }
    void databaseFailureIsShownAndTheWindowGoesOn()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, after);
        auto f = openForm();
        QAction *action = f->findChild<QAction *>(command);
        QVERIFY(action);
        // Close needs a pending edit for its database failure to show.
        if (command == "Close1")
            DMO->DummyCarsTBL->SetFieldValue(0, "CAR_ID", "995");
        // With the connection closed, the command's database work fails.
        DMO->MainDB.close();
        ClickMenu(f->MainMenu, action);
        QCOMPARE(prompter->errors.size(), 1);
        QVERIFY(f->isVisible());

        // After reopening, the first row is reselected and the same command runs again; the error
        // count staying at 1 shows that this run succeeded.
        QVERIFY(DMO->MainDB.open());
        f->DummyGD->SetCurrentRow(0);
        ClickMenu(f->MainMenu, action);
        QCOMPARE(prompter->errors.size(), 1);
        QStringList stored;
        for (const QStringList &r : Rows(kTemplates))
            stored << r.first();
        QCOMPARE(stored, after);
    }
};

QTEST_MAIN(TstDummyCars)
#include "tst_dummycars.moc"
