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
// Where a LOCAL database name and a Path starting with "." are taken from,
// and where the log goes; ends in "/". The program's folder unless the
// program is installed.
extern QString DataDir;
// True when the program runs from an installed (read-only) folder: then
// DBName.ini lives in the user's XDG config folder and DataDir is the user's
// XDG data folder, so nothing is written beside the program.
extern bool Installed;
}

// Where the writable files go.
enum class TFilePlacement
{
    BesideProgram,  // DBName.ini, the log and LOCAL databases beside the program
    UserFolders     // DBName.ini in $XDG_CONFIG_HOME/Quendar, the rest in $XDG_DATA_HOME/Quendar
};

// Computes the values from the running executable, choosing the placement
// with IsInstalledFolder. Throws std::runtime_error when no per-user
// configuration folder can be had (start-up must stop then).
void InitEnvironment();

// The same from an explicit executable path; tests use it to check renaming.
void InitEnvironmentFor(const QString &executablePath,
                        TFilePlacement placement = TFilePlacement::BesideProgram);

// A program folder counts as installed when this user cannot write to it, or
// when it is the folder the build installs programs to (root can write
// there, but nothing may be written under /usr).
bool IsInstalledFolder(const QString &folder);

// AppName.log in DataDir.
QString LogFileName();
