#pragma once
#include "ttimersimulator.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

// A simulated timer on a pseudo-terminal: the simulator holds the master
// side, the program under test opens the slave through LinkPath, a symbolic
// link that stays the same when the cable is "unplugged" and plugged back in
// (a new pseudo-terminal each time, as a USB adapter gets a new device).
class TPtyTimer : public QObject
{
    Q_OBJECT
public:
    TPtyTimer(const QString &profile, const QString &linkPath, QObject *parent = nullptr);
    ~TPtyTimer() override;

    bool Plug(QString *error = nullptr);
    void Unplug();
    bool IsPlugged() const { return m_master >= 0; }
    QString LinkPath() const { return m_link; }
    QString SlavePath() const { return m_slavePath; }
    TTimerSimulator *Simulator() { return &m_sim; }

    // Plays a script (see ParseTimerScript); Finished when done or failed.
    bool RunScript(const QString &text, QString *error);

signals:
    void ScriptFinished(bool ok, const QString &message);

private:
    void readable();
    void write(const QByteArray &bytes);
    void step();

    TTimerSimulator m_sim;
    QString m_link;
    QString m_slavePath;
    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<TScriptStep> m_script;
    int m_next = 0;
};
