#pragma once
#include <QColor>
#include <QFont>
#include <QObject>

class QWidget;
class TIniFile;

// Window and control settings kept in the per-user settings file
// (Env::UserIniFileName), one section per window named after the window's
// objectName. Which controls take part is decided by their kind and by the
// persistence mark: the dynamic property "tag" set to 24.
//
// Controls, tested in this order (the first kind that matches decides):
//   QLineEdit, QTextEdit, QPlainTextEdit   marked: its text
//   TColorSetting                          always: its colour
//   TFontSetting                           always: <name>FontName ... <name>Underline
//   QChartView                             tag not 0: its height
//   QTimer                                 marked: its interval
//   QButtonGroup (radio group)             marked: index of the checked button, -1 none
//   QCheckBox                              marked: ticked, "1"/"0"
//   panel: plain QWidget, QFrame, QGroupBox marked: <name>_W and <name>_H
//   QRadioButton                           marked: selected
//   QTableView (data grid; not a text grid) saved always, restored when marked:
//                                           its header state, base64
//   QDateEdit, QDateTimeEdit               saved always, restored when marked:
//                                           days since 1899-12-30 as a real
//   QTableView with "ownLayout" false      marked: its column widths as comma text
//   QComboBox                              marked: the selected index, -1 none
//   QTabWidget                             marked: the current page index
// Objects without a name, Qt's own inner parts ("qt_" names) and controls of
// other windows (child dialogs) are skipped; controls inside an inner part
// (the pages of a tab widget) take part. A control's key is its name alone,
// whatever it sits in.

constexpr int kPersistMark = 24;

// The mark ("tag") of a control; 0 when it has none.
int ControlTag(const QObject *control);
void SetControlTag(QObject *control, int tag = kPersistMark);

// The font a window keeps, as a font dialog would: face, size, style and
// colour. Named like the dialog it stands for (FontDialog1).
class TFontSetting : public QObject
{
    Q_OBJECT
public:
    explicit TFontSetting(const QString &name, QObject *parent = nullptr);
    QFont font;
    QColor color = Qt::black;
    // Asks through the prompter; true when a font was chosen.
    bool Execute(QWidget *parent = nullptr);
};

// The colour a window keeps, as a colour dialog would (ColorDialog1).
class TColorSetting : public QObject
{
    Q_OBJECT
public:
    explicit TColorSetting(const QString &name, QObject *parent = nullptr);
    QColor color = Qt::black;
    bool Execute(QWidget *parent = nullptr);
};

// Colours are stored as the signed 32-bit value 0x00BBGGRR. Values outside
// 0..0xFFFFFF (system colours of other platforms, garbage) read as invalid.
int ColorToInt(const QColor &color);
QColor IntToColor(int value);

// Window sizes and places read from the file are used only within
// -kMaxWindowExtent..kMaxWindowExtent; anything beyond is garbage that would
// make the window system allocate without bound, and reads as the default.
constexpr int kMaxWindowExtent = 16384;

// The section of a window: its objectName, or its class name without the
// leading "T" when it has none.
QString WindowSection(const QWidget *window);

// Restore when shown, save when closed or destroyed (from the window's own
// destructor, while its controls still exist). Best effort: failures are
// silent, and a value that cannot be read as its kind reads as its default.
void RestoreWindow(QWidget *window);
void SaveWindow(QWidget *window);
// The same on an open settings file under a given section.
void RestoreWindowFrom(TIniFile &file, const QString &section, QWidget *window);
void SaveWindowTo(TIniFile &file, const QString &section, QWidget *window);

void ReadFont(TIniFile &file, const QString &section, TFontSetting *dialog);
void WriteFont(TIniFile &file, const QString &section, const TFontSetting *dialog);

// The debug switch: section "Debug", key "mode" of DBName.ini is exactly "True".
bool DebugMode();
