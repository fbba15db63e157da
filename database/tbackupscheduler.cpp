/*
 * Runs race-database backups on a worker thread, one at a time, with starts spaced at least
 * IntervalMs apart. HeatAccepted marks the data as changed and then either starts a backup or arms
 * the single-shot delay for the rest of the interval. finished collects the worker's result on the
 * owning thread, logs any error, emits BackupDone and re-arms the delay when more changes are
 * pending. RaceBackups returns the one scheduler kept as a named child of DMO, creating it on
 * first use.
 */
#include "tbackupscheduler.h"

#include "applog.h"
#include "tdmo.h"

#include <QThread>
#include <QTimer>

TBackupScheduler::TBackupScheduler(TDMO &dmo, QObject *parent)
    : QObject(parent), Folder(RaceBackup::Folder()), m_dmo(dmo), m_delay(new QTimer(this))
{
    setObjectName("BackupScheduler");
    m_delay->setSingleShot(true);
    connect(m_delay, &QTimer::timeout, this, &TBackupScheduler::start);
}

TBackupScheduler::~TBackupScheduler()
{
    WaitForIdle();
}

void TBackupScheduler::HeatAccepted()
{
    m_changed = true;
    if (m_thread || m_delay->isActive())
        return;
    // Before the first backup m_sinceLast is invalid, so the interval counts as passed and the
    // first accepted heat starts one at once. Example: with IntervalMs 300000 and 120000 ms since
    // the last start, the delay is armed for 180000 ms.
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : IntervalMs;
    if (since >= IntervalMs)
        start();
    else
        m_delay->start(int(IntervalMs - since));
}

void TBackupScheduler::start()
{
    // A skipped start leaves m_changed as it was, so a pending change is not lost.
    if (m_thread || !m_dmo.MainDB.isOpen())
        return;
    m_changed = false;
    m_sinceLast.start();
    const TBackupTarget target = TBackupTarget::Of(m_dmo.MainDB);
    const QString folder = Folder;
    m_result.clear();
    m_error.clear();
    // The worker touches no connection of the data module: the backup opens
    // its own attachment to the database.
    m_thread = QThread::create([this, target, folder] {
        try {
            m_result = RaceBackup::BackupRotating(target, folder);
        } catch (const std::exception &e) {
            m_error = QString::fromUtf8(e.what());
        }
    });
    // Queued: finished is emitted on the worker thread.
    connect(m_thread, &QThread::finished, this, &TBackupScheduler::finished, Qt::QueuedConnection);
    m_thread->start(QThread::LowPriority);
}

void TBackupScheduler::finished()
{
    if (!m_thread)
        return;
    // wait() makes sure the worker has returned before it is deleted. The null check turns a later
    // call into a no-op, such as the queued signal arriving after WaitForIdle has already run
    // finished.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_lastFile = m_result;
    m_lastError = m_error;
    if (!m_error.isEmpty()) {
        // Tried again with the next heat; the meet goes on.
        m_changed = true;
        AddLogLine(m_error, 512000);
    }
    emit BackupDone(m_result, m_error);
    // Heats accepted during the backup, or a failed backup, schedule another run one full interval
    // later.
    if (m_changed && !m_delay->isActive())
        m_delay->start(IntervalMs);
}

void TBackupScheduler::WaitForIdle()
{
    if (m_thread) {
        m_thread->wait();
        finished();
    }
}

QString TBackupScheduler::BackupOnClose()
{
    // Runs one last backup synchronously, whatever the interval and whether or not anything
    // changed. Returns its error text, or an empty string when the database is closed.
    WaitForIdle();
    m_delay->stop();
    if (!m_dmo.MainDB.isOpen())
        return QString();
    start();
    WaitForIdle();
    return m_lastError;
}

TBackupScheduler &RaceBackups()
{
    auto *s = DMO->findChild<TBackupScheduler *>("BackupScheduler", Qt::FindDirectChildrenOnly);
    if (!s)
        s = new TBackupScheduler(*DMO, DMO);
    return *s;
}
