/*
 * Fills the Env values once at start-up from the executable's path: first the program name and
 * folder, then the settings, database-name and data locations. Those locations go either beside
 * the program or into per-user configuration and data folders. InitEnvironment picks the placement
 * with IsInstalledFolder and hands off to InitEnvironmentFor, which tests call directly.
 * LogFileName is derived from AppIniFileName, so it is meaningful only after initialisation.
 */
#include "environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>
#include <string>

namespace Env {
QString AppName;
QString AppDir;
QString DBIniFileName;
QString AppIniFileName;
QString UserIniFileName;
QString CredentialPassphrase;
QString DataDir;
bool Installed = false;
}

namespace {
QString userFolder(QStandardPaths::StandardLocation location, const char *what)
{
    const QString base = QStandardPaths::writableLocation(location);
    // An empty location means the platform offers no such folder; the exception propagates out of
    // InitEnvironment.
    if (base.isEmpty())
        throw std::runtime_error(std::string("No per-user ") + what + " folder is available");
    // The maker's folder, as for the per-user settings file.
    const QString folder = base + "/Quendar";
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("Cannot create the folder " + folder).toStdString());
    return folder;
}
}

void InitEnvironmentFor(const QString &executablePath, TFilePlacement placement)
{
    const QFileInfo exe(executablePath);
    Env::AppName = exe.completeBaseName();
    const QString folder = exe.absolutePath();
    Env::AppDir = folder.endsWith('/') ? folder : folder + '/';
    const QString config = userFolder(QStandardPaths::GenericConfigLocation, "configuration");
    // The per-user settings file always lives in the config folder, whichever placement is chosen.
    Env::UserIniFileName = config + '/' + Env::AppName + ".ini";

    Env::Installed = placement == TFilePlacement::UserFolders;
    if (Env::Installed) {
        const QString data = userFolder(QStandardPaths::GenericDataLocation, "data");
        Env::DataDir = data + '/';
        Env::DBIniFileName = config + "/DBName.ini";
        Env::AppIniFileName = data + '/' + Env::AppName + ".INI";
    } else {
        Env::DataDir = Env::AppDir;
        Env::DBIniFileName = Env::AppDir + "DBName.ini";
        Env::AppIniFileName = folder + '/' + Env::AppName + ".INI";
    }
}

bool IsInstalledFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // An unwritable folder counts as installed at once, before it is compared with the build's
    // install folder.
    if (!info.isWritable())
        return true;
#ifdef VELLORAN_INSTALL_BINDIR
    const QString installed = QFileInfo(QStringLiteral(VELLORAN_INSTALL_BINDIR)).canonicalFilePath();
    if (!installed.isEmpty() && info.canonicalFilePath() == installed)
        return true;
#endif
    return false;
}

void InitEnvironment()
{
    const QString exe = QCoreApplication::applicationFilePath();
    InitEnvironmentFor(exe, IsInstalledFolder(QFileInfo(exe).absolutePath()) ? TFilePlacement::UserFolders
                                                                                : TFilePlacement::BesideProgram);
}

QString LogFileName()
{
    QString name = Env::AppIniFileName;
    const int dot = name.lastIndexOf('.');
    // Only a dot after the last slash is treated as an extension: "/a.b/App.INI" becomes
    // "/a.b/App.log", and "/a.b/App" becomes "/a.b/App.log" without being cut at the folder's dot.
    if (dot > name.lastIndexOf('/'))
        name.truncate(dot);
    return name + ".log";
}
