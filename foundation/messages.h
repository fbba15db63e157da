#pragma once
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// Every question, message and file or font/colour dialog goes through the one
// installed prompter, so tests can answer them without a modal loop.
class TPrompter
{
public:
    virtual ~TPrompter() = default;
    // Confirmation-type box with one OK button.
    virtual void Message(const QString &text);
    // The standard error box (a failed operation; the window stays usable).
    virtual void Error(const QString &text);
    // Yes/No confirmation box; returns QMessageBox::Yes or QMessageBox::No.
    virtual int Confirm(const QString &text);
    // Yes/No box captioned "Message Box" with No preselected.
    virtual int Ask(const QString &text);
    // Empty when cancelled.
    virtual QString OpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    virtual QString SaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    // False when cancelled; the value is changed only on acceptance.
    virtual bool ChooseFont(QWidget *parent, QFont &font);
    virtual bool ChooseColor(QWidget *parent, QColor &color);
};

// Installs p (not owned); nullptr puts the interactive prompter back.
void SetPrompter(TPrompter *p);
TPrompter &Prompter();

// A prompter for tests: records every text and answers from queues.
class TScriptedPrompter : public TPrompter
{
public:
    QStringList messages;   // ShowMsg texts
    QStringList errors;     // error-box texts
    QStringList questions;  // Confirm and Ask texts, in order
    QList<int> answers;     // taken front first; Yes when empty
    QStringList fileNames;  // taken front first for open and save; "" when empty
    QList<QFont> fonts;     // taken front first; cancel when empty
    QList<QColor> colors;   // taken front first; cancel when empty

    void Message(const QString &text) override { messages << text; }
    void Error(const QString &text) override { errors << text; }
    int Confirm(const QString &text) override { return answer(text); }
    int Ask(const QString &text) override { return answer(text); }
    QString OpenFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QString SaveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    bool ChooseFont(QWidget *, QFont &font) override
    {
        if (fonts.isEmpty())
            return false;
        font = fonts.takeFirst();
        return true;
    }
    bool ChooseColor(QWidget *, QColor &color) override
    {
        if (colors.isEmpty())
            return false;
        color = colors.takeFirst();
        return true;
    }

private:
    int answer(const QString &text)
    {
        questions << text;
        return answers.isEmpty() ? int(QMessageBox::Yes) : answers.takeFirst();
    }
};

// Installs a prompter for the lifetime of a scope.
class TPrompterScope
{
public:
    explicit TPrompterScope(TPrompter *p) { SetPrompter(p); }
    ~TPrompterScope() { SetPrompter(nullptr); }
};

void ShowMsg(const QString &text);
void ShowNumber(int n);
void ShowError(const QString &text);
int ConfirmYesNo(const QString &text);
int AskYesNo(const QString &text);

// The program-wide pointer; the question helpers show the arrow while asking.
QCursor ShowDefaultCursor();
QCursor RestoreCursor(const QCursor &c);
