#pragma once
#include <QCommandLineParser>
#include <functional>

// --help and --version must work where no display is reachable (a shell over
// ssh, a package build), so they are answered before the GUI application
// exists. setup adds the program's description and options to the parser.
// Returns true when argv asks only for help or the version; the answer has
// then been printed and the program exits with 0.
bool AnswerInfoOptions(int argc, char *argv[], const std::function<void(QCommandLineParser &)> &setup);

// Adds the standard --help and --version options; the version is the release.
void AddInfoOptions(QCommandLineParser &parser);
