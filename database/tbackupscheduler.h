#pragma once
#include "tracebackup.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QThread;
class QTimer;
class TDMO;

// The automatic backups of the race database into the rotating folder: one
// after an accepted heat (at most one a minute: a heat accepted sooner is
// covered by a backup taken when the minute is up) and one on closing. A
// backup runs on a thread of its own, so an Accept does not wait for it.
class TBackupScheduler : public QObject
{
    Q_OBJECT
public:
    explicit TBackupScheduler(TDMO &dmo, QObject *parent = nullptr);
    ~TBackupScheduler() override;

    // The folder backups go into (RaceBackup::Folder() unless changed).
    QString Folder;
    // The shortest time between two automatic backups.
    int IntervalMs = 60000;

    // A heat's result was stored.
    void HeatAccepted();
    // Waits for a running backup, then writes one more; returns the error text, empty when all went well.
    QString BackupOnClose();
    bool Running() const { return m_thread != nullptr; }
    // Waits until no backup is running (tests, closing).
    void WaitForIdle();
    QString LastFile() const { return m_lastFile; }
    QString LastError() const { return m_lastError; }

signals:
    // A backup has ended: the file written, or empty and the error's text.
    void BackupDone(const QString &fileName, const QString &error);

private:
    void start();
    void finished();

    TDMO &m_dmo;
    QTimer *m_delay;
    QThread *m_thread = nullptr;
    QElapsedTimer m_sinceLast;
    bool m_changed = false;
    QString m_result;
    QString m_error;
    QString m_lastFile;
    QString m_lastError;
};

// The data module's backup scheduler, made on first use (a child of DMO).
TBackupScheduler &RaceBackups();
