#pragma once
#include "tlinesplitter.h"
#include "ttimerprotocol.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QTimer>

class TTimerSimulator;

// The line to a timer: a serial device (a USB adapter, a port, a
// pseudo-terminal) opened by path, or a simulator inside the program. A
// device that fails or disappears is reported at once and reopened every
// RetryMs until it is back.
class TTimerLink : public QObject
{
    Q_OBJECT
public:
    explicit TTimerLink(QObject *parent = nullptr);
    ~TTimerLink() override;

    void OpenDevice(const QString &path, const TSerialSettings &settings);
    void OpenSimulator(TTimerSimulator *simulator);
    void Close();
    bool IsOpen() const { return m_open; }
    QString Device() const { return m_path; }
    bool Write(const QByteArray &bytes);
    void SetRetryMs(int ms) { m_retry.setInterval(ms); }
    int Overflows() const { return m_splitter.Overflows(); }

signals:
    void Connected();
    void Disconnected(const QString &why);
    void LineReceived(const QByteArray &line);
    void LineTooLong();

private:
    void tryOpen();
    void received(const QByteArray &bytes);
    void lost(const QString &why);

    QSerialPort *m_port = nullptr;
    QPointer<TTimerSimulator> m_simulator;
    QTimer m_retry;
    QTimer m_watch;
    TLineSplitter m_splitter;
    TSerialSettings m_settings;
    QString m_path;
    QString m_lastError;
    bool m_open = false;
};
