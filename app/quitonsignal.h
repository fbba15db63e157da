#pragma once
#include <QObject>

class QSocketNotifier;
class QTimer;

// Ends the event loop on SIGTERM or SIGINT, so the program shuts down as if
// its window had been closed (settings saved, transactions ended). Install it
// after the database is open: the embedded database engine installs handlers
// of its own for these signals when it starts, and they do not end the program.
class TQuitOnSignal : public QObject
{
    Q_OBJECT
public:
    explicit TQuitOnSignal(QObject *parent = nullptr);
    ~TQuitOnSignal() override;

private:
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_retry = nullptr;
};
