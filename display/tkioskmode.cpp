/*
 * Puts a window into a frameless full-screen kiosk state and takes it back out. Start installs an
 * application-wide event filter, starts the single-shot idle timer whose timeout blanks the
 * pointer, and asks the session bus screen-saver service for an inhibition cookie. The filter
 * restarts that timer on mouse activity, re-covers the screen after the window moves or resizes,
 * and turns Escape inside the window into Leave. Leave and the destructor restore the pointer and
 * release the cookie; m_cursorHidden and m_inhibitCookie keep each of these from being done twice.
 */
#include "tkioskmode.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
const char *const ScreenSaverService = "org.freedesktop.ScreenSaver";
}

TKioskMode::TKioskMode(QWidget *window, int hideCursorMs)
    : QObject(window), m_window(window), m_idle(new QTimer(this))
{
    // Single-shot, and every mouse event restarts it, so the pointer disappears only after
    // hideCursorMs of stillness (3000 ms by default).
    m_idle->setSingleShot(true);
    m_idle->setInterval(hideCursorMs);
    connect(m_idle, &QTimer::timeout, this, &TKioskMode::hideCursor);
}

TKioskMode::~TKioskMode()
{
    // Runs whether or not Leave was called; both calls do nothing when no hidden pointer or cookie
    // is held.
    showCursor();
    uninhibit();
}

void TKioskMode::Start()
{
    // A second Start would ask for another inhibition and overwrite the first cookie; the QPointer
    // also turns null once the window is destroyed.
    if (!m_window || m_active)
        return;
    m_active = true;
    m_window->setWindowFlag(Qt::FramelessWindowHint, true);
    m_window->showFullScreen();
    // Application-wide: the pointer may rest over any child widget.
    qApp->installEventFilter(this);
    m_idle->start();
    inhibit();
}

void TKioskMode::Leave()
{
    if (!m_active)
        return;
    m_active = false;
    qApp->removeEventFilter(this);
    m_idle->stop();
    showCursor();
    uninhibit();
    if (m_window) {
        m_window->setWindowFlag(Qt::FramelessWindowHint, false);
        m_window->showNormal();
    }
}

bool TKioskMode::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // A window that restores its saved size when shown (the station
        // does) would otherwise leave part of the screen uncovered.
        if (watched == m_window)
            QTimer::singleShot(0, this, &TKioskMode::coverScreen);
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        showCursor();
        m_idle->start();
        break;
    case QEvent::KeyPress:
        // Only an Escape aimed at a widget of this window leaves kiosk mode; returning true
        // consumes the key so the window never sees it.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window) {
            Leave();
            return true;
        }
        break;
    default:
        break;
    }
    // Mouse events are never swallowed here; they still reach their widgets.
    return QObject::eventFilter(watched, event);
}

void TKioskMode::coverScreen()
{
    if (!m_active || !m_window || !m_window->screen())
        return;
    const QRect screen = m_window->screen()->geometry();
    // Set only when it differs, so a window already covering the screen triggers no further resize
    // round.
    if (m_window->geometry() != screen)
        m_window->setGeometry(screen);
    if (!m_window->isFullScreen())
        m_window->showFullScreen();
}

void TKioskMode::hideCursor()
{
    if (m_cursorHidden || !m_active)
        return;
    // The override cursor is a stack; the flag guarantees one push here for the single pop in
    // showCursor.
    QApplication::setOverrideCursor(Qt::BlankCursor);
    m_cursorHidden = true;
}

void TKioskMode::showCursor()
{
    if (!m_cursorHidden)
        return;
    QApplication::restoreOverrideCursor();
    m_cursorHidden = false;
}

void TKioskMode::inhibit()
{
    // The freedesktop screen-saver interface: GNOME, KDE, Xfce and LXQt
    // keep the screen on while an inhibition is held (it ends with the
    // process, too).
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_inhibitError = "no session bus: " + bus.lastError().message();
        return;
    }
    // The two object paths are tried in turn; the first that returns a nonzero cookie wins,
    // otherwise the last error is kept.
    for (const char *path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
        QDBusInterface saver(ScreenSaverService, path, ScreenSaverService, bus);
        if (!saver.isValid()) {
            m_inhibitError = saver.lastError().message();
            continue;
        }
        const QDBusReply<uint> reply = saver.call("Inhibit", "VelloranDisplay", "Showing the race boards");
        // A zero cookie counts as no inhibition, matching ScreenKeptAwake.
        if (reply.isValid() && reply.value() != 0) {
            m_inhibitCookie = reply.value();
            m_inhibitError.clear();
            return;
        }
        m_inhibitError = reply.error().message();
    }
}

void TKioskMode::uninhibit()
{
    if (m_inhibitCookie == 0)
        return;
    QDBusInterface saver(ScreenSaverService, "/org/freedesktop/ScreenSaver", ScreenSaverService,
                         QDBusConnection::sessionBus());
    saver.call("UnInhibit", m_inhibitCookie);
    // Cleared whatever the call returned, so a second uninhibit does nothing.
    m_inhibitCookie = 0;
}
