#include "environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

namespace Env {
QString AppName;
QString AppDir;
QString DBIniFileName;
QString AppIniFileName;
QString UserIniFileName;
QString CredentialPassphrase;
}

void InitEnvironmentFor(const QString &executablePath)
{
    const QFileInfo exe(executablePath);
    Env::AppName = exe.completeBaseName();
    const QString folder = exe.absolutePath();
    Env::AppDir = folder.endsWith('/') ? folder : folder + '/';
    Env::DBIniFileName = Env::AppDir + "DBName.ini";
    Env::AppIniFileName = folder + '/' + Env::AppName + ".INI";

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        throw std::runtime_error("No per-user configuration folder is available");
    const QString quendar = config + "/Quendar";
    if (!QDir().mkpath(quendar))
        throw std::runtime_error(("Cannot create the folder " + quendar).toStdString());
    Env::UserIniFileName = quendar + '/' + Env::AppName + ".ini";
}

void InitEnvironment()
{
    InitEnvironmentFor(QCoreApplication::applicationFilePath());
}

QString LogFileName()
{
    QString name = Env::AppIniFileName;
    const int dot = name.lastIndexOf('.');
    if (dot > name.lastIndexOf('/'))
        name.truncate(dot);
    return name + ".log";
}
