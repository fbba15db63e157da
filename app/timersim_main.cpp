// velloran-timersim: a finish timer of any profile on a pseudo-terminal.
//
//   velloran-timersim --profile NAME --link PATH [--generation 1|2]
//                     [--auto [--auto-delay MS]] [--script FILE | --script -]
//
// Velloran opens PATH (a symbolic link to the pseudo-terminal, kept when the
// script unplugs and replugs the line). --auto races every armed heat with
// random times; --script plays events from a file, "-" from standard input.
#include "quitonsignal.h"
#include "tptytimer.h"
#include "ttimerprotocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("velloran-timersim");
    QCommandLineParser p;
    p.setApplicationDescription("A simulated finish timer on a pseudo-terminal.");
    p.addHelpOption();
    p.addOption({"profile", "Timer profile: " + TimerProfileNames().join(", "), "name"});
    p.addOption({"link", "Path of the link to the pseudo-terminal that Velloran opens.", "path"});
    p.addOption({"generation", "Firmware generation of The Champ (1 or 2).", "n", "2"});
    p.addOption({"auto", "Race every armed heat with random times."});
    p.addOption({"auto-delay", "Milliseconds from arming to the gate opening.", "ms", "1000"});
    p.addOption({"script", "Events to play (a file, or - for standard input).", "file"});
    p.addOption({"exit", "Leave when the script has been played."});
    p.process(app);

    const QString profile = p.value("profile");
    if (!MakeTimerProtocol(profile) || profile == kSimulatedProfile) {
        fprintf(stderr, "velloran-timersim: unknown profile \"%s\"; one of: %s\n", qPrintable(profile),
                qPrintable(TimerProfileNames().mid(0, 4).join(", ")));
        return 2;
    }
    if (p.value("link").isEmpty()) {
        fprintf(stderr, "velloran-timersim: --link is required\n");
        return 2;
    }
    TPtyTimer timer(profile, p.value("link"));
    timer.Simulator()->SetGeneration(p.value("generation").toInt());
    timer.Simulator()->SetAutoRace(p.isSet("auto"), p.value("auto-delay").toInt());
    QString error;
    if (!timer.Plug(&error)) {
        fprintf(stderr, "velloran-timersim: %s\n", qPrintable(error));
        return 1;
    }
    printf("ready %s -> %s\n", qPrintable(timer.LinkPath()), qPrintable(timer.SlavePath()));
    fflush(stdout);
    // Every result the simulated track sends, with the moment it was written
    // (for benchmarks measuring from here).
    QObject::connect(timer.Simulator(), &TTimerSimulator::Output, &app, [](const QByteArray &bytes) {
        printf("sent %lld %s\n", QDateTime::currentMSecsSinceEpoch(), bytes.trimmed().toHex().constData());
        fflush(stdout);
    });
    QObject::connect(&timer, &TPtyTimer::ScriptFinished, &app, [&](bool ok, const QString &message) {
        if (!ok)
            fprintf(stderr, "velloran-timersim: %s\n", qPrintable(message));
        if (p.value("script") == "-")
            return;
        printf("script %s\n", ok ? "done" : "failed");
        fflush(stdout);
        if (p.isSet("exit") || !ok)
            app.exit(ok ? 0 : 1);
    });

    std::unique_ptr<QSocketNotifier> input;
    QByteArray pendingInput;
    const QString script = p.value("script");
    if (script == "-") {
        // One event a line, played as it arrives.
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
            char buf[4096];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                input->setEnabled(false);
                return;
            }
            pendingInput += QByteArray(buf, int(n));
            qsizetype end;
            while ((end = pendingInput.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pendingInput.left(end));
                pendingInput.remove(0, end + 1);
                QString why;
                if (!timer.RunScript(line, &why))
                    fprintf(stderr, "velloran-timersim: %s\n", qPrintable(why));
            }
        });
    } else if (!script.isEmpty()) {
        QFile f(script);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            fprintf(stderr, "velloran-timersim: cannot read %s\n", qPrintable(script));
            return 1;
        }
        if (!timer.RunScript(QString::fromUtf8(f.readAll()), &error)) {
            fprintf(stderr, "velloran-timersim: %s\n", qPrintable(error));
            return 2;
        }
    }
    // The link is removed on the way out.
    TQuitOnSignal quit;
    return app.exec();
}
