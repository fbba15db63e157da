// Kiosk mode of a display station, on a real window offscreen.
#include "tkioskmode.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

namespace {
// Like the station window, it restores a saved size when first shown.
class TRestoringWindow : public QMainWindow
{
protected:
    void showEvent(QShowEvent *event) override
    {
        QMainWindow::showEvent(event);
        setGeometry(40, 30, 320, 200);
    }
};

Qt::CursorShape cursorShape()
{
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
}
} // namespace

class TstKiosk : public QObject
{
    Q_OBJECT
private slots:
    void fillsTheScreenAndHidesAnIdlePointer()
    {
        TRestoringWindow window;
        auto *kiosk = new TKioskMode(&window, 100);
        kiosk->Start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.isFullScreen());
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QTRY_COMPARE(window.geometry(), window.screen()->geometry());
        QCOMPARE(cursorShape(), Qt::ArrowCursor);
        QTRY_COMPARE(cursorShape(), Qt::BlankCursor);
        // Moving the mouse brings it back, until it rests again.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QCOMPARE(cursorShape(), Qt::ArrowCursor);
        QTRY_COMPARE(cursorShape(), Qt::BlankCursor);
        delete kiosk;
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void escapeLeavesFullScreen()
    {
        TRestoringWindow window;
        TKioskMode kiosk(&window, 50);
        kiosk.Start();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(kiosk.CursorHidden());
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!kiosk.Active());
        QVERIFY(!window.isFullScreen());
        QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QTest::qWait(150);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Without a desktop session there is no screen saver to ask: the
    // station still runs full screen and can say why the screen may blank.
    void noSessionBusIsReported()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QWidget window;
        TKioskMode kiosk(&window);
        kiosk.Start();
        QVERIFY(window.isFullScreen());
        QVERIFY(!kiosk.ScreenKeptAwake());
        QVERIFY(!kiosk.InhibitError().isEmpty());
    }
};

QTEST_MAIN(TstKiosk)
#include "tst_kiosk.moc"
