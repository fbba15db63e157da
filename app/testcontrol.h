#pragma once
#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class TFirstRunForm;
class TMain;
class TPrompter;

// A hook for tests that run the real program, on only when the environment
// variable VELLORAN_TEST_CONTROL is set. Message boxes are written to
// standard error instead of shown ("message: ...", "error: ...", questions
// answered No); once the main window is up the program writes
// "ready: <enabled commands>"; standard input takes the lines "board"
// (Display Screen), "optimiser" (the qualifying optimiser window, as a
// roster edit opens it), "close" (the main window's Close command), and the
// heats page's "run" (Run Race; answers the number of heat tabs), "heat N"
// (heat tab N, 0-based, then Ready), "heat <round> <heat> <four places>"
// (Run Race, that heat, Ready and the places), "ready", "place <lane>
// <place>" and "accept" ("accept: done" or "failed", then the places as
// entered); each of these answers "<command>: ..." when done. A finish
// timer's result on the heats page is reported as "timer: accepted|entered
// ROUND HEAT".
// A variable holding an address (127.x.y.z) is where the board window
// listens for display stations instead of every address.
class TTestControl : public QObject
{
    Q_OBJECT
public:
    static bool Wanted();

    // Installs the prompter at once; call before any window exists.
    TTestControl();
    ~TTestControl() override;

    // Answers the first-run window of an installed Velloran with its
    // default (a new database): "first-run: created <file>", or
    // "first-run: failed <why>" and Quit.
    void AnswerFirstRun(TFirstRunForm *form);

    // Starts reading commands and reports the window once it is shown.
    void Attach(TMain *mainWindow);

private:
    void readCommands();
    void runOptimiser();
    void enterPlaces(const QByteArray &arguments);
    void accept();

    TPrompter *m_prompter;
    TMain *m_main = nullptr;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_pending;
};
