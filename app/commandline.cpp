/*
 * Answers --help and --version without a GUI application: a cheap scan of argv decides whether a
 * throwaway QCoreApplication and parser are needed, and the option setup is shared with the full
 * start-up path.
 */
#include "commandline.h"

#include "version.h"

#include <QCoreApplication>
#include <cstring>

void AddInfoOptions(QCommandLineParser &parser)
{
    QCoreApplication::setApplicationVersion(VelloranVersion());
    parser.addHelpOption();
    parser.addVersionOption();
}

bool AnswerInfoOptions(int argc, char *argv[], const std::function<void(QCommandLineParser &)> &setup)
{
    bool wanted = false;
    for (int i = 1; i < argc; ++i)
        for (const char *o : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            wanted = wanted || std::strcmp(argv[i], o) == 0;
    if (!wanted)
        return false;
    // A console-only application is enough, since process() prints and exits before any window
    // could be needed.
    QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    AddInfoOptions(parser);
    setup(parser);
    parser.process(core); // prints the answer and exits
    return true;
}
