/*
 * Drives the real program from a test over standard streams: a prompter turns message boxes into
 * one-line "kind: text" reports on standard error, and a socket notifier on standard input feeds
 * newline-ended commands to handlers that trigger the main window's actions and click heats-page
 * buttons. Attach must follow construction, since every handler uses the stored main window.
 * Commands that open a modal window are queued to the event loop so its nested loop does not run
 * inside the reader.
 */
#include "testcontrol.h"

#include "heatspage.h"
#include "messages.h"
#include "tdisplaymain.h"
#include "heatspage.h"
#include "tdnaform.h"
#include "tfirstrunform.h"
#include "theatstimer.h"
#include "tstringgrid.h"
#include "tmain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
// Newlines become spaces so every report stays on one line, and standard error is flushed at once
// so a test reading the pipe sees it without delay.
void say(const char *kind, const QString &text)
{
    QString line = text;
    line.replace('\n', ' ');
    std::fprintf(stderr, "%s: %s\n", kind, qPrintable(line));
    std::fflush(stderr);
}

class TStderrPrompter : public TPrompter
{
public:
    void Message(const QString &text) override { say("message", text); }
    void Error(const QString &text) override { say("error", text); }
    int Confirm(const QString &text) override
    {
        say("question", text);
        // Every question is answered No, so confirmations never go ahead under test.
        return QMessageBox::No;
    }
    int Ask(const QString &text) override { return Confirm(text); }
};
} // namespace

bool TTestControl::Wanted()
{
    return qEnvironmentVariableIsSet("VELLORAN_TEST_CONTROL");
}

TTestControl::TTestControl() : m_prompter(new TStderrPrompter)
{
    SetPrompter(m_prompter);
    // Tests running side by side keep their stations apart by address.
    const QHostAddress listen(qEnvironmentVariable("VELLORAN_TEST_CONTROL"));
    // An empty or unparsable variable gives a null address, leaving the board's listen address
    // unchanged.
    if (!listen.isNull())
        TDisplayMain::ListenAddress = listen;
}

TTestControl::~TTestControl()
{
    SetPrompter(nullptr);
    delete m_prompter;
}

void TTestControl::AnswerFirstRun(TFirstRunForm *form)
{
    // Queued: runs once the window's modal loop is up.
    QTimer::singleShot(0, form, [form] {
        form->OkBTN->click();
        if (form->result() == QDialog::Accepted) {
            say("first-run", "created " + form->Choice().File);
        } else {
            say("first-run", "failed " + form->ErrorLBL->text());
            form->QuitBTN->click();
        }
    });
}

void TTestControl::Attach(TMain *mainWindow)
{
    m_main = mainWindow;
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &TTestControl::readCommands);
    connect(m_main->HeatsTimer, &THeatsTimer::ResultApplied, this, [](bool accepted, int round, int heat) {
        say("timer", QString("%1 %2 %3").arg(accepted ? "accepted" : "entered").arg(round).arg(heat));
    });
    QTimer::singleShot(0, this, [this] {
        QStringList enabled;
        for (QAction *a : m_main->menuBar()->actions())
            if (a->isVisible() && a->isEnabled())
                enabled << a->text();
        say("ready", enabled.join(','));
    });
}

void TTestControl::readCommands()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input or a read error disables the notifier, which would otherwise keep firing on the
    // closed descriptor.
    if (n <= 0) {
        m_input->setEnabled(false);
        return;
    }
    // A partial line waits in m_pending until its newline arrives; several commands in one read
    // are each handled in turn.
    m_pending.append(buffer, n);
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray command = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        if (command == "board") {
            m_main->DisplayScreen1->trigger();
            say("board", DisplayMain && DisplayMain->isVisible() ? "shown" : "hidden");
        } else if (command == "close") {
            m_main->Close1->trigger();
        } else if (command == "optimiser") {
            runOptimiser();
        } else if (command == "run") {
            m_main->RunRace1->trigger();
            say("run", QString::number(m_main->HeatsPage->HeatPC->count()));
        } else if (command == "ready") {
            m_main->HeatsPage->ReadyBTN->click();
            say("ready", "clicked");
        } else if (command.startsWith("place ")) {
            // "place <lane> <place>", both from 1.
            const QList<QByteArray> args = command.split(' ');
            const int lane = args.value(1).toInt(), place = args.value(2).toInt();
            // Place buttons are numbered lane by lane, four per lane: lane 2, place 3 gives
            // (2-1)*4 + 3-1 = 6.
            m_main->HeatsPage->PlaceClick((lane - 1) * 4 + place - 1);
            say("place", QString("%1 %2").arg(lane).arg(place));
        } else if (command == "accept") {
            accept();
        } else if (command.startsWith("heat ") && command.count(' ') == 1) {
            // The heat tab of the round shown (0-based), then its "Ready".
            m_main->HeatsPage->HeatPC->setCurrentIndex(command.mid(5).toInt());
            m_main->HeatsPage->ReadyBTN->click();
            say("heat", QString::number(m_main->HeatsPage->ShownHeat()));
        } else if (command.startsWith("heat ")) {
            // A heat command with more than one space falls through to the six-number form.
            enterPlaces(command.mid(5));
        }
    }
}

void TTestControl::runOptimiser()
{
    // The qualifying optimiser as "Edit Drivers" opens it; queued, so that
    // its modal loop does not run inside this reader.
    QTimer::singleShot(0, m_main, [this] {
        // A QPointer, so once the watcher has deleted itself watch reads null rather than dangling
        // when the modal loop returns.
        QPointer<QTimer> watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [watch] {
            // Polls every 50 ms until the optimiser form is the active modal window and has a
            // worker, reports "running" once, then deletes itself.
            auto *form = qobject_cast<TOptimiserForm *>(QApplication::activeModalWidget());
            if (form && form->Worker) {
                say("optimiser", "running");
                watch->deleteLater();
            }
        });
        watch->start(50);
        const bool written = TDNAForm::Execute(m_main);
        delete watch;
        say("optimiser", written ? "written" : "not written");
    });
}

void TTestControl::enterPlaces(const QByteArray &arguments)
{
    // "heat <round tab> <heat tab> <place lane 1> ... <place lane 4>": Run
    // Race, the heat, Ready and the places, as the operator clicks them.
    const QList<QByteArray> n = arguments.simplified().split(' ');
    // Any other count is refused with "heat: bad command" and nothing is clicked.
    if (n.size() != 6) {
        say("heat", "bad command");
        return;
    }
    THeatsPage *page = m_main->HeatsPage;
    // Run Race is triggered only while RaceSize is 0, so repeated commands keep the race already
    // loaded.
    if (page->RaceSize() == 0)
        m_main->RunRace1->trigger();
    page->RoundPC->setCurrentIndex(n[0].toInt());
    page->HeatPC->setCurrentIndex(n[1].toInt());
    page->ReadyBTN->click();
    for (int lane = 0; lane < 4; ++lane)
        page->PlaceClick(lane * 4 + n[2 + lane].toInt() - 1);
    say("heat", "entered");
}

void TTestControl::accept()
{
    THeatsPage *page = m_main->HeatsPage;
    // The places as entered: a stored heat gives way to the next one.
    QStringList shown;
    for (int lane = 1; lane <= 4; ++lane)
        shown << page->HeatSG->Cell(3, lane);
    page->AcceptBTN->click();
    // A button still enabled after the click is taken to mean that Accept was refused.
    say("accept", (page->AcceptBTN->isEnabled() ? "failed " : "done ") + shown.join(' '));
}
