/*
 * Drives the first-run setup window with clicks and typed text, inside a temporary home folder
 * that is made anew for each test. Each init points the XDG config and data variables into that
 * folder before initialising the environment for user folders, so the ini file and the database
 * are created there and removed with it. A scripted prompter is installed through a scope for each
 * test: browse dialogs take queued file names, and shown errors are recorded. One test accepts the
 * default new database, and the other enters a missing file, checks the refusal, then browses to a
 * database it makes itself.
 */
#include "environment.h"
#include "inifile.h"
#include "messages.h"
#include "tcsencrypt.h"
#include "tdmo.h"
#include "tfirstrunform.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The first-run window of an installed Velloran, clicked as a user would.
class TstFirstRunForm : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void okMakesTheDatabase();
    void aRefusalKeepsTheWindowOpen();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    TScriptedPrompter m_prompter;
    std::unique_ptr<TPrompterScope> m_scope;
};

// The variables must be set before InitEnvironmentFor, so every path it derives, such as
// Env::DataDir and Env::DBIniFileName, lies inside this test's temporary folder.
void TstFirstRunForm::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath("data")));
    InitEnvironmentFor("/usr/bin/Velloran", TFilePlacement::UserFolders);
    Env::CredentialPassphrase = CredentialPassphraseSetting();
    // Replaced rather than reused, so queued answers and recorded errors from the previous test do
    // not carry over into this one.
    m_prompter = TScriptedPrompter();
    m_scope = std::make_unique<TPrompterScope>(&m_prompter);
}

void TstFirstRunForm::cleanup()
{
    // The prompter scope is ended before the temporary folder is deleted.
    m_scope.reset();
    m_home.reset();
}

void TstFirstRunForm::okMakesTheDatabase()
{
    TFirstRunForm form(Env::DBIniFileName, Env::DataDir, VELLORAN_SCHEMA);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.NewRB->isChecked());
    QCOMPARE(form.NewFileLBL->text(), Env::DataDir + "Velloran.fdb");
    QVERIFY(!form.UserED->isEnabled());
    const QString shots = qEnvironmentVariable("VELLORAN_SCREENSHOTS");
    if (!shots.isEmpty())
        QVERIFY(form.grab().save(QDir(shots).filePath("first-run.png")));

    QTest::mouseClick(form.OkBTN, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(Env::DataDir + "Velloran.fdb").isFile());
    QCOMPARE(TIniFile(Env::DBIniFileName).ReadString("Database", "Name", ""), QString("Velloran.fdb"));
    TDMO dmo;
    QVERIFY(dmo.Connected());
}

void TstFirstRunForm::aRefusalKeepsTheWindowOpen()
{
    TFirstRunForm form(Env::DBIniFileName, Env::DataDir, VELLORAN_SCHEMA);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Clicked 8 pixels from the left at half height, where the radio indicator sits, rather than
    // at the widget's centre.
    QTest::mouseClick(form.FileRB, Qt::LeftButton, {}, QPoint(8, form.FileRB->height() / 2));
    QVERIFY(form.FileED->isEnabled() && form.UserED->isEnabled());
    QTest::keyClicks(form.FileED, "/nonexistent/race.fdb");
    QTest::mouseClick(form.OkBTN, Qt::LeftButton);
    QVERIFY(form.isVisible());
    QVERIFY(form.ErrorLBL->isVisible());
    QVERIFY2(form.ErrorLBL->text().contains("There is no database file"), qPrintable(form.ErrorLBL->text()));
    // A refused choice writes no ini file.
    QVERIFY(!QFileInfo::exists(Env::DBIniFileName));

    // Browse goes through the prompter; a real file then opens.
    QTemporaryDir elsewhere;
    QFile made(elsewhere.filePath("race.fdb"));
    QString error;
    QVERIFY2(TFirstRunSetup::CreateDatabase(made.fileName(), VELLORAN_SCHEMA, &error), qPrintable(error));
    // The file name is queued on the prompter before the click, because Browse asks the prompter
    // for the file name instead of opening a real dialog.
    m_prompter.fileNames << made.fileName();
    QTest::mouseClick(form.BrowseBTN, Qt::LeftButton);
    QCOMPARE(form.FileED->text(), made.fileName());
    QTest::mouseClick(form.OkBTN, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.Choice().File, made.fileName());
    TDMO dmo;
    QVERIFY(dmo.Connected());
    QVERIFY(m_prompter.errors.isEmpty());
}

QTEST_MAIN(TstFirstRunForm)
#include "tst_firstrunform.moc"
