// velloran-credential: prints the Password value for DBName.ini. Reads the
// database user name and password from standard input (one line each,
// without echo on a terminal) and encrypts "user:::password" with the
// credential passphrase (VELLORAN_CREDENTIAL_PASSPHRASE, or the default).
#include "tcsencrypt.h"
#include "version.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
// Turns terminal echo off only when standard input is a terminal, so two piped lines work
// unchanged; the prompt goes to standard error so standard output carries only the result. Echo is
// restored before returning, even when getline fails.
bool readHidden(const char *prompt, std::string &line)
{
    const bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = bool(std::getline(std::cin, line));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    // Drops a trailing carriage return so input with CRLF line endings yields the same credential.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return ok;
}

// Writes zeros through a volatile pointer so the compiler keeps the stores, then empties the
// string.
void wipe(std::string &s)
{
    volatile char *p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}
}

int main(int argc, char *argv[])
{
    static const char usage[] = "usage: %s [--help | --version] < user-and-password\n"
                                "Reads the database user name and password (one line each) and prints the\n"
                                "Password value for the [Database] section of DBName.ini.\n";
    // Exactly one argument, --help or -h, prints the usage to standard output with status 0; any
    // other argument list reaches the usage on standard error with status 2 below.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(usage, argv[0]);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::printf("%s\n", qPrintable(VersionLine("velloran-credential")));
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    std::string user;
    std::string password;
    if (!readHidden("Database user name: ", user) || !readHidden("Database password: ", password)) {
        std::fprintf(stderr, "velloran-credential: expected a user name and a password on standard input\n");
        return 1;
    }
    // The text is converted before the raw buffers are zeroed, since only the QStrings are used
    // afterwards.
    const QString u = QString::fromStdString(user);
    const QString p = QString::fromStdString(password);
    wipe(user);
    wipe(password);
    // The stored form is single-byte; the program splits at the first ":::".
    if (u.contains(":::")) {
        std::fprintf(stderr, "velloran-credential: the user name must not contain \":::\"\n");
        return 1;
    }
    for (const QString &s : {u, p}) {
        for (const QChar c : s) {
            // Rejects any code point above 0xFF: é (0xE9) passes, € (0x20AC) fails.
            if (c.unicode() > 0xFF) {
                std::fprintf(stderr, "velloran-credential: only single-byte (Latin-1) characters can be stored\n");
                return 1;
            }
        }
    }
    TcsEncrypt cipher(CredentialPassphraseSetting());
    const QString stored = cipher.EncryptString(u + ":::" + p);
    // The encrypted text goes out as Latin-1 on one line, the value to put after Password=.
    std::printf("%s\n", stored.toLatin1().constData());
    return 0;
}
