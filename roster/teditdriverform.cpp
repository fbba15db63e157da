/*
 * Edits the driver roster in DMO->DriverTBL inside DMO->ImmediateTR. FormShow runs on the first
 * show and starts the transaction and binds the grid. Close commits and then numbers the drivers,
 * while Abort, or a window destroyed early, rolls back. Three panels share the window: the browse
 * grid with its count bar (Panel1), an entry row for a new or edited driver (Panel2, with m_entry
 * holding Browse, Inserting or Editing), and a CSV import preview (Panel3) whose mapping is kept
 * in m_columns. Most handlers run through Guarded, which turns an exception into an error message.
 */
#include "teditdriverform.h"

#include "rostercsv.h"
#include "gridfiles.h"
#include "messages.h"
#include "tdbgrid.h"
#include "tdbnavigator.h"
#include "tdmo.h"
#include "tstringgrid.h"
#include "persistence.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <stdexcept>

namespace {
// Title click order codes: the two digits in front of "<field>#".
const QString kOrderCodes = QStringLiteral("01DRIVER_ID#02CAR_ID#03NAME_LAST#04IS_ACTIVE#05DUMMY_CAR#");

TcsTable *table()
{
    return DMO->DriverTBL;
}

// The label goes in row 0 and the editor below it in row 1 of the given column.
QLineEdit *addEntryField(QGridLayout *grid, int col, const QString &label, const char *name, int maxLength)
{
    auto *ed = new QLineEdit;
    ed->setObjectName(QLatin1String(name));
    ed->setMaxLength(maxLength);
    grid->addWidget(new QLabel(label), 0, col);
    grid->addWidget(ed, 1, col);
    return ed;
}
}

