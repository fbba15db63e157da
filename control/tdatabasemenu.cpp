/*
 * Builds the main window's Database menu and a small band holding a button for it, then runs its
 * three commands: reconnecting, backing up to a file the operator picks, and restoring from one.
 * Each command runs inside Guard, so a thrown std::exception becomes an error message rather than
 * escaping the slot. Backup and restore show the busy cursor for as long as the work runs. A
 * restore waits for the backup scheduler, keeps the current database, closes both connections,
 * restores, reopens, prepares the tables and emits DatabaseRestored before it reports any failure.
 */
#include "tdatabasemenu.h"

#include "applog.h"
#include "messages.h"
#include "raceconnection.h"
#include "tbackupscheduler.h"
#include "tdmo.h"
#include "tracebackup.h"
#include "treconnector.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

namespace {
// Shows the busy cursor while a backup or restore runs on this thread.
class TBusy
{
public:
    // Each override is paired with exactly one restore in the destructor, so the cursor comes back
    // even when the work throws.
    TBusy() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusy() { QGuiApplication::restoreOverrideCursor(); }
};

void Guard(const std::function<void()> &action)
{
    // Only std::exception is caught here; the handlers signal their failures by throwing
    // TDatabaseError.
    try {
        action();
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}
}

TDatabaseMenu::TDatabaseMenu(QWidget *parent) : QMenu("Database", parent)
{
    setObjectName("Database1");
    ReconnectNow1 = addAction("Reconnect now");
    ReconnectNow1->setObjectName("ReconnectNow1");
    BackupNow1 = addAction("Backup now...");
    BackupNow1->setObjectName("BackupNow1");
    RestoreFromBackup1 = addAction("Restore from backup...");
    RestoreFromBackup1->setObjectName("RestoreFromBackup1");
    connect(ReconnectNow1, &QAction::triggered, this, [this] { Guard([this] { ReconnectNow1Click(); }); });
    connect(BackupNow1, &QAction::triggered, this, [this] { Guard([this] { BackupNow1Click(); }); });
    connect(RestoreFromBackup1, &QAction::triggered, this,
            [this] { Guard([this] { RestoreFromBackup1Click(); }); });
}

QWidget *TDatabaseMenu::BandWidget(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *note = new QLabel("The race database cannot be reached. Retrying...", box);
    note->setObjectName("DatabaseLostLBL");
    note->setStyleSheet("color: #A00000; font-weight: bold;");
    note->hide();
    auto *button = new QToolButton(box);
    button->setObjectName("DatabaseBTN");
    button->setText("Database");
    button->setMenu(this);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    lay->addWidget(note);
    lay->addWidget(button);
    // The data module is made after the main window: linked once it exists.
    QTimer::singleShot(0, note, [note] {
        if (DMO)
            connect(&RaceReconnector(), &TReconnector::RetryingChanged, note, &QWidget::setVisible);
    });
    return box;
}

void TDatabaseMenu::ReconnectNow1Click()
{
    if (RaceReconnector().ReconnectNow()) {
        ShowMsg("The race database is connected.");
        return;
    }
    // Still the start-up problem: its own message says what to do.
    if (RaceReconnector().NeverConnected()) {
        const QString why = RaceConnection::LastFailure();
        ShowError(why.isEmpty() ? QStringLiteral("The race database is not connected.") : why);
        return;
    }
    const QString reason = RaceReconnector().LastReason();
    // An empty reason becomes "no answer" in both the lost-connection notice and the error shown.
    RaceReconnector().ConnectionLost(reason.isEmpty() ? QStringLiteral("no answer") : reason);
    ShowError(TReconnector::UnreachableMessage(reason.isEmpty() ? QStringLiteral("no answer") : reason));
}

void TDatabaseMenu::BackupNow1Click()
{
    if (!DMO->Connected())
        throw TDatabaseError(QStringLiteral("The race database is not connected: there is nothing to back up."));
    // The date and time, in yyyyMMdd-HHmmss form, keep the names of successive backups apart.
    const QString suggested =
        QDir::homePath() + "/Velloran-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + ".fbk";
    QString file = Prompter().SaveFileName(parentWidget(), "Backup now", suggested, "Race database backups (*.fbk)");
    if (file.isEmpty())
        return;
    // A name typed without an extension gets .fbk; a name with any other extension is kept as
    // typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += ".fbk";
    {
        // The busy cursor covers only the backup itself, so it is gone before the message box
        // appears.
        TBusy busy;
        RaceBackup::Backup(TBackupTarget::Of(DMO->MainDB), file);
    }
    ShowMsg(QString("The race database was backed up to %1.").arg(QDir::toNativeSeparators(file)));
}

void TDatabaseMenu::RestoreFromBackup1Click()
{
    const QString file = Prompter().OpenFileName(parentWidget(), "Restore from backup", RaceBackups().Folder,
                                                 "Race database backups (*.fbk);;All files (*)");
    if (file.isEmpty())
        return;
    const TBackupTarget target = TBackupTarget::Of(DMO->MainDB);
    if (target.DatabaseName.isEmpty())
        throw TDatabaseError(QStringLiteral("No race database is set up in DBName.ini to restore into."));
    if (ConfirmYesNo(QString("Replace the race database %1 with the backup %2?\n\nEverything stored since that "
                             "backup was made is replaced. The database as it is now is first kept as a backup "
                             "in %3.")
                         .arg(target.DatabaseName, QDir::toNativeSeparators(file),
                              QDir::toNativeSeparators(RaceBackups().Folder))) != QMessageBox::Yes)
        return;
    TBusy busy;
    TBackupScheduler &backups = RaceBackups();
    // Waits until the scheduler is idle before anything here closes the database.
    backups.WaitForIdle();
    // The replaced database is kept: without a backup of it nothing is replaced.
    const bool wasConnected = DMO->Connected();
    QString kept;
    if (wasConnected) {
        // When connected, the current database is first written as a rotating backup; if that
        // throws, the restore stops before anything is closed.
        kept = RaceBackup::BackupRotating(target, backups.Folder);
    } else if (target.Embedded() && QFileInfo(target.DatabaseName).isFile()) {
        // It did not open (a damaged file, say): no backup can be read from
        // it, so the file itself is kept as it is.
        kept = RaceBackup::RotatingName(backups.Folder, QDateTime::currentDateTime());
        // The .fbk ending of the rotating name becomes -replaced.fdb, because a raw database file
        // is copied, not a backup.
        kept.replace(QRegularExpression("\\.fbk$"), "-replaced.fdb");
        // QFile::copy does not overwrite an existing file; either failure stops the restore before
        // anything is closed.
        if (!QDir().mkpath(backups.Folder) || !QFile::copy(target.DatabaseName, kept))
            throw TDatabaseError(
                QString("The race database %1 could not be kept in %2, so it was not replaced.")
                    .arg(target.DatabaseName, QDir::toNativeSeparators(backups.Folder)));
    } else if (!target.Embedded()) {
        // On a server the file cannot be copied from here; the server may
        // still read it into a backup. If not, the operator decides.
        try {
            kept = RaceBackup::BackupRotating(target, backups.Folder);
        } catch (const std::exception &e) {
            // On No the restore ends with the database untouched; on Yes, kept stays empty and the
            // final message names no kept copy.
            if (ConfirmYesNo(QString("The race database %1 could not be kept as a backup:\n%2\n\nReplace it with "
                                     "the backup anyway? Nothing of the database as it is now is kept.")
                                 .arg(target.DatabaseName, QString::fromUtf8(e.what()))) != QMessageBox::Yes)
                return;
        }
    }
    for (TcsTable *t : {DMO->DriverTBL, DMO->DummyCarsTBL})
        t->Close();
    for (TcsTransaction *tr : {&DMO->ImmediateTR, &DMO->SystemTR}) {
        try {
            // A rollback that throws is ignored, so the connections below are closed in every
            // case.
            tr->Rollback();
        } catch (const std::exception &) {
        }
    }
    DMO->SystemDB.close();
    DMO->MainDB.close();
    QString failure;
    // A failure is held rather than thrown, so the database is still reopened below.
    try {
        RaceBackup::RestoreOver(file, target);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Opened again whether or not the restore went through: a failed one
    // leaves the database as it was.
    if (wasConnected) {
        DMO->MainDB.open();
        RaceReconnector().ReconnectNow();
    } else {
        // Never opened: both connections are set up from DBName.ini now.
        try {
            DMO->OpenDatabase();
        } catch (const std::exception &e) {
            // An open failure is reported only when the restore itself succeeded, so the first
            // error is the one shown.
            if (failure.isEmpty())
                failure = QString::fromUtf8(e.what());
        }
    }
    if (DMO->Connected())
        DMO->PrepareTables();
    // Emitted before any failure is thrown, so listeners reload after a failed restore as well.
    emit DatabaseRestored();
    if (!failure.isEmpty())
        throw TDatabaseError(failure + "\n\nThe race database is as it was.");
    // Logged only after a restore that succeeded.
    AddLogLine(QString("The race database was restored from %1").arg(file), 512000);
    ShowMsg(QString("The race database was restored from %1.%2")
                .arg(QDir::toNativeSeparators(file),
                     kept.isEmpty() ? QString()
                                    : QString(" The replaced one is kept as %1.").arg(QDir::toNativeSeparators(kept))));
}
