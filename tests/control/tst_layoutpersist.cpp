// Grids on tab pages keep the column widths the operator set, from one
// opening of their window to the next.
#include "environment.h"
#include "inifile.h"
#include "messages.h"
#include "rostertesting.h"
#include "tdbgrid.h"
#include "tdmo.h"
#include "telite8form.h"
#include "testracedb.h"
#include "tmain.h"

#include <QHeaderView>
#include <QPushButton>
#include <memory>

namespace {
// The main window with its optimiser hook made empty, so nothing these cases do can open the
// optimiser window over the grid being measured.
class TMainUnderTest : public TMain
{
protected:
    void ShowQualifyingOptimiser() override {}
};

// Creates and shows a T and waits for it to be exposed, so header geometry and mouse positions are
// real; if it is not exposed the case only logs a warning and goes on. The window is destroyed
// when the returned pointer goes out of scope.
template <typename T> std::unique_ptr<T> shown()
{
    auto w = std::make_unique<T>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

// Drags the right edge of a column's title, as the operator widens a column.
void dragColumnEdge(TDBGrid *grid, const QString &field, int by)
{
    QHeaderView *h = grid->horizontalHeader();
    const int logical = grid->FieldColumn(field);
    // The last pixel inside the section, where the header's resize handle lies; a section that
    // starts at 120 and is 80 wide gives 199.
    const int edge = h->sectionViewportPosition(logical) + h->sectionSize(logical) - 1;
    const int y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    // Moving in two steps with the button held lets the header see a drag before the release,
    // which ends the resize at edge + by.
    QTest::mouseMove(h->viewport(), QPoint(edge + by / 2, y));
    QTest::mouseMove(h->viewport(), QPoint(edge + by, y));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(edge + by, y));
}

int widthOf(TDBGrid *grid, const QString &field)
{
    // Finds the column by field name, so the check does not depend on column order.
    return grid->columnWidth(grid->FieldColumn(field));
}
} // namespace

class TstLayoutPersist : public QObject
{
    Q_OBJECT
    std::unique_ptr<TTestRaceDb> db;
    std::unique_ptr<TScriptedPrompter> prompter;

private slots:
    void init()
    {
        db = std::make_unique<TTestRaceDb>();
        QVERIFY2(db->IsValid(), qPrintable(db->Error()));
        // Removing the user ini means every case starts with no saved widths and no saved window
        // keys.
        QFile::remove(Env::UserIniFileName);
        prompter = std::make_unique<TScriptedPrompter>();
        SetPrompter(prompter.get());
        db->AddRacers(6);
    }
    void cleanup()
    {
        // The prompter is detached before the next init replaces it, so nothing is reported
        // through a stale pointer.
        SetPrompter(nullptr);
        db.reset();
    }

    void mainWindowDriverGrid()
    {
        // These are kept outside the first window's scope so the reopened window can be compared
        // with them.
        int first = 0;
        int last = 0;
        {
            auto m = shown<TMainUnderTest>();
            TDBGrid *g = m->DriverGrid;
            // The expected width is taken before the drag: a 60-pixel drag must widen the column
            // by exactly 60.
            first = widthOf(g, "NAME_FIRST") + 60;
            dragColumnEdge(g, "NAME_FIRST", 60);
            QCOMPARE(widthOf(g, "NAME_FIRST"), first);
            // A width set by code, not by dragging, must be saved too.
            g->setColumnWidth(g->FieldColumn("NAME_LAST"), 57);
            last = 57;
            // Closing stores the layout; the window itself is destroyed when the scope ends.
            m->close();
        }
        {
            // Keys of the window stay where they were; the grid adds its own.
            TIniFile ini(Env::UserIniFileName);
            QVERIFY(!ini.ReadString("Main", "DriverGrid", "").isEmpty());
            QCOMPARE(ini.ReadString("Main", "Width", ""), QString("700"));
            QVERIFY(!ini.ReadString("Main", "FontDialog1FontName", "").isEmpty());
        }
        // A new window has to read both widths back from the ini.
        auto m = shown<TMainUnderTest>();
        QCOMPARE(widthOf(m->DriverGrid, "NAME_FIRST"), first);
        QCOMPARE(widthOf(m->DriverGrid, "NAME_LAST"), last);
        // Restoring the layout must leave all 6 rows in the grid.
        QCOMPARE(m->DriverGrid->RowCount(), 6);
        QVERIFY(prompter->errors.isEmpty());
    }

    void stageWindowGrid()
    {
        DMO->PrepareTables();
        int width = 0;
        {
            auto f = shown<TElite8Form>();
            width = widthOf(f->Grid1, "NAME_LAST") + 45;
            dragColumnEdge(f->Grid1, "NAME_LAST", 45);
            QCOMPARE(widthOf(f->Grid1, "NAME_LAST"), width);
            // The stage window is left with Abort, and its grid's key must still be written.
            QTest::mouseClick(f->AbortBTN, Qt::LeftButton);
        }
        TIniFile ini(Env::UserIniFileName);
        QVERIFY(!ini.ReadString("Elite8Form", "Grid1", "").isEmpty());
        // A new stage window must come up with the dragged width.
        auto f = shown<TElite8Form>();
        QCOMPARE(widthOf(f->Grid1, "NAME_LAST"), width);
        QVERIFY(prompter->errors.isEmpty());
    }
};

QTEST_MAIN(TstLayoutPersist)
#include "tst_layoutpersist.moc"
