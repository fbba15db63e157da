/*
 * Exercises SaveWindow and RestoreWindow against the user ini file. Each test builds a window
 * whose controls carry or lack the persistence tag, then either saves it or hand-writes an ini
 * section named after the window's object name, and finally restores into a freshly built window
 * and checks what came back. TSettingsForm supplies one control of each handled kind. writeIni and
 * readIni reach the file directly, so tests can plant malformed or differently cased text and
 * inspect the keys that were written. init points the environment at a temporary directory and
 * deletes both ini files, so every test starts with no stored state; DebugMode is checked against
 * the DB ini in the same way.
 */
#include "environment.h"
#include "inifile.h"
#include "persistence.h"

#include <QButtonGroup>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// A window with one control of every kind that takes part.
class TSettingsForm : public QWidget
{
public:
    // The object name selects the ini section. A nonzero tag marks every control through
    // SetControlTag, while tag 0 leaves them all unmarked so tests can see which kinds are kept
    // regardless of the mark. The values set here are what tests expect to survive whenever
    // nothing usable is stored.
    explicit TSettingsForm(const QString &name, int tag = kPersistMark)
    {
        setObjectName(name);
        resize(400, 300);
        TitleED = make<QLineEdit>("TitleED", tag);
        NotesMemo = make<QPlainTextEdit>("NotesMemo", tag);
        ColorDialog1 = new TColorSetting("ColorDialog1", this);
        FontDialog1 = new TFontSetting("FontDialog1", this);
        PushTMR = new QTimer(this);
        PushTMR->setObjectName("PushTMR");
        // 2000 is the designed interval that a negative stored PushTMR value must not replace.
        PushTMR->setInterval(2000);
        if (tag)
            SetControlTag(PushTMR, tag);
        OrientationRG = new QButtonGroup(this);
        OrientationRG->setObjectName("OrientationRG");
        if (tag)
            SetControlTag(OrientationRG, tag);
        for (const char *n : {"PortraitRB", "LandscapeRB"}) {
            auto *b = new QRadioButton(n, this);
            OrientationRG->addButton(b);
        }
        // PortraitRB starts checked, so a restore that rejects the stored group value must leave
        // button 0 checked.
        OrientationRG->buttons()[0]->setChecked(true);
        DebugCB = make<QCheckBox>("DebugCB", tag);
        SidePNL = make<QFrame>("SidePNL", tag);
        // The panel's design size is 100x100; panelWidthRule checks which stored sizes replace it.
        SidePNL->resize(100, 100);
        ExtraRB = make<QRadioButton>("ExtraRB", tag);
        DriverGrid = make<QTableView>("DriverGrid", tag);
        auto *model = new QStandardItemModel(2, 3, this);
        DriverGrid->setModel(model);
        RaceDate = make<QDateEdit>("RaceDate", tag);
        // The designed date is what a garbage RaceDate value must leave in place.
        RaceDate->setDate(QDate(2026, 5, 1));
        ModeCombo = make<QComboBox>("ModeCombo", tag);
        // addItems selects item 0, so any later -1 index comes from RestoreWindow, not from the
        // combo itself.
        ModeCombo->addItems({"Local", "Server", "Alias"});
        PagesPC = make<QTabWidget>("PagesPC", tag);
        PagesPC->addTab(new QWidget, "Roster");
        PagesPC->addTab(new QWidget, "Heats");
    }

    // Creates a child of the form with the given object name; SetControlTag is called only for a
    // nonzero tag, so tag 0 never touches it.
    template <class T> T *make(const char *name, int tag)
    {
        T *w = new T(this);
        w->setObjectName(name);
        if (tag)
            SetControlTag(w, tag);
        return w;
    }

