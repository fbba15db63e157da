/*
 * Builds the first-run dialog, in which the user picks one of three radio choices: a new embedded
 * database, an existing file, or a server database with a login. A button group keeps the choices
 * exclusive, and updateEnabled enables only the fields that belong to the checked choice. OK
 * gathers every field into a TDatabaseChoice and passes it to TFirstRunSetup::Apply; the dialog
 * closes only if Apply reports success, and otherwise the error text appears in the dialog.
 * Choice() returns what was applied once OK has succeeded.
 */
#include "tfirstrunform.h"

#include "messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Sets the object name and returns the same pointer, so a widget can be created and named in one
// expression.
template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The 24-pixel left margin places a choice's fields under its radio button; the box takes over the
// layout and is parented when it is added to the dialog.
QWidget *indented(QLayout *inner)
{
    auto *box = new QWidget;
    inner->setContentsMargins(24, 0, 0, 6);
    box->setLayout(inner);
    return box;
}
} // namespace

TFirstRunForm::TFirstRunForm(const QString &iniFile, const QString &dataDir, const QString &schemaFile,
                             QWidget *parent)
    : QDialog(parent), m_iniFile(iniFile), m_dataDir(dataDir), m_schemaFile(schemaFile)
{
    setObjectName("FirstRunForm");
    setWindowTitle("Velloran: the race database");
    auto *lay = new QVBoxLayout(this);
    auto *intro = new QLabel("<b>Welcome to Velloran.</b><br>Velloran keeps the roster, the heats and the "
                             "results in a race database. Choose the one this computer works with; the "
                             "choice is kept in " +
                             iniFile.toHtmlEscaped() + ".");
    intro->setWordWrap(true);
    lay->addWidget(intro);

    NewRB = named(new QRadioButton("Create a new race database on this computer"), "NewRB");
    lay->addWidget(NewRB);
    NewFileLBL =
        named(new QLabel(QDir::toNativeSeparators(TFirstRunSetup::NewDatabaseFile(dataDir))), "NewFileLBL");
    NewFileLBL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *newLay = new QVBoxLayout;
    newLay->addWidget(NewFileLBL);
    lay->addWidget(indented(newLay));

    FileRB = named(new QRadioButton("Open an existing database file"), "FileRB");
    lay->addWidget(FileRB);
    FileED = named(new QLineEdit, "FileED");
    FileED->setPlaceholderText("/path/to/race.fdb");
    BrowseBTN = named(new QPushButton("Browse..."), "BrowseBTN");
    auto *fileLay = new QHBoxLayout;
    fileLay->addWidget(FileED, 1);
    fileLay->addWidget(BrowseBTN);
    lay->addWidget(indented(fileLay));

    ServerRB = named(new QRadioButton("Use a database on a Firebird server"), "ServerRB");
    lay->addWidget(ServerRB);
    ServerED = named(new QLineEdit, "ServerED");
    ServerED->setPlaceholderText("racepc.local or 192.168.1.10");
    DatabaseED = named(new QLineEdit, "DatabaseED");
    DatabaseED->setPlaceholderText("/var/lib/firebird/3.0/data/race.fdb, or an alias");
    auto *serverLay = new QFormLayout;
    serverLay->addRow("Server:", ServerED);
    serverLay->addRow("Database:", DatabaseED);
    lay->addWidget(indented(serverLay));

    UserED = named(new QLineEdit, "UserED");
    PasswordED = named(new QLineEdit, "PasswordED");
    PasswordED->setEchoMode(QLineEdit::Password);
    auto *loginLay = new QFormLayout;
    loginLay->addRow("Database user:", UserED);
    loginLay->addRow("Password:", PasswordED);
    lay->addWidget(indented(loginLay));

    ErrorLBL = named(new QLabel, "ErrorLBL");
    ErrorLBL->setWordWrap(true);
    ErrorLBL->setStyleSheet("color: #b00020;");
    ErrorLBL->hide();
    lay->addWidget(ErrorLBL);
    lay->addStretch(1);

    auto *buttons = new QDialogButtonBox;
    OkBTN = named(buttons->addButton("OK", QDialogButtonBox::AcceptRole), "OkBTN");
    QuitBTN = named(buttons->addButton("Quit", QDialogButtonBox::RejectRole), "QuitBTN");
    OkBTN->setDefault(true);
    lay->addWidget(buttons);

    // A QButtonGroup is exclusive by default, so exactly one of the three choices is ever checked.
    auto *group = new QButtonGroup(this);
    for (QRadioButton *rb : {NewRB, FileRB, ServerRB})
        group->addButton(rb);
    // NewRB is checked before the toggle signal is connected, so updateEnabled is called once by
    // hand at the end of the constructor.
    NewRB->setChecked(true);
    connect(group, &QButtonGroup::buttonToggled, this, [this] { updateEnabled(); });
    connect(BrowseBTN, &QPushButton::clicked, this, &TFirstRunForm::BrowseBTNClick);
    connect(OkBTN, &QPushButton::clicked, this, &TFirstRunForm::OkBTNClick);
    connect(QuitBTN, &QPushButton::clicked, this, &QDialog::reject);
    updateEnabled();
    // The width is fixed at 560 pixels while the height follows what the layout asks for.
    resize(560, sizeHint().height());
}

void TFirstRunForm::updateEnabled()
{
    NewFileLBL->setEnabled(NewRB->isChecked());
    FileED->setEnabled(FileRB->isChecked());
    BrowseBTN->setEnabled(FileRB->isChecked());
    ServerED->setEnabled(ServerRB->isChecked());
    DatabaseED->setEnabled(ServerRB->isChecked());
    // A new database needs no login: the embedded engine does not check one.
    UserED->setEnabled(!NewRB->isChecked());
    PasswordED->setEnabled(!NewRB->isChecked());
}

void TFirstRunForm::BrowseBTNClick()
{
    const QString file =
        Prompter().OpenFileName(this, "Race database", QDir::homePath(),
                                "Firebird databases (*.fdb *.gdb *.FDB *.GDB);;All files (*)");
    // A cancelled file dialog changes nothing; a picked file also checks FileRB, whose toggle then
    // enables the file field.
    if (!file.isEmpty()) {
        FileED->setText(file);
        FileRB->setChecked(true);
    }
}

void TFirstRunForm::OkBTNClick()
{
    TDatabaseChoice choice;
    // The kind comes from whichever radio button is checked, with OnServer as the remaining case.
    choice.kind = NewRB->isChecked()    ? TDatabaseChoice::NewEmbedded
                  : FileRB->isChecked() ? TDatabaseChoice::ExistingFile
                                        : TDatabaseChoice::OnServer;
    // Every field is read whatever the kind; all of them except the password are trimmed, so
    // spaces at either end of the password are kept.
    choice.File = FileED->text().trimmed();
    choice.Server = ServerED->text().trimmed();
    choice.Database = DatabaseED->text().trimmed();
    choice.UserName = UserED->text().trimmed();
    choice.Password = PasswordED->text();
    // Any error from an earlier attempt is hidden before the new one.
    ErrorLBL->hide();
    QString error;
    // Making a database takes a moment: isql-fb runs the whole schema.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool done = TFirstRunSetup::Apply(m_iniFile, m_dataDir, m_schemaFile, choice, &error);
    // The cursor is restored before the result is checked, so an error is never shown under the
    // busy cursor.
    QApplication::restoreOverrideCursor();
    if (!done) {
        ErrorLBL->setText(error);
        ErrorLBL->show();
        return;
    }
    // Stored only on success, so Choice() keeps its default value until an OK has worked.
    m_choice = choice;
    accept();
}
