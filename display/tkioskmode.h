#pragma once
#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

// Kiosk mode of a display station at a TV (VelloranDisplay --fullscreen):
// the window fills its screen without a frame, the mouse pointer disappears
// after HideCursorMs without movement and comes back when moved, and the
// desktop is asked not to blank the screen or start its screen saver for
// as long as the station runs. Escape leaves full screen (the pointer stays
// visible then); the window's own shortcuts work as before.
class TKioskMode : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultHideCursorMs = 3000;

    explicit TKioskMode(QWidget *window, int hideCursorMs = DefaultHideCursorMs);
    ~TKioskMode() override;

    // Shows the window full screen and starts the pointer timer and the
    // screen-saver inhibition.
    void Start();
    void Leave();

    bool Active() const { return m_active; }
    bool CursorHidden() const { return m_cursorHidden; }
    // True while the desktop's screen saver (org.freedesktop.ScreenSaver on
    // the session bus) holds our inhibition; InhibitError() says why not.
    bool ScreenKeptAwake() const { return m_inhibitCookie != 0; }
    QString InhibitError() const { return m_inhibitError; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void coverScreen();
    void hideCursor();
    void showCursor();
    void inhibit();
    void uninhibit();

    QPointer<QWidget> m_window;
    QTimer *m_idle;
    bool m_active = false;
    bool m_cursorHidden = false;
    uint m_inhibitCookie = 0;
    QString m_inhibitError;
};