TEditDriverForm::TEditDriverForm(QWidget *parent) : QDialog(parent)
{
    setObjectName("EditDriverForm");
    setWindowTitle("Velloran Driver Edit Form");
    resize(748, 579);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    MainMenu = new QMenuBar(this);
    QMenu *file = MainMenu->addMenu("File");
    ExportCSV1 = file->addAction("Export CSV");
    ImportCSV1 = file->addAction("Import CSV");
    FileClose1 = file->addAction("Close");
    Close1 = MainMenu->addAction("Close");
    Abort1 = MainMenu->addAction("Abort");
    NewDriver1 = MainMenu->addAction("New Driver");
    EditDriver1 = MainMenu->addAction("Edit Driver");
    DeleteDriver1 = MainMenu->addAction("Delete Driver");
    ExportCSV1->setObjectName("ExportCSV1");
    ImportCSV1->setObjectName("ImportCSV1");
    FileClose1->setObjectName("FileClose1");
    Close1->setObjectName("Close1");
    Abort1->setObjectName("Abort1");
    NewDriver1->setObjectName("NewDriver1");
    EditDriver1->setObjectName("EditDriver1");
    DeleteDriver1->setObjectName("DeleteDriver1");
    lay->setMenuBar(MainMenu);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto *mainLay = new QVBoxLayout(Panel1);
    mainLay->setContentsMargins(0, 0, 0, 0);
    mainLay->setSpacing(0);
    lay->addWidget(Panel1, 1);

    Panel4 = new QWidget(Panel1);
    Panel4->setObjectName("Panel4");
    auto *barLay = new QHBoxLayout(Panel4);
    barLay->setContentsMargins(4, 4, 4, 4);
    barLay->addWidget(new QLabel("Number:", Panel4));
    Edit2 = new QLineEdit(Panel4);
    Edit2->setObjectName("Edit2");
    Edit2->setReadOnly(true);
    Edit2->setFixedWidth(60);
    barLay->addWidget(Edit2);
    UpdateCountBTN = new QPushButton("Update Count", Panel4);
    UpdateCountBTN->setObjectName("UpdateCountBTN");
    UpdateCountBTN->setToolTip("Only Active can be changed here, Use New or Edit menu item to change Drivers");
    UpdateCountBTN->setAutoDefault(false);
    barLay->addWidget(UpdateCountBTN);
    DBN = new TDBNavigator(Panel4);
    DBN->setObjectName("DBN");
    barLay->addWidget(DBN);
    barLay->addStretch();
    mainLay->addWidget(Panel4);
    DuplicatesLBL = new QLabel(Panel1);
    DuplicatesLBL->setObjectName("DuplicatesLBL");
    DuplicatesLBL->setWordWrap(true);
    DuplicatesLBL->setStyleSheet("QLabel { color: #B00000; padding: 4px; }");
    DuplicatesLBL->hide();
    mainLay->addWidget(DuplicatesLBL);

    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName("Panel2");
    auto *entry = new QGridLayout(Panel2);
    entry->setContentsMargins(4, 4, 4, 4);
    CarIdED = addEntryField(entry, 0, "CAR ID", "CarIdED", 10);
    NameLastED = addEntryField(entry, 1, "NAME LAST", "NameLastED", 30);
    NameFirstED = addEntryField(entry, 2, "NAME FIRST", "NameFirstED", 30);
    IsActiveCB = new QCheckBox("IS ACTIVE", Panel2);
    IsActiveCB->setObjectName("IsActiveCB");
    entry->addWidget(IsActiveCB, 1, 3);
    OKBtn = new QPushButton("OK", Panel2);
    OKBtn->setObjectName("OKBtn");
    CancelBTN = new QPushButton("Cancel", Panel2);
    CancelBTN->setObjectName("CancelBTN");
    CancelBTN->setAutoDefault(false);
    entry->addWidget(OKBtn, 1, 4);
    entry->addWidget(CancelBTN, 1, 5);
    entry->setColumnStretch(1, 2);
    entry->setColumnStretch(2, 2);
    entry->setColumnStretch(0, 1);
    Panel2->hide();
    mainLay->addWidget(Panel2);

    DriverGD = new TDBGrid(Panel1);
    DriverGD->setObjectName("DriverGD");
    DriverGD->setToolTip("Use Menu Selection to Edit Name");
    DriverGD->SetKeyField("DID");
    mainLay->addWidget(DriverGD, 1);
    DBN->SetGrid(DriverGD);

    Panel3 = new QWidget(this);
    Panel3->setObjectName("Panel3");
    auto *previewLay = new QVBoxLayout(Panel3);
    previewLay->setContentsMargins(0, 0, 0, 0);
    MappingLBL = new QLabel(Panel3);
    MappingLBL->setObjectName("MappingLBL");
    MappingLBL->setWordWrap(true);
    MappingLBL->setStyleSheet("QLabel { padding: 4px; }");
    previewLay->addWidget(MappingLBL);
    auto *columnsBar = new QHBoxLayout;
    columnsBar->setContentsMargins(4, 0, 4, 0);
    HeaderCKB = new QCheckBox("First line is a header", Panel3);
    HeaderCKB->setObjectName("HeaderCKB");
    columnsBar->addWidget(HeaderCKB);
    QComboBox **boxes[] = {&CarColumnCB, &LastColumnCB, &FirstColumnCB};
    const char *const boxNames[] = {"CarColumnCB", "LastColumnCB", "FirstColumnCB"};
    const char *const boxLabels[] = {"Car ID", "Last Name", "First Name"};
    for (int i = 0; i < 3; ++i) {
        columnsBar->addWidget(new QLabel(QLatin1String(boxLabels[i]), Panel3));
        *boxes[i] = new QComboBox(Panel3);
        (*boxes[i])->setObjectName(QLatin1String(boxNames[i]));
        columnsBar->addWidget(*boxes[i]);
        connect(*boxes[i], &QComboBox::activated, this, [this] { columnsChanged(); });
    }
    connect(HeaderCKB, &QCheckBox::clicked, this, [this] { columnsChanged(); });
    columnsBar->addStretch();
    previewLay->addLayout(columnsBar);
    SG1 = new TStringGrid(Panel3);
    SG1->setObjectName("SG1");
    SG1->SetColCount(3);
    SG1->SetRowCount(2);
    SG1->SetFixedRows(1);
    previewLay->addWidget(SG1, 1);
    auto *previewBar = new QHBoxLayout;
    previewBar->setContentsMargins(4, 4, 4, 4);
    BitBtn1 = new QPushButton("Abort", Panel3);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    AddDriversBTN = new QPushButton("Add", Panel3);
    AddDriversBTN->setObjectName("AddDriversBTN");
    AddDriversBTN->setToolTip("Add to Current Drivers");
    AddDriversBTN->setAutoDefault(false);
    BitBtn3 = new QPushButton("Replace", Panel3);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setToolTip("Replace Current Drivers");
    previewBar->addStretch();
    previewBar->addWidget(BitBtn1);
    previewBar->addWidget(AddDriversBTN);
    previewBar->addWidget(BitBtn3);
    previewLay->addLayout(previewBar);
    Panel3->hide();
    lay->addWidget(Panel3, 1);

    // Wraps a member handler so that it runs through Guarded. An exception from the handler is
    // shown as a message and does not leave the slot.
    auto guard = [this](void (TEditDriverForm::*handler)()) {
        return [this, handler] { Guarded([&] { (this->*handler)(); }); };
    };
    connect(ExportCSV1, &QAction::triggered, this, guard(&TEditDriverForm::ExportCSV1Click));
    connect(ImportCSV1, &QAction::triggered, this, guard(&TEditDriverForm::ImportCSV1Click));
    // Close and Abort are connected without the guard, because they handle their own errors.
    connect(FileClose1, &QAction::triggered, this, &TEditDriverForm::Close1Click);
    connect(Close1, &QAction::triggered, this, &TEditDriverForm::Close1Click);
    connect(Abort1, &QAction::triggered, this, &TEditDriverForm::Abort1Click);
    connect(NewDriver1, &QAction::triggered, this, guard(&TEditDriverForm::NewDriver1Click));
    connect(EditDriver1, &QAction::triggered, this, guard(&TEditDriverForm::EditDriver1Click));
    connect(DeleteDriver1, &QAction::triggered, this, guard(&TEditDriverForm::DeleteDriver1Click));
    connect(UpdateCountBTN, &QPushButton::clicked, this, guard(&TEditDriverForm::UpdateCountBTNClick));
    connect(OKBtn, &QPushButton::clicked, this, guard(&TEditDriverForm::OKBtnClick));
    connect(CancelBTN, &QPushButton::clicked, this, guard(&TEditDriverForm::CancelBTNClick));
    connect(BitBtn1, &QPushButton::clicked, this, guard(&TEditDriverForm::BitBtn1Click));
    connect(AddDriversBTN, &QPushButton::clicked, this, guard(&TEditDriverForm::AddDriversBTNClick));
    connect(BitBtn3, &QPushButton::clicked, this, guard(&TEditDriverForm::BitBtn3Click));
    // PostEntry writes IS_ACTIVE only if this flag is set, or if the field already had a value.
    connect(IsActiveCB, &QCheckBox::clicked, this, [this] { m_activeTouched = true; });
    connect(DriverGD, &TDBGrid::TitleClicked, this,
            [this](const QString &field) { Guarded([&] { DriverGDTitleButtonClick(field); }); });
    // Ticking "Active" is stored and counted at once.
    connect(DriverGD, &TDBGrid::KeyUp, this, guard(&TEditDriverForm::UpdateCountBTNClick));
    connect(DriverGD, &TDBGrid::MouseUp, this, guard(&TEditDriverForm::UpdateCountBTNClick));
}

