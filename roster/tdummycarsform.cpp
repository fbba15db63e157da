/*
 * Edits the dummy car templates in DMO->DummyCarsTBL through a grid. On its first show the dialog
 * opens the table, binds it to the grid and arranges for an edited row to be posted once the
 * operator leaves it. Adding, deleting and closing post any pending edit first through Post. Post
 * shows any error itself and returns false, and the caller then stops.
 */
#include "tdummycarsform.h"
#include "dberror.h"
#include "messages.h"
#include "persistence.h"
#include "tdbgrid.h"
#include "tdmo.h"

#include <QItemSelectionModel>
#include <QMenuBar>
#include <QSqlError>
#include <QSqlRecord>
#include <QVBoxLayout>

TDummyCarsForm::TDummyCarsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("DummyCarsForm");
    setWindowTitle("Dummy Cars");
    resize(606, 348);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    MainMenu = new QMenuBar(this);
    Close1 = MainMenu->addAction("Close");
    NewCar1 = MainMenu->addAction("New Car");
    DeleteCar1 = MainMenu->addAction("Delete Car");
    Close1->setObjectName("Close1");
    NewCar1->setObjectName("NewCar1");
    DeleteCar1->setObjectName("DeleteCar1");
    lay->setMenuBar(MainMenu);
    DummyGD = new TDBGrid(this);
    DummyGD->setObjectName("DummyGD");
    DummyGD->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    DummyGD->setSelectionBehavior(QAbstractItemView::SelectItems);
    // DID is the key that LocateRow and FieldValue use to find a template again after the table is
    // re-read in another order.
    DummyGD->SetKeyField("DID");
    lay->addWidget(DummyGD);

    connect(Close1, &QAction::triggered, this, &TDummyCarsForm::Close1Click);
    connect(NewCar1, &QAction::triggered, this, &TDummyCarsForm::NewCar1Click);
    connect(DeleteCar1, &QAction::triggered, this, &TDummyCarsForm::DeleteCar1Click);
}

void TDummyCarsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The setup runs only on the first show, so showing the dialog again does not add a second
    // connection.
    if (m_shown)
        return;
    m_shown = true;
    RestoreWindow(this);
    TcsTable *t = DMO->DummyCarsTBL;
    try {
        t->Open();
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    DummyGD->SetDataSource(t);
    DummyGD->SetColumns({{"CAR_ID", "CAR_ID", 10}, {"NAME_LAST", "NAME_LAST", 30}, {"NAME_FIRST", "NAME_FIRST", 30}});
    DummyGD->SetCurrentRow(0);
    // Leaving a row posts it, as moving off a record does.
    connect(DummyGD->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &previous) {
                // The post is queued, so it runs after the selection change has finished rather
                // than inside the model's signal.
                if (previous.isValid() && DMO->DummyCarsTBL->isDirty())
                    QMetaObject::invokeMethod(this, [this] { Post(); }, Qt::QueuedConnection);
            });
}

bool TDummyCarsForm::Post()
{
    // The open cell editor's text is pushed into the table first; without it the last typed value
    // would not yet be dirty.
    DummyGD->PostEditor();
    TcsTable *t = DMO->DummyCarsTBL;
    try {
        if (t->isDirty())
            t->Post();
        return true;
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

void TDummyCarsForm::NewCar1Click()
{
    // A pending edit that cannot be posted stops the insert.
    if (!Post())
        return;
    try {
        TcsTable *t = DMO->DummyCarsTBL;
        QSqlRecord rec = t->record();
        // The new template gets a fresh DID and placeholder values for the operator to overwrite.
        const int did = DMO->NewRecordKey();
        rec.setValue("DID", did);
        rec.setValue("DRIVER_ID", 0);
        rec.setValue("CAR_ID", "0");
        rec.setValue("NAME_LAST", "Dummy");
        rec.setValue("NAME_FIRST", "A");
        if (!t->insertRecord(-1, rec))
            throw TDatabaseError(t->lastError());
        // If posting fails, the inserted row is cancelled so that no unposted row is left, and the
        // error goes on to the outer handler.
        try {
            t->Post();
        } catch (...) {
            t->Cancel();
            throw;
        }
        // The grid moves to the new row by its DID, because the post may reorder the rows.
        DummyGD->LocateRow("DID", did);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TDummyCarsForm::DeleteCar1Click()
{
    // The template is taken by its key: posting a pending edit re-reads the
    // table in car-id order, after which the row number the operator chose
    // may hold another template.
    const QVariant did = DummyGD->FieldValue(DummyGD->CurrentRow(), "DID");
    if (did.isNull() || !Post())
        return;
    TcsTable *t = DMO->DummyCarsTBL;
    try {
        // The row is looked up again after Post. A template that is gone gives -1 and nothing is
        // deleted.
        const int row = DummyGD->LocateRow("DID", did);
        if (row < 0)
            return;
        if (!t->removeRow(row))
            throw TDatabaseError(t->lastError());
        t->Post();
    } catch (const std::exception &e) {
        // Cancel drops the removal when posting it failed.
        t->Cancel();
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    try {
        // The table is re-read after the delete. A failure here only shows the error, because the
        // delete is already stored.
        t->Refresh();
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TDummyCarsForm::Close1Click()
{
    if (!Post())
        return;
    SaveWindow(this);
    accept();
}

// Closing by the frame or by Escape goes through Close1Click. If the post fails, the dialog stays
// open.
void TDummyCarsForm::reject()
{
    Close1Click();
}