    QLineEdit *TitleED;
    QPlainTextEdit *NotesMemo;
    TColorSetting *ColorDialog1;
    TFontSetting *FontDialog1;
    QTimer *PushTMR;
    QButtonGroup *OrientationRG;
    QCheckBox *DebugCB;
    QFrame *SidePNL;
    QRadioButton *ExtraRB;
    QTableView *DriverGrid;
    QDateEdit *RaceDate;
    QComboBox *ModeCombo;
    QTabWidget *PagesPC;
};

// Replaces the whole user ini file with the given bytes. A failing QVERIFY here returns only from
// this helper, so the calling test carries on.
void writeIni(const QByteArray &text)
{
    QFile f(Env::UserIniFileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Returns the raw bytes of the user ini, or an empty array when the file cannot be opened, so
// every contains check then simply fails.
QByteArray readIni()
{
    QFile f(Env::UserIniFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestPersistence : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Runs before every test function; deleting both files gives each test an absent ini, which
    // firstRunPlacesAt20 and the "no file" debugMode row rely on.
    void init()
    {
        InitEnvironmentFor(m_dir.filePath("Velloran"));
        QFile::remove(Env::UserIniFileName);
        QFile::remove(Env::DBIniFileName);
    }

    // With no stored section, the window is moved from 300,300 to 20,20 and keeps its designed
    // size. The marked combo ends with no selection (-1), although addItems had selected item 0.
    void firstRunPlacesAt20()
    {
        TSettingsForm w("Main");
        w.move(300, 300);
        RestoreWindow(&w);
        QCOMPARE(w.pos(), QPoint(20, 20));
        QCOMPARE(w.size(), QSize(400, 300));
        QCOMPARE(w.TitleED->text(), QString());
        QCOMPARE(w.ModeCombo->currentIndex(), -1);
        QCOMPARE(w.PagesPC->currentIndex(), 0);
    }

    void everyKindRoundTrips()
    {
        {
            TSettingsForm w("Main");
            w.resize(5000, 480); // nothing clips windows to the screen
            w.move(33, 44);
            w.TitleED->setText("Spring race, \"open\"");
            w.NotesMemo->setPlainText("line one\nline two");
            w.ColorDialog1->color = QColor(10, 20, 30);
            w.FontDialog1->font = QFont("Sans", 17);
            w.FontDialog1->font.setBold(true);
            w.FontDialog1->color = QColor(200, 0, 0);
            w.PushTMR->setInterval(750);
            w.OrientationRG->buttons()[1]->setChecked(true);
            w.DebugCB->setChecked(true);
            w.SidePNL->resize(150, 60);
            w.ExtraRB->setChecked(true);
            w.DriverGrid->setColumnWidth(1, 222);
            w.RaceDate->setDate(QDate(2027, 3, 14));
            w.ModeCombo->setCurrentIndex(2);
            w.PagesPC->setCurrentIndex(1);
            SaveWindow(&w);
        }
        // The raw text is inspected to pin the stored formats: colour as one integer, booleans
        // spelled True, panel size split into _W and _H keys, and the date as a day count.
        const QByteArray ini = readIni();
        QVERIFY(ini.contains("[Main]"));
        QVERIFY(ini.contains("ColorDialog1=1971210")); // 0x001E140A: blue, green, red
        QVERIFY(ini.contains("FontDialog1Bold=True"));
        QVERIFY(ini.contains("FontDialog1FontColor=200"));
        QVERIFY(ini.contains("SidePNL_W=150"));
        QVERIFY(ini.contains("RaceDate=46460")); // days since 1899-12-30

        // A second form with the same object name reads the same section, so every value set
        // above, including the 5000-pixel width, must come back exactly.
        TSettingsForm w("Main");
        RestoreWindow(&w);
        QCOMPARE(w.size(), QSize(5000, 480));
        QCOMPARE(w.pos(), QPoint(33, 44));
        QCOMPARE(w.TitleED->text(), QString("Spring race, \"open\""));
        QCOMPARE(w.NotesMemo->toPlainText(), QString("line one\nline two"));
        QCOMPARE(w.ColorDialog1->color, QColor(10, 20, 30));
        // The family is compared with what QFont resolves for "Sans", because the font system may
        // substitute another family for the requested one.
        QCOMPARE(w.FontDialog1->font.family(), QFont("Sans").family());
        QCOMPARE(w.FontDialog1->font.pointSize(), 17);
        QVERIFY(w.FontDialog1->font.bold());
        QVERIFY(!w.FontDialog1->font.italic());
        QCOMPARE(w.FontDialog1->color, QColor(200, 0, 0));
        QCOMPARE(w.PushTMR->interval(), 750);
        QCOMPARE(w.OrientationRG->checkedButton(), w.OrientationRG->buttons()[1]);
        QVERIFY(w.DebugCB->isChecked());
        QCOMPARE(w.SidePNL->size(), QSize(150, 60));
        QVERIFY(w.ExtraRB->isChecked());
        QCOMPARE(w.DriverGrid->columnWidth(1), 222);
        QCOMPARE(w.RaceDate->date(), QDate(2027, 3, 14));
        QCOMPARE(w.ModeCombo->currentIndex(), 2);
        QCOMPARE(w.PagesPC->currentIndex(), 1);
    }

    // Tag 0 leaves every control unmarked; some kinds are still written while others are skipped
    // entirely.
    void unmarkedControlsAreLeftAlone()
    {
        {
            TSettingsForm w("EditDriverForm", 0);
            w.TitleED->setText("not kept");
            w.DriverGrid->setColumnWidth(0, 123);
            w.ModeCombo->setCurrentIndex(1);
            SaveWindow(&w);
        }
        const QByteArray ini = readIni();
        // The always-kept kinds are written; marked-only kinds are not.
        QVERIFY(ini.contains("DriverGrid="));
        QVERIFY(ini.contains("RaceDate="));
        QVERIFY(ini.contains("ColorDialog1="));
        QVERIFY(!ini.contains("TitleED"));
        QVERIFY(!ini.contains("ModeCombo"));

        // The unmarked grid wrote its layout but never reads it back.
        TSettingsForm w("EditDriverForm", 0);
        // The width was 123 before saving, so comparing against the fresh grid's own width shows
        // that the stored layout was ignored on restore.
        const int designed = w.DriverGrid->columnWidth(0);
        RestoreWindow(&w);
        QCOMPARE(w.DriverGrid->columnWidth(0), designed);
        // Unlike a marked combo with no stored value, which drops to -1, an unmarked combo keeps
        // the 0 selected by addItems.
        QCOMPARE(w.ModeCombo->currentIndex(), 0);
    }

    void panelWidthRule_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QSize>("size");
        // Rows: a stored width of 150 fits and is applied. A width of 900 exceeds the parent, so
        // the design width of 100 stays while the height of 60 still applies. With no panel keys
        // at all, the panel ends up 20x20.
        QTest::newRow("fits its parent") << QByteArray("SidePNL_W=150\nSidePNL_H=60\n") << QSize(150, 60);
        QTest::newRow("wider than its parent")
            << QByteArray("SidePNL_W=900\nSidePNL_H=60\n") << QSize(100, 60);
        QTest::newRow("nothing stored") << QByteArray() << QSize(20, 20);
    }
    void panelWidthRule()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QSize, size);
        // Width=400 matches the window's design width, so only the panel keys vary between rows.
        writeIni("[Main]\nWidth=400\n" + stored);
        TSettingsForm w("Main");
        RestoreWindow(&w);
        QCOMPARE(w.SidePNL->size(), size);
    }

    void fontStyles_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("startBold");
        QTest::addColumn<bool>("bold");
        // Only the exact string True turns bold on. Any other value that is present, including
        // lower-case true and 1, turns it off, and a missing key leaves the starting style
        // untouched.
        QTest::newRow("True sets") << QByteArray("FontDialog1Bold=True") << false << true;
        QTest::newRow("lower-case true does not") << QByteArray("FontDialog1Bold=true") << false << false;
        QTest::newRow("False clears") << QByteArray("FontDialog1Bold=False") << true << false;
        QTest::newRow("garbage clears") << QByteArray("FontDialog1Bold=1") << true << false;
        QTest::newRow("missing keeps bold") << QByteArray() << true << true;
        QTest::newRow("missing keeps plain") << QByteArray() << false << false;
    }
    void fontStyles()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, startBold);
        QFETCH(bool, bold);
        writeIni("[Main]\n" + stored + "\n");
        TSettingsForm w("Main");
        // The starting style is set before the restore so the missing-key rows can tell "left
        // alone" from "cleared".
        w.FontDialog1->font.setBold(startBold);
        RestoreWindow(&w);
        QCOMPARE(w.FontDialog1->font.bold(), bold);
    }

    void markedControlsWithoutValues()
    {
        // Only Height is stored. It is applied, the memo's designed text survives its missing key,
        // but a marked combo with no key still drops to -1.
        writeIni("[Main]\nHeight=250\n");
        TSettingsForm w("Main");
        w.NotesMemo->setPlainText("designed text");
        w.ModeCombo->setCurrentIndex(1);
        RestoreWindow(&w);
        QCOMPARE(w.height(), 250);
        QCOMPARE(w.NotesMemo->toPlainText(), QString("designed text"));
        QCOMPARE(w.ModeCombo->currentIndex(), -1);
    }

    void windowsOfOneClassKeepSeparateSections()
    {
        {
            // The two forms differ only by object name, so each must write to and read from its
            // own section.
            TSettingsForm a("ReportA"), b("ReportB");
            a.TitleED->setText("first profile");
            b.TitleED->setText("second profile");
            a.move(100, 110);
            b.move(200, 210);
            SaveWindow(&a);
            SaveWindow(&b);
        }
        // The forms are created and restored in the opposite order to saving, so finding a section
        // cannot depend on order.
        TSettingsForm b("ReportB"), a("ReportA");
        RestoreWindow(&a);
        RestoreWindow(&b);
        QCOMPARE(a.TitleED->text(), QString("first profile"));
        QCOMPARE(b.TitleED->text(), QString("second profile"));
        QCOMPARE(a.pos(), QPoint(100, 110));
        QCOMPARE(b.pos(), QPoint(200, 210));
    }

    void handEditedKeysInAnotherCase()
    {
        // Section and key names are matched in any case, while the value of a boolean still has to
        // be exactly True.
        writeIni(
            "[MAIN]\nHEIGHT=260\nleft=70\nTITLEED=edited\nfontdialog1fontsize=21\nFONTDIALOG1ITALIC=True\n"
            "modecombo=1\n");
        TSettingsForm w("Main");
        RestoreWindow(&w);
        QCOMPARE(w.height(), 260);
        QCOMPARE(w.x(), 70);
        QCOMPARE(w.TitleED->text(), QString("edited"));
        QCOMPARE(w.FontDialog1->font.pointSize(), 21);
        QVERIFY(w.FontDialog1->font.italic());
        QCOMPARE(w.ModeCombo->currentIndex(), 1);
        // Saving writes into the existing section, not a second one.
        SaveWindow(&w);
        // Summing both spellings lets the check pass whichever spelling the save keeps, provided
        // there is exactly one section.
        QCOMPARE(readIni().count("[MAIN]") + readIni().count("[Main]"), 1);
    }

    void garbageValuesReadAsDefaults()
    {
        // Stored values include out-of-range numbers, non-numeric text, bytes that are not valid
        // text, an unterminated block, a run of NUL bytes and broken section lines. All of them
        // must read as if absent, leaving the designed size, position, colour, interval, checked
        // button, date and tab index.
        writeIni(
            QByteArray("[Main]\nHeight=2147483647\nWidth=abc\nTop=-99999999999\nLeft=\xff\xfe\n"
                       "ColorDialog1=-2147483633\nFontDialog1FontSize=2147483647\nFontDialog1FontColor=x\n"
                       "PushTMR=-5\nOrientationRG=7\nDebugCB=yes\nSidePNL_W=99999999\nSidePNL_H=-4\n"
                       "DriverGrid=bm90IGEgaGVhZGVyIHN0YXRl\nRaceDate=1e300\nModeCombo=42\nPagesPC=-3\n"
                       "NotesMemo=<<<END\nbroken\n") +
            QByteArray(1000, '\0') + "\n[=\n==\n");
        TSettingsForm w("Main");
        // A colour outside the form's default makes it visible whether the rejected negative
        // colour value overwrote it.
        w.ColorDialog1->color = Qt::green;
        RestoreWindow(&w);
        QCOMPARE(w.size(), QSize(400, 300));
        QCOMPARE(w.pos(), QPoint(20, 20));
        QCOMPARE(w.ColorDialog1->color, QColor(Qt::green));
        QCOMPARE(w.PushTMR->interval(), 2000);
        QCOMPARE(w.OrientationRG->checkedButton(), w.OrientationRG->buttons()[0]);
        QCOMPARE(w.RaceDate->date(), QDate(2026, 5, 1));
        QCOMPARE(w.ModeCombo->currentIndex(), -1);
        QCOMPARE(w.PagesPC->currentIndex(), 0);
        // The huge stored font size is only bounded here, not pinned to one value.
        QVERIFY(w.FontDialog1->font.pointSize() <= 1000);
        // The window is shown and waited for before saving, so the saved Height must be the
        // designed 300 and not the planted 2147483647.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        SaveWindow(&w);
        TIniFile ini(Env::UserIniFileName);
        QCOMPARE(ini.ReadInteger("Main", "Height", 0), 300);
    }

    void debugMode_data()
    {
        // [Debug] mode is read from the DB ini: the section name matches in any case, but the
        // value must be exactly True, and a missing file means the mode is off.
        QTest::addColumn<QByteArray>("dbIni");
        QTest::addColumn<bool>("on");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("True") << QByteArray("[Debug]\nmode=True\n") << true;
        QTest::newRow("true") << QByteArray("[Debug]\nmode=true\n") << false;
        QTest::newRow("1") << QByteArray("[debug]\nMODE=1\n") << false;
        QTest::newRow("section in other case") << QByteArray("[DEBUG]\nMode=True\n") << true;
    }
    void debugMode()
    {
        QFETCH(QByteArray, dbIni);
        QFETCH(bool, on);
        // An empty row means no file at all, since init has already deleted it.
        if (!dbIni.isEmpty()) {
            QFile f(Env::DBIniFileName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(dbIni);
        }
        QCOMPARE(DebugMode(), on);
    }

    void chartHeightByTag_data()
    {
        // A chart view is kept only when tagged: with tag 1 the saved height of 333 comes back,
        // while with tag 0 the rebuilt height of 200 stays.
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("height");
        QTest::newRow("tag 1 kept") << 1 << 333;
        QTest::newRow("tag 0 not kept") << 0 << 200;
    }
    void chartHeightByTag()
    {
        QFETCH(int, tag);
        QFETCH(int, height);
        {
            QWidget w;
            w.setObjectName("DNAForm");
            auto *chart = new QChartView(&w);
            chart->setObjectName("Chart1");
            SetControlTag(chart, tag);
            chart->resize(300, 333);
            SaveWindow(&w);
        }
        QWidget w;
        w.setObjectName("DNAForm");
        auto *chart = new QChartView(&w);
        chart->setObjectName("Chart1");
        SetControlTag(chart, tag);
        chart->resize(300, 200);
        RestoreWindow(&w);
        QCOMPARE(chart->height(), height);
    }

    void queryGridKeepsColumnWidths()
    {
        // Builds the same form twice, so the second grid starts from default widths and only the
        // restore can give it 150 and 60.
        auto build = [](QWidget &w, QTableView *&grid) {
            w.setObjectName("Sweet16Form");
            grid = new QTableView(&w);
            grid->setObjectName("RacersGrid");
            // With ownLayout set to false, the grid's entry is the plain comma-separated width
            // list checked below.
            grid->setProperty("ownLayout", false);
            SetControlTag(grid);
            grid->setModel(new QStandardItemModel(1, 3, grid));
        };
        {
            QWidget w;
            QTableView *grid;
            build(w, grid);
            grid->setColumnWidth(0, 40);
            grid->setColumnWidth(1, 150);
            grid->setColumnWidth(2, 60);
            SaveWindow(&w);
        }
        QVERIFY(readIni().contains("RacersGrid=40,150,60"));
        QWidget w;
        QTableView *grid;
        build(w, grid);
        RestoreWindow(&w);
        QCOMPARE(grid->columnWidth(1), 150);
        QCOMPARE(grid->columnWidth(2), 60);
    }

    // A tab widget keeps its pages inside one of Qt's inner parts; the
    // controls on them are kept under their plain names, like any other.
    void controlsOnTabPagesRoundTrip()
    {
        struct TPagedForm : QWidget
        {
            QTabWidget *PC1 = new QTabWidget(this);
            QWidget *DriverTS = new QWidget;
            QTableView *DriverGrid = new QTableView(DriverTS);
            QLineEdit *NoteED = new QLineEdit(DriverTS);
            QTabWidget *InnerPC = new QTabWidget(DriverTS);
            // DeepED has no parent until InnerPC->addTab adopts it, which places it two tab levels
            // deep.
            QLineEdit *DeepED = new QLineEdit;
            TPagedForm()
            {
                setObjectName("Main");
                PC1->setObjectName("PC1");
                DriverTS->setObjectName("DriverTS");
                DriverGrid->setObjectName("DriverGrid");
                SetControlTag(DriverGrid);
                DriverGrid->setModel(new QStandardItemModel(2, 3, DriverGrid));
                NoteED->setObjectName("NoteED");
                SetControlTag(NoteED);
                DeepED->setObjectName("DeepED");
                SetControlTag(DeepED);
                InnerPC->addTab(DeepED, "Inner");
                PC1->addTab(new QWidget, "Front");
                PC1->addTab(DriverTS, "Drivers");
            }
        };
        {
            TPagedForm w;
            w.DriverGrid->setColumnWidth(2, 234);
            w.NoteED->setText("kept");
            w.DeepED->setText("deep");
            SaveWindow(&w);
        }
        TIniFile ini(Env::UserIniFileName);
        QVERIFY(!ini.ReadString("Main", "DriverGrid", "").isEmpty());
        QCOMPARE(ini.ReadString("Main", "NoteED", ""), QString("kept"));
        QCOMPARE(ini.ReadString("Main", "DeepED", ""), QString("deep"));
        // No key may carry the qt_ prefix used by Qt's internal child names, so the keys are the
        // controls' own names and not a path through the tab widgets.
        QVERIFY(!readIni().contains("qt_"));

        TPagedForm w;
        RestoreWindow(&w);
        QCOMPARE(w.DriverGrid->columnWidth(2), 234);
        QCOMPARE(w.NoteED->text(), QString("kept"));
        QCOMPARE(w.DeepED->text(), QString("deep"));
    }

    // A child created with Qt::Dialog is its own window, so saving the main window must not write
    // the dialog's marked line edit anywhere.
    void childWindowsKeepTheirOwnSection()
    {
        QWidget main;
        main.setObjectName("Main");
        auto *dialog = new QWidget(&main, Qt::Dialog);
        dialog->setObjectName("Dialog");
        auto *inner = new QLineEdit(dialog);
        inner->setObjectName("InnerED");
        SetControlTag(inner);
        inner->setText("x");
        SaveWindow(&main);
        QVERIFY(!readIni().contains("InnerED"));
    }
};

QTEST_MAIN(TestPersistence)
#include "tst_persistence.moc"