TEditDriverForm::~TEditDriverForm()
{
    // A window destroyed without Close or Abort must not leave its
    // transaction open either.
    if (!m_finished && m_shown) {
        // The calls are in a try block whose errors are dropped, because an exception leaving a
        // destructor would end the program.
        try {
            table()->Cancel();
            DMO->ImmediateTR.Rollback();
        } catch (const std::exception &) {
        }
    }
}

// Returns whether the handler finished without an exception. showEvent and Close1Click decide
// their next step by it.
bool TEditDriverForm::Guarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

void TEditDriverForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Without its transaction and table there is nothing to edit: the
        // window closes once it is up (not from inside show, where exec()
        // would wait for a window already gone).
        if (!Guarded([this] { FormShow(); }))
            QMetaObject::invokeMethod(this, &TEditDriverForm::Abort1Click, Qt::QueuedConnection);
    }
}

void TEditDriverForm::FormShow()
{
    RestoreWindow(this);
    // A transaction still open is rolled back before the new one starts, so the visit begins from
    // the stored data.
    if (DMO->ImmediateTR.InTransaction())
        DMO->ImmediateTR.Rollback();
    DMO->ImmediateTR.StartTransaction();
    table()->Open();
    table()->SetIndexName("DRIVERS_LAST_NAME");
    DriverGD->SetDataSource(table());
    DriverGD->SetColumns({{"CAR_ID", "Car ID", 10, true, false, Qt::AlignRight | Qt::AlignVCenter},
                          {"NAME_FIRST", "First", 30, true},
                          {"NAME_LAST", "Last", 21, true},
                          {"IS_ACTIVE", "Active", 5, false, true}});
    // Dummy racers are removed before counting. ActiveCountAtOpen is compared with the count again
    // on close.
    DMO->DeleteDummyRacers();
    DMO->RefreshRacerCount();
    ActiveCountAtOpen = DMO->RacerCount;
    showDuplicateCarIds();
    DriverGD->SetCurrentRow(0);
    // One row less than the visible count, so paging keeps one row in view: 20 visible rows give a
    // step of 19.
    DBN->SetPageStep(DriverGD->VisibleRowCount() - 1);
}

void TEditDriverForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    DBN->SetPageStep(DriverGD->VisibleRowCount() - 1);
}

void TEditDriverForm::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels the entry or the preview, never the whole visit.
    if (event->key() == Qt::Key_Escape) {
        // An Escape with neither panel open is accepted and ignored, so it never reaches QDialog
        // and never aborts the visit.
        if (Panel2->isVisible())
            Guarded([this] { CancelBTNClick(); });
        else if (Panel3->isVisible())
            BitBtn1Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TEditDriverForm::PostTable()
{
    DriverGD->PostEditor();
    if (table()->isDirty())
        table()->Post();
}

void TEditDriverForm::UpdateCountBTNClick()
{
    // Only an open edit is posted here. A new driver in the entry row waits for OK.
    if (m_entry == Editing)
        PostEntry();
    PostTable();
    DMO->DeleteDummyRacers();
    Edit2->setText(QString::asprintf("%d", DMO->CountActiveRacers()));
    showDuplicateCarIds();
}

void TEditDriverForm::showDuplicateCarIds()
{
    // Goes through every table row, keeping active rows ("T") with a non-empty trimmed car ID,
    // grouped by car in first-seen order. Two such drivers on car 7 give "7 (first last, first
    // last)". The final trim drops the space when the first name is empty.
    TcsTable *t = table();
    QStringList order;
    QHash<QString, QStringList> names;
    for (int row = 0; row < t->RecordCount(); ++row) {
        if (t->FieldValue(row, "IS_ACTIVE").toString() != QLatin1String("T"))
            continue;
        const QString car = t->FieldValue(row, "CAR_ID").toString().trimmed();
        if (car.isEmpty())
            continue;
        if (!names.contains(car))
            order << car;
        names[car] << (t->FieldValue(row, "NAME_FIRST").toString().trimmed() + ' ' +
                       t->FieldValue(row, "NAME_LAST").toString().trimmed())
                          .trimmed();
    }
    QStringList shared;
    for (const QString &car : order)
        if (names[car].size() > 1)
            shared << QString("%1 (%2)").arg(car, names[car].join(", "));
    // The text is always set, and the label is shown only when some car number is shared.
    DuplicatesLBL->setText("Car numbers given to more than one active driver: " + shared.join("; ") + '.');
    DuplicatesLBL->setVisible(!shared.isEmpty());
}

void TEditDriverForm::DriverGDTitleButtonClick(const QString &fieldName)
{
    // Looks for "<FIELD>#" and reads the two digits in front of it. "car_id" finds "CAR_ID#" just
    // after "02", so the code is 2. A field not listed gives -1, nothing changes, and the grid
    // still returns to row 0.
    const int pos = kOrderCodes.indexOf(fieldName.toUpper() + "#");
    if (pos >= 2) {
        const int code = kOrderCodes.mid(pos - 2, 2).toInt();
        switch (code) {
        case 1: table()->SetIndexName("DRIVERS_DRIVER_ID"); break;
        case 2: table()->SetIndexName("DRIVERS_CAR_ID"); break;
        case 3: table()->SetIndexName("DRIVERS_LAST_NAME"); break;
        case 4:
            // Each click on Active switches between descending and ascending order; coming from
            // any other order it starts descending.
            table()->SetIndexName(table()->IndexName() == "DRIVERS_IS_ACTIVE_DESC" ? "DRIVERS_IS_ACTIVE"
                                                                              : "DRIVERS_IS_ACTIVE_DESC");
            break;
        case 5: table()->SetIndexName("DRIVERS_DUMMY_CAR"); break;
        default: break;
        }
    }
    DriverGD->SetCurrentRow(0);
}

void TEditDriverForm::ShowEntry(EntryState state)
{
    // The flag is reset so that a click in an earlier entry does not carry over. The grid is
    // disabled so that the current row, which PostEntry writes to when editing, cannot change
    // meanwhile.
    m_entry = state;
    m_activeTouched = false;
    Panel2->show();
    OKBtn->setDefault(true);
    DriverGD->setEnabled(false);
    CarIdED->setFocus();
}

void TEditDriverForm::HideEntry()
{
    m_entry = Browse;
    Panel2->hide();
    OKBtn->setDefault(false);
    DriverGD->setEnabled(true);
}

void TEditDriverForm::NewDriver1Click()
{
    // Ignored while an entry or the import preview is open.
    if (m_entry != Browse || Panel3->isVisible())
        return;
    CarIdED->clear();
    NameLastED->clear();
    NameFirstED->clear();
    // An unticked box that is never clicked stores the new driver with no IS_ACTIVE value.
    IsActiveCB->setChecked(false);
    ShowEntry(Inserting);
}

void TEditDriverForm::EditDriver1Click()
{
    if (m_entry != Browse || Panel3->isVisible())
        return;
    const int row = DriverGD->CurrentRow();
    if (row < 0)
        return;
    CarIdED->setText(DriverGD->FieldValue(row, "CAR_ID").toString());
    NameLastED->setText(DriverGD->FieldValue(row, "NAME_LAST").toString());
    NameFirstED->setText(DriverGD->FieldValue(row, "NAME_FIRST").toString());
    // Only "T" ticks the box; an empty or "F" flag leaves it unticked.
    IsActiveCB->setChecked(DriverGD->FieldValue(row, "IS_ACTIVE").toString() == "T");
    ShowEntry(Editing);
}

void TEditDriverForm::PostEntry()
{
    TcsTable *t = table();
    // In Browse it does nothing, so Close1Click can call it whatever the state.
    if (m_entry == Inserting) {
        QSqlRecord rec = t->record();
        const int did = DMO->NewRecordKey();
        rec.setValue("DID", did);
        // The other flags are stored as "F". SCORE, and IS_ACTIVE when untouched, are marked not
        // generated, so the insert leaves them out and the database supplies their values.
        rec.setValue("DRIVER_ID", -1);
        rec.setValue("CAR_ID", CarIdED->text());
        rec.setValue("NAME_LAST", NameLastED->text());
        rec.setValue("NAME_FIRST", NameFirstED->text());
        // Left untouched, the flag stays empty and the driver inactive.
        if (m_activeTouched)
            rec.setValue("IS_ACTIVE", IsActiveCB->isChecked() ? "T" : "F");
        else
            rec.setGenerated("IS_ACTIVE", false);
        rec.setValue("DUMMY_CAR", "F");
        rec.setValue("SWEET16", "F");
        rec.setValue("ELITE8", "F");
        rec.setValue("FINAL4", "F");
        rec.setGenerated("SCORE", false);
        if (!t->insertRecord(-1, rec))
            throw TDatabaseError(t->lastError());
        t->Post();
        HideEntry();
        // The row is found again by DID, because the post may reorder the table.
        DriverGD->LocateRow("DID", did);
    } else if (m_entry == Editing) {
        const int row = DriverGD->CurrentRow();
        const QVariant did = DriverGD->FieldValue(row, "DID");
        t->SetFieldValue(row, "CAR_ID", CarIdED->text());
        t->SetFieldValue(row, "NAME_LAST", NameLastED->text());
        t->SetFieldValue(row, "NAME_FIRST", NameFirstED->text());
        // An empty flag stays empty on an edit that never touched the box; a flag that already
        // holds a value is rewritten from the box.
        if (m_activeTouched || !DriverGD->FieldValue(row, "IS_ACTIVE").isNull())
            t->SetFieldValue(row, "IS_ACTIVE", IsActiveCB->isChecked() ? "T" : "F");
        t->Post();
        HideEntry();
        DriverGD->LocateRow("DID", did);
    }
}

void TEditDriverForm::OKBtnClick()
{
    // After PostEntry the state is Browse, so the count update does not post again. If PostEntry
    // throws, Guarded shows the error and the entry stays open.
    PostEntry();
    UpdateCountBTNClick();
}

void TEditDriverForm::CancelBTNClick()
{
    HideEntry();
}

void TEditDriverForm::DeleteDriver1Click()
{
    // Ignored while an entry is open. The count is refreshed even when the answer is No.
    if (m_entry != Browse)
        return;
    const int row = DriverGD->CurrentRow();
    if (AskYesNo("Are You Sure?") == QMessageBox::Yes && row >= 0) {
        // Pending grid edits are posted before the row is removed.
        PostTable();
        table()->removeRow(row);
        table()->Post();
    }
    UpdateCountBTNClick();
}

void TEditDriverForm::Close1Click()
{
    if (m_finished)
        return;
    // It starts false; every failure below sets it back to true.
    SkipHeatAssignment = false;
    RestoreCursor(QCursor(Qt::WaitCursor));
    // The commit comes last, so a failure in any earlier step leaves the transaction open. When
    // the active count is unchanged, any answer but Yes skips heat assignment.
    const bool committed = Guarded([&] {
        PostEntry();
        PostTable();
        DMO->RefreshRacerCount();
        if (DMO->RacerCount == ActiveCountAtOpen &&
            ConfirmYesNo("Number of active drivers did not change\n\rDo you want to Assign Heats") !=
                QMessageBox::Yes)
            SkipHeatAssignment = true;
        DMO->ImmediateTR.Commit();
    });
    if (!committed) {
        // Nothing is lost: the visit stays open for a fix, or for Abort.
        ShowDefaultCursor();
        SkipHeatAssignment = true;
        return;
    }
    QString numberingError;
    // The numbering runs only after the commit. Grid updates are off while it runs, and an error
    // is kept for the message below.
    DriverGD->setUpdatesEnabled(false);
    try {
        DMO->AssignDriverIds();
    } catch (const std::exception &e) {
        numberingError = QString::fromUtf8(e.what());
    }
    DriverGD->setUpdatesEnabled(true);
    Guarded([] { DMO->RefreshRacerCount(); });
    ShowDefaultCursor();
    if (!numberingError.isNull()) {
        // The numbering is undone as a whole; a schedule built on the old
        // numbers would seat the wrong racers.
        SkipHeatAssignment = true;
        ShowError("The drivers are saved, but they could not be numbered: their numbers are unchanged and "
                  "no heats are assigned.\n\n" +
                  numberingError);
    }
    // FinishVisit sets m_finished, so the destructor does not roll back a committed visit.
    FinishVisit();
    accept();
}

void TEditDriverForm::Abort1Click()
{
    if (m_finished)
        return;
    // Abort always skips heat assignment. The rollback is guarded, so the window closes even when
    // it fails.
    SkipHeatAssignment = true;
    Guarded([this] {
        DriverGD->PostEditor();
        table()->Cancel();
        DMO->ImmediateTR.Rollback();
    });
    FinishVisit();
    // QDialog::reject is called directly, because this class's reject leads back into Abort1Click.
    QDialog::reject();
}

void TEditDriverForm::reject()
{
    // Closing by the frame discards the visit, as Abort does.
    Abort1Click();
}

void TEditDriverForm::FinishVisit()
{
    m_finished = true;
    SaveWindow(this);
    // After the visit the table is opened again so the grid shows the stored data. This is skipped
    // when the database is not connected.
    if (!DMO->Connected())
        return;
    Guarded([this] {
        table()->Open();
        DriverGD->SetCurrentRow(0);
    });
}

void TEditDriverForm::ExportCSV1Click()
{
    // The file holds exactly three columns, whatever an earlier preview left.
    SG1->SetColCount(3);
    SG1->SetRowCount(1);
    SG1->ClearRow(0);
    DMO->FillDriverGrid(*SG1);
    QString name = Prompter().SaveFileName(this, "Save Driver File", QString(), "CSV files (*.csv);;All files (*)");
    if (name.isEmpty())
        return;
    // ".csv" is added only when the chosen name has no suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += ".csv";
    SaveGridAsCsv(SG1, name);
}

void TEditDriverForm::ImportCSV1Click()
{
    // An import starts only while no entry is open.
    if (m_entry != Browse)
        return;
    const QString name = Prompter().OpenFileName(this, QString(), QString(), "CSV files (*.csv);;All files (*)");
    if (name.isEmpty())
        return;
    LoadCsvIntoGrid(SG1, name);
    // The mapping is guessed from the first line; an empty file keeps the default mapping.
    m_columns = TRosterColumns::FromFirstRow(SG1->RowCount() > 0 ? SG1->Row(0) : QStringList());
    // Each box holds "none" and then one item per file column, so item i stands for column i - 1
    // and "none" for -1. columnsChanged and showColumns rely on this offset.
    for (QComboBox *box : {CarColumnCB, LastColumnCB, FirstColumnCB}) {
        box->clear();
        box->addItem("none");
        for (int c = 0; c < SG1->ColCount(); ++c)
            box->addItem(QString("Column %1").arg(c + 1));
    }
    showColumns();
    ShowPreview(true);
}

void TEditDriverForm::columnsChanged()
{
    // Reads the widgets into m_columns. "Column 3", at item 3, maps to column 2.
    m_columns.HasHeader = HeaderCKB->isChecked();
    m_columns.CarId = CarColumnCB->currentIndex() - 1;
    m_columns.NameLast = LastColumnCB->currentIndex() - 1;
    m_columns.NameFirst = FirstColumnCB->currentIndex() - 1;
    showColumns();
}

void TEditDriverForm::showColumns()
{
    HeaderCKB->setChecked(m_columns.HasHeader);
    // A column of -1 selects item 0, "none".
    CarColumnCB->setCurrentIndex(m_columns.CarId + 1);
    LastColumnCB->setCurrentIndex(m_columns.NameLast + 1);
    FirstColumnCB->setCurrentIndex(m_columns.NameFirst + 1);
    // Without a header the first line is a racer, not a heading.
    SG1->SetFixedRows(m_columns.HasHeader && SG1->RowCount() > 1 ? 1 : 0);
    QString text = m_columns.Describe(SG1->RowCount() > 0 ? SG1->Row(0) : QStringList());
    // Duplicates are checked again with each mapping change, because another car column gives
    // other car numbers.
    const QStringList twice = DuplicateCarIds(PreviewRows());
    if (!twice.isEmpty())
        text += "\nCar numbers given twice: " + twice.join("; ") + '.';
    MappingLBL->setText(text);
}

void TEditDriverForm::ShowPreview(bool on)
{
    // The grid panel and the preview are never shown together, and Replace is the default button
    // while the preview shows.
    Panel1->setVisible(!on);
    Panel3->setVisible(on);
    BitBtn3->setDefault(on);
}

void TEditDriverForm::BitBtn1Click()
{
    ShowPreview(false);
}

QList<TDriverImportRow> TEditDriverForm::PreviewRows() const
{
    // Row r holds line r + 1 of the file.
    QList<QStringList> lines;
    for (int r = 0; r < SG1->RowCount(); ++r)
        lines << SG1->Row(r);
    return m_columns.Racers(lines);
}

bool TEditDriverForm::confirmDuplicates(const QList<TDriverImportRow> &rows)
{
    // With no duplicates it returns true without asking; any answer other than No goes on with the
    // import.
    const QStringList twice = DuplicateCarIds(rows);
    return twice.isEmpty() ||
           ConfirmYesNo("Car numbers given twice: " + twice.join("; ") + ".\n\nImport them anyway?") !=
               QMessageBox::No;
}

void TEditDriverForm::ImportPreviewRows(const QList<TDriverImportRow> &rows, bool replace)
{
    // Grid edits are posted first, so the import starts from stored data.
    PostTable();
    QProgressDialog progress("Importing drivers...", "Cancel", 0, int(rows.size()), this);
    progress.setObjectName("ImportProgress");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressDelay);
    // With auto reset off, the dialog is not reset on reaching its maximum and keeps its cancel
    // state until closed here.
    progress.setAutoReset(false);
    // The callback moves the bar and returns false once Cancel is pressed.
    const bool stored = DMO->ImportDrivers(rows, replace, [&progress](int done) {
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    progress.close();
    if (!stored)
        return; // cancelled: the roster is as it was, the preview stays
    // The table is read again so the grid shows the imported drivers.
    table()->Refresh();
    ShowPreview(false);
    DriverGD->SetCurrentRow(0);
    showDuplicateCarIds();
}

void TEditDriverForm::AddDriversBTNClick()
{
    // Add keeps the current drivers and appends the file's drivers.
    const QList<TDriverImportRow> rows = PreviewRows();
    if (!confirmDuplicates(rows))
        return;
    ImportPreviewRows(rows, false);
}

void TEditDriverForm::BitBtn3Click()
{
    // A file that yields no racer (one read wrongly, say) must not empty the roster.
    const QList<TDriverImportRow> rows = PreviewRows();
    if (rows.isEmpty()) {
        ShowMsg("The file holds no drivers: the current drivers are kept.");
        return;
    }
    if (!confirmDuplicates(rows))
        return;
    // A last confirmation before every current driver is deleted.
    if (AskYesNo("All you REAL sure\n\rAll current drivers will be deleted.") != QMessageBox::Yes)
        return;
    ImportPreviewRows(rows, true);
}
