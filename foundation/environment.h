#pragma once
#include <QString>

// Process-wide values computed once at start-up, before the first window.
// AppDir ends in "/". CredentialPassphrase is the only one written later.
namespace Env {
extern QString AppName;
extern QString AppDir;
extern QString DBIniFileName;
extern QString AppIniFileName;
extern QString UserIniFileName;
extern QString CredentialPassphrase;
}

// Computes the values from the running executable. Throws std::runtime_error
// when no per-user configuration folder can be had (start-up must stop then).
void InitEnvironment();

// The same from an explicit executable path; tests use it to check renaming.
void InitEnvironmentFor(const QString &executablePath);

// AppName.log beside the program.
QString LogFileName();
