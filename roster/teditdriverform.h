#pragma once
#include "rostercsv.h"
#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QWidget;
class TDBGrid;
class TDBNavigator;
class TStringGrid;
struct TDriverImportRow;

// The roster editor. A whole visit is one explicit transaction: Close commits
// it (then numbers the racers and adds dummy cars), Abort rolls it back.
class TEditDriverForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditDriverForm(QWidget *parent = nullptr);
    ~TEditDriverForm() override;

    // Read by the caller after the window closed: false asks it to build
    // the heat schedule next.
    bool SkipHeatAssignment = true;
    int ActiveCountAtOpen = 0;

    QMenuBar *MainMenu;
    QAction *ExportCSV1;
    QAction *ImportCSV1;
    QAction *FileClose1;
    QAction *Close1;
    QAction *Abort1;
    QAction *NewDriver1;
    QAction *EditDriver1;
    QAction *DeleteDriver1;

    QWidget *Panel1; // the main panel, hidden while the import preview is up
    QWidget *Panel4;
    QLineEdit *Edit2;
    QPushButton *UpdateCountBTN;
    TDBNavigator *DBN;
    QWidget *Panel2;
    QLineEdit *CarIdED;
    QLineEdit *NameLastED;
    QLineEdit *NameFirstED;
    QCheckBox *IsActiveCB;
    QPushButton *OKBtn;
    QPushButton *CancelBTN;
    TDBGrid *DriverGD;
    QWidget *Panel3;
    TStringGrid *SG1;
    // How the file's columns are read, and the car numbers it gives twice.
    QLabel *MappingLBL;
    // Car numbers that two active drivers share, hidden when there are none.
    QLabel *DuplicatesLBL;
    // The operator's say over the reading: header line or not, and which
    // column holds car number, last and first name.
    QCheckBox *HeaderCKB;
    QComboBox *CarColumnCB;
    QComboBox *LastColumnCB;
    QComboBox *FirstColumnCB;
    QPushButton *BitBtn1;
    QPushButton *AddDriversBTN;
    QPushButton *BitBtn3;

    void UpdateCountBTNClick();
    void DriverGDTitleButtonClick(const QString &fieldName);
    void NewDriver1Click();
    void EditDriver1Click();
    void OKBtnClick();
    void CancelBTNClick();
    void DeleteDriver1Click();
    void Close1Click();
    void Abort1Click();
    void ExportCSV1Click();
    void ImportCSV1Click();
    void BitBtn1Click();
    void AddDriversBTNClick();
    void BitBtn3Click();

    // The entry panel's record: none, an edited row, or a new row.
    enum EntryState { Browse, Editing, Inserting };
    EntryState State() const { return m_entry; }

    // An import shows its progress (with Cancel) once it has taken this many
    // milliseconds and looks like taking longer.
    static inline int ProgressDelay = 500;

public slots:
    // Closing by the window frame undoes the visit, as Abort does: an open
    // transaction left behind would swallow every later write of the meet.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void PostTable();
    void PostEntry();
    void ShowEntry(EntryState state);
    void HideEntry();
    // The preview's racers, blank lines left out.
    QList<TDriverImportRow> PreviewRows() const;
    // Add (or Replace): every row or none.
    void ImportPreviewRows(const QList<TDriverImportRow> &rows, bool replace);
    void ShowPreview(bool on);
    void FinishVisit();
    bool Guarded(const std::function<void()> &handler);

    // Whether the preview goes on to store the rows it holds: car numbers
    // given twice are asked about first.
    bool confirmDuplicates(const QList<TDriverImportRow> &rows);
    void showColumns();
    void showDuplicateCarIds();
    void columnsChanged();

    TRosterColumns m_columns;

    EntryState m_entry = Browse;
    bool m_activeTouched = false;
    bool m_shown = false;
    bool m_finished = false;
};
