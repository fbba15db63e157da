/*
 * Routes every message box and dialog through one TPrompter. Prompter() returns the installed
 * prompter, or a static interactive one when none is set, and the free helpers call through it.
 * The interactive methods show modal Qt dialogs over the active window. ConfirmYesNo and AskYesNo
 * switch to the arrow cursor while asking and put the previous override back afterwards.
 */
#include "messages.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>

namespace {
TPrompter g_interactive;
TPrompter *g_prompter = nullptr;

QWidget *dialogParent()
{
    // The active window may be null, in which case the box has no parent.
    return QApplication::activeWindow();
}
}

void TPrompter::Message(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::Ok, dialogParent());
    box.exec();
}

void TPrompter::Error(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, dialogParent());
    box.exec();
}

int TPrompter::Confirm(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    // exec returns the button that was pressed, QMessageBox::Yes or QMessageBox::No.
    return box.exec();
}

int TPrompter::Ask(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Message Box"), text,
                    QMessageBox::Yes | QMessageBox::No, dialogParent());
    box.setDefaultButton(QMessageBox::No);
    return box.exec();
}

QString TPrompter::OpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString TPrompter::SaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

bool TPrompter::ChooseFont(QWidget *parent, QFont &font)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = f;
    return ok;
}

bool TPrompter::ChooseColor(QWidget *parent, QColor &color)
{
    // getColor returns an invalid colour on cancel, and that is what tells acceptance apart from
    // cancellation.
    const QColor c = QColorDialog::getColor(color, parent);
    if (c.isValid())
        color = c;
    return c.isValid();
}

void SetPrompter(TPrompter *p)
{
    g_prompter = p;
}

TPrompter &Prompter()
{
    // With no prompter installed the interactive one is used, so SetPrompter(nullptr) restores the
    // default.
    return g_prompter ? *g_prompter : g_interactive;
}

void ShowMsg(const QString &text)
{
    Prompter().Message(text);
}

void ShowNumber(int n)
{
    ShowMsg(QString::asprintf("%d", n));
}

void ShowError(const QString &text)
{
    Prompter().Error(text);
}

int ConfirmYesNo(const QString &text)
{
    const QCursor old = ShowDefaultCursor();
    const int r = Prompter().Confirm(text);
    RestoreCursor(old);
    return r;
}

int AskYesNo(const QString &text)
{
    const QCursor old = ShowDefaultCursor();
    const int r = Prompter().Ask(text);
    RestoreCursor(old);
    return r;
}

QCursor ShowDefaultCursor()
{
    // Passing the arrow shape clears all overrides and sets none, so the default cursor shows; the
    // old top override is returned for RestoreCursor.
    return RestoreCursor(QCursor(Qt::ArrowCursor));
}

QCursor RestoreCursor(const QCursor &c)
{
    const QCursor *current = QApplication::overrideCursor();
    const QCursor previous = current ? *current : QCursor(Qt::ArrowCursor);
    // The whole override stack is popped, not just its top, so after the call at most one override
    // is set; only the top cursor is returned.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // An arrow is never pushed as an override; restoring to it simply leaves the stack empty.
    if (c.shape() != Qt::ArrowCursor)
        QApplication::setOverrideCursor(c);
    return previous;
}
