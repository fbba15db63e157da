// The kiosk's screen-saver inhibition over a real D-Bus session bus (a
// dbus-daemon of the test's own), answered by a screen saver that records
// the calls, as a desktop's would receive them.
#include "tkioskmode.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWidget>

class TRecordingScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QAtomicInt Inhibits;
    QAtomicInt UnInhibits;
    QString Application;

public slots:
    uint Inhibit(const QString &application, const QString &)
    {
        Application = application;
        ++Inhibits;
        return 7;
    }
    void UnInhibit(uint cookie)
    {
        if (cookie == 7)
            ++UnInhibits;
    }
};

class TstKioskScreenSaver : public QObject
{
    Q_OBJECT
private slots:
    void inhibitedWhileFullScreen()
    {
        QProcess daemon;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon.waitForStarted(5000))
            QSKIP("dbus-daemon is not available");
        QVERIFY(daemon.waitForReadyRead(5000));
        const QByteArray address = daemon.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        // Served on a thread of its own: the kiosk's calls block this one.
        QThread serviceThread;
        auto *saver = new TRecordingScreenSaver;
        saver->moveToThread(&serviceThread);
        serviceThread.start();
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), "saver");
        QVERIFY(service.isConnected());
        QVERIFY(service.registerService("org.freedesktop.ScreenSaver"));
        QVERIFY(
            service.registerObject("/org/freedesktop/ScreenSaver", saver, QDBusConnection::ExportAllSlots));

        {
            QWidget window;
            TKioskMode kiosk(&window);
            kiosk.Start();
            QVERIFY2(kiosk.ScreenKeptAwake(), qPrintable(kiosk.InhibitError()));
            QCOMPARE(saver->Inhibits.loadRelaxed(), 1);
            QCOMPARE(saver->Application, QString("VelloranDisplay"));
            kiosk.Leave();
            QVERIFY(!kiosk.ScreenKeptAwake());
            QCOMPARE(saver->UnInhibits.loadRelaxed(), 1);
            // Back to full screen, and the station ending, release it too.
            kiosk.Start();
            QCOMPARE(saver->Inhibits.loadRelaxed(), 2);
        }
        QCOMPARE(saver->UnInhibits.loadRelaxed(), 2);

        QDBusConnection::disconnectFromBus("saver");
        serviceThread.quit();
        serviceThread.wait();
        delete saver;
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

QTEST_MAIN(TstKioskScreenSaver)
#include "tst_kiosk_screensaver.moc"
