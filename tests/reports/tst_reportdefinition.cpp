/*
 * Tests TaWorkFrm, the report definition window. They cover how its margins, title shade, date
 * format, spacing row, fonts and named profiles are read, corrected, refused, saved and reloaded,
 * and how a report uses them. The environment is rooted in a temporary directory. init deletes the
 * user ini file and resets the scripted prompter, so every window starts with no stored profile.
 * Results are read from the ini file through stored(), or from a TRecordingSurface that a report
 * or Apply call printed to.
 */
#include "applog.h"
#include "environment.h"
#include "inifile.h"
#include "messages.h"
#include "numbers.h"
#include "persistence.h"
#include "taworkfrm.h"
#include "trecordingsurface.h"
#include "treportform.h"
#include "tstringgrid.h"
#include "tstringgridreport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TstReportDefinition : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Installed once through SetPrompter in initTestCase. init resets it by assignment, so the
    // registered address stays valid while its messages and queued fonts are emptied.
    TScriptedPrompter m_prompter;

    static QString stored(const QString &section, const QString &key)
    {
        TIniFile ini(Env::UserIniFileName);
        return ini.ReadString(section, key, "<none>");
    }

private slots:
    void initTestCase()
    {
        // Settings and log files are created under the temporary directory and disappear with it.
        InitEnvironmentFor(m_dir.filePath("Velloran"));
        SetPrompter(&m_prompter);
    }
    void init()
    {
        QFile::remove(Env::UserIniFileName);
        m_prompter = TScriptedPrompter();
    }

    void marginsAreReadLeniently_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("inches");
        QTest::newRow("with unit") << "1.5 in" << 1.5;
        QTest::newRow("empty") << "" << 0.0;
        // The expected value is 20, not 2: the comma is not read as a decimal point here.
        QTest::newRow("comma and blank") << " 2,0" << 20.0;
        QTest::newRow("lone minus") << "-" << -1.0; // fails to convert
    }
    void marginsAreReadLeniently()
    {
        QFETCH(QString, text);
        QFETCH(double, inches);
        TaWorkFrm f;
        f.TM->setText(text);
        f.LM->setText("0.75");
        TRecordingSurface s;
        // A negative expected value marks the row that must throw EConvertError instead of
        // applying.
        if (inches < 0) {
            QVERIFY_THROWS_EXCEPTION(EConvertError, f.ApplyMargins(s));
            return;
        }
        f.ApplyMargins(s);
        QCOMPARE(s.top, inches);
        QCOMPARE(s.left, 0.75);
        // The test never sets the right margin, so 1.0 is the window's own starting value.
        QCOMPARE(s.right, 1.0);
        // The title font comes with the margins.
        QCOMPARE(s.Font().size, 14.0);
        QVERIFY(s.Font().bold);
    }

    void titleShadeIsCorrectedOnLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Each value is committed by Return. Out-of-range or non-numeric text becomes 0, decimals
        // are cut ("12.7" to "12"), and 255 is the largest value kept.
        QTest::newRow("too large") << "300"
                                   << "0";
        QTest::newRow("in range") << "40"
                                  << "40";
        QTest::newRow("negative") << "-5"
                                  << "0";
        QTest::newRow("decimal") << "12.7"
                                 << "12";
        QTest::newRow("letters") << "abc"
                                 << "0";
        QTest::newRow("largest") << "255"
                                 << "255";
    }
    void titleShadeIsCorrectedOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TaWorkFrm f;
        f.TitleShadeED->clear();
        // The field is cleared first, so the typed text replaces the starting value instead of
        // being appended.
        QTest::keyClicks(f.TitleShadeED, typed);
        QTest::keyClick(f.TitleShadeED, Qt::Key_Return);
        QCOMPARE(f.TitleShadeED->text(), shown);
        QCOMPARE(f.TitleShade(), shown.toInt());
    }

    // A shade out of range in the settings file (saved by an earlier
    // version) is taken within range, said once in the log, and reports print.
    void titleShadeFromTheSettingsFileIsClamped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("shade");
        QTest::addColumn<bool>("logged");
        // Bad values from the file go to the nearer end of 0..255: 300 and 99999999999 become 255,
        // and -5 and "abc" become 0. Only changed values write a log line.
        QTest::newRow("too large") << "300" << 255 << true;
        QTest::newRow("negative") << "-5" << 0 << true;
        QTest::newRow("beyond an integer") << "99999999999" << 255 << true;
        QTest::newRow("not a number") << "abc" << 0 << true;
        QTest::newRow("in range") << "40" << 40 << false;
    }
    void titleShadeFromTheSettingsFileIsClamped()
    {
        QFETCH(QString, value);
        QFETCH(int, shade);
        QFETCH(bool, logged);
        // Deleting the log first means the line count covers only this load.
        QFile::remove(LogFileName());
        {
            TIniFile ini(Env::UserIniFileName);
            ini.WriteString("aWorkFrm", "TitleShadeED", value);
            // Flushed and closed at the end of the block, before the window reads the file.
            ini.UpdateFile();
        }
        TaWorkFrm f;
        f.LoadProfile();
        QCOMPARE(f.TitleShadeED->text(), QString::number(shade));
        QCOMPARE(f.TitleShade(), shade);
        QFile log(LogFileName());
        const QStringList lines = log.open(QIODevice::ReadOnly)
                                      ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                                      : QStringList();
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY2(lines[0].contains("Title Shade") && lines[0].contains(value), qPrintable(lines[0]));

        // A report prints with it.
        TStringGrid grid;
        grid.SetColCount(1);
        grid.SetRowCount(2);
        grid.SetCell(0, 0, "Name");
        grid.SetFixedRows(1);
        grid.SetCell(0, 1, "Ann");
        TStringGridReport r;
        r.SetGrid(&grid);
        r.SetReportTitle("Tie List");
        r.SetDefinition(&f);
        TRecordingSurface s;
        int page = 0;
        // PrintPage returns false when no further page is needed; one data row fits on the page.
        QVERIFY(!r.PrintPage(s, page));
        QCOMPARE(s.lines[2].cells[1].shade, quint8(shade));
    }

    // OK from the menu leaves the field without correcting it: values that
    // reports cannot use are refused with a message, and nothing is stored.
    void okRefusesValuesReportsCannotUse_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Refused rows expect exactly one message. Rows with an empty message must close the
        // window and store the typed text unchanged.
        QTest::newRow("shade too large") << "TitleShadeED" << "300"
                                         << "Title Shade must be a whole number from 0 to 255.";
        QTest::newRow("shade negative") << "TitleShadeED" << "-1"
                                        << "Title Shade must be a whole number from 0 to 255.";
        QTest::newRow("shade not a number") << "TitleShadeED" << "abc"
                                            << "Title Shade must be a whole number from 0 to 255.";
        QTest::newRow("margin not a number") << "LM" << "-" << "Left Margin must be a number of inches.";
        QTest::newRow("shade in range") << "TitleShadeED" << "255" << "";
        QTest::newRow("margin with unit") << "LM" << "1.5 in" << "";
    }
    void okRefusesValuesReportsCannotUse()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TaWorkFrm f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto *edit = f.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setFocus();
        // Selecting everything makes the key clicks replace the current value.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // OK is clicked at its place in the menu bar, as a user would, rather than triggered
        // directly.
        QTest::mouseClick(f.MainMenu, Qt::LeftButton, {}, f.MainMenu->actionGeometry(f.OK1).center());
        if (message.isEmpty()) {
            QVERIFY(m_prompter.messages.isEmpty());
            QVERIFY(!f.isVisible());
            QCOMPARE(stored("aWorkFrm", field), typed);
            return;
        }
        QCOMPARE(m_prompter.messages, QStringList{message});
        QVERIFY(f.isVisible());
        QCOMPARE(edit->text(), typed);
        // After a refusal, focus goes back to the refused field so it can be retyped.
        QCOMPARE(QApplication::focusWidget(), edit);
        // A refused OK writes nothing to the profile's section.
        QCOMPARE(stored("aWorkFrm", field), QString("<none>"));
        // Closing the window another way saves a corrected shade.
        f.close();
        // The shade row saves a corrected "0". Margin rows save the untouched shade, "5", which is
        // the fresh window's starting value.
        QCOMPARE(stored("aWorkFrm", "TitleShadeED"), QString(field == "TitleShadeED" ? "0" : "5"));
    }

    void datePicker()
    {
        TaWorkFrm f;
        // With no item chosen, OK only hides the panel and the default "mm/dd/yy" stays.
        f.SetDateBTN->click();
        QVERIFY(f.DatePNL->isVisibleTo(&f));
        // No item chosen: OK only hides.
        f.DateOkBTN->click();
        QVERIFY(!f.DatePNL->isVisibleTo(&f));
        QCOMPARE(f.DateFormatED->text(), QString("mm/dd/yy"));

        f.SetDateBTN->click();
        // Item 8 shows a sample date; choosing it and pressing OK writes the format pattern behind
        // it.
        QAbstractButton *item = f.DateFormatRG->buttons().at(8);
        QCOMPARE(item->text(), QString("01/01/2000 1:30 PM"));
        item->click();
        f.DateOkBTN->click();
        QCOMPARE(f.DateFormatED->text(), QString("mm/dd/yyyy hh:nn am/pm"));

        f.SetDateBTN->click();
        f.DateFormatRG->buttons().at(0)->click();
        // Cancel hides the panel and drops the choice just clicked.
        f.DateCancelBTN->click();
        QVERIFY(!f.DatePNL->isVisibleTo(&f));
        QCOMPARE(f.DateFormatED->text(), QString("mm/dd/yyyy hh:nn am/pm"));
    }

    void cancelReloadsTheProfileHeld()
    {
        TaWorkFrm f;
        f.TM->setText("2.0");
        // OK1 stores the whole profile, so the Cancel1 below reloads TM as "2.0" and LM as the
        // "1.0" stored with it.
        f.OK1->trigger();
        QCOMPARE(stored("aWorkFrm", "TM"), QString("2.0"));
        f.TM->setText("3.0");
        f.LM->setText("0.1");
        f.Cancel1->trigger();
        QCOMPARE(f.TM->text(), QString("2.0"));
        QCOMPARE(f.LM->text(), QString("1.0"));
        QCOMPARE(stored("aWorkFrm", "TM"), QString("2.0"));
    }

    void closingSavesUnderTheProfileHeld()
    {
        TaWorkFrm f;
        f.show();
        f.BM->setText("0.6");
        // Closing alone, without OK, saves every setting.
        f.close();
        QCOMPARE(stored("aWorkFrm", "BM"), QString("0.6"));
        // Every setting of the window is in its section.
        for (const char *key : {"TM", "LM", "RM", "TitleShadeED", "DateFormatED", "SpaceValueEd",
                                "OrientationRG", "FontDlgFontName", "TitleFontDLGBold"})
            QVERIFY2(stored("aWorkFrm", key) != "<none>", key);
    }

    void profilesKeepTheirOwnSettings()
    {
        TaWorkFrm f;
        f.LM->setText("1.5");
        // The second orientation button is stored as index 1.
        f.OrientationRG->buttons().at(1)->click();
        // Switching saves the current settings under the old section and loads the new one. The
        // window's objectName follows the profile, as the next checks show.
        f.SwitchProfile("TieList");
        QCOMPARE(f.Profile(), QString("TieList"));
        QCOMPARE(f.objectName(), QString("TieList"));
        f.LM->setText("2.5");
        f.SwitchProfile("aWorkFrm");
        QCOMPARE(f.LM->text(), QString("1.5"));
        f.SwitchProfile("TieList");
        QCOMPARE(f.LM->text(), QString("2.5"));
        QCOMPARE(stored("aWorkFrm", "LM"), QString("1.5"));
        QCOMPARE(stored("aWorkFrm", "OrientationRG"), QString("1"));
    }

    void spacingRowTravelsAsCommaText()
    {
        {
            TIniFile ini(Env::UserIniFileName);
            // Four entries, one of them empty, for a ten-column grid.
            ini.WriteString("aWorkFrm", "SpaceValueEd", "5,10,,7");
        }
        TaWorkFrm f;
        QVERIFY(!f.SpacePNL->isVisibleTo(&f));
        f.SpacingBTN->click();
        QVERIFY(f.SpacePNL->isVisibleTo(&f));
        // Loading fills ten columns: row 0 numbers them 1 to 10, and row 1 takes the stored
        // entries, with empty or missing ones shown as "0".
        f.LoadProfile();
        QCOMPARE(f.SpaceSG->ColCount(), 10);
        QCOMPARE(f.SpaceSG->Row(0), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        QCOMPARE(f.SpaceSG->Row(1), (QStringList{"5", "10", "0", "7", "0", "0", "0", "0", "0", "0"}));
        f.SpaceSG->SetCell(9, 1, "25");
        f.OK1->trigger();
        // OK writes all ten values back, joined by commas.
        QCOMPARE(stored("aWorkFrm", "SpaceValueEd"), QString("5,10,0,7,0,0,0,0,0,25"));
    }

    void fontsComeFromTheirDialogs()
    {
        TaWorkFrm f;
        QFont body("DejaVu Serif", 12);
        body.setItalic(true);
        body.setUnderline(true);
        body.setStrikeOut(true);
        // The scripted prompter hands this font back when FontBTN asks for one. The body font
        // takes its name, size, italic and underline, while the title font stays Arial bold.
        m_prompter.fonts << body;
        f.FontBTN->click();
        TRecordingSurface s;
        f.ApplyBodyFont(s);
        QCOMPARE(s.Font().name, QString("DejaVu Serif"));
        QCOMPARE(s.Font().size, 12.0);
        QVERIFY(s.Font().italic && s.Font().underline && !s.Font().bold);
        f.ApplyTitleFont(s);
        QCOMPARE(s.Font().name, QString("Arial"));
        QVERIFY(s.Font().bold);
    }

    // "Format" of the selection form edits the profile the window holds.
    void formatOpensTheWindowModally()
    {
        TaWorkFrm f;
        f.SwitchProfile("ReportForm");
        TReportForm form;
        QWidget *modal = nullptr;
        // This runs only once Format1's modal loop is running, so it can see the window as the
        // active modal widget and close it with OK; without it trigger would not return.
        QTimer::singleShot(0, &f, [&] {
            modal = QApplication::activeModalWidget();
            f.TM->setText("1.25");
            f.OK1->trigger();
        });
        form.Format1->trigger();
        QCOMPARE(modal, &f);
        QCOMPARE(stored("ReportForm", "TM"), QString("1.25"));
        // Only the ReportForm section changes. aWorkFrm, saved on the earlier switch, keeps 1.0.
        QCOMPARE(stored("aWorkFrm", "TM"), QString("1.0"));
    }

    // The tie list shades its headings with the window's Title Shade.
    void tieListUsesTheTitleShade()
    {
        TaWorkFrm f;
        f.TitleShadeED->setText("40");
        TStringGrid grid;
        grid.SetColCount(2);
        grid.SetRowCount(2);
        grid.SetCell(0, 0, "Car #");
        grid.SetCell(1, 0, "Name");
        grid.SetFixedRows(1);
        grid.SetCell(0, 1, "12");
        grid.SetCell(1, 1, "Ann");
        TStringGridReport r;
        r.SetGrid(&grid);
        r.SetReportTitle("Tie List");
        r.SetDefinition(&f);
        TRecordingSurface s;
        int page = 0;
        QVERIFY(!r.PrintPage(s, page));
        // Four lines: the title, a blank line, the headings and one data row.
        QCOMPARE(s.lines.size(), 4);
        QCOMPARE(s.lines[0].Texts(), QStringList{"Tie List"});
        QVERIFY(s.lines[0].font.bold);
        QCOMPARE(s.lines[2].Texts(), (QStringList{"Car #", "Name"}));
        // Heading cells take the shade typed into the window, here 40.
        QCOMPARE(s.lines[2].cells[1].shade, quint8(40));
        QCOMPARE(s.lines[2].cells[1].justify, quint8(jRight));
        QCOMPARE(s.lines[3].Texts(), (QStringList{"12", "Ann"}));
        QVERIFY(!s.lines[3].font.bold);
        QCOMPARE(f.Profile(), QString("aWorkFrm")); // the tie list does not switch
    }
};

QTEST_MAIN(TstReportDefinition)
#include "tst_reportdefinition.moc"
