/*
 * Checks two things. InitEnvironmentFor derives the application name, its folder, the database
 * ini, the log and the per-user ini path from an executable path. TIniFile looks up sections and
 * keys without regard to case, falls back to the default for non-numeric values, and UpdateFile
 * writes changes back to disk.
 */
#include "environment.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestEnvironment : public QObject
{
    Q_OBJECT
private slots:
    // AppDir keeps its trailing slash, so each derived file name is AppDir plus a name. The user
    // ini goes into a fixed subfolder of the generic config location, and that folder is created
    // by the call.
    void namesFollowTheExecutable()
    {
        InitEnvironmentFor("/opt/race/Race2");
        QCOMPARE(Env::AppName, QString("Race2"));
        QCOMPARE(Env::AppDir, QString("/opt/race/"));
        QCOMPARE(Env::DBIniFileName, QString("/opt/race/DBName.ini"));
        QCOMPARE(LogFileName(), QString("/opt/race/Race2.log"));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QCOMPARE(Env::UserIniFileName, config + "/Quendar/Race2.ini");
        QVERIFY(QDir(config + "/Quendar").exists());
    }

    // "width=abc" is not an integer, so the default 7 is returned. The written key is read by a
    // fresh TIniFile, which shows that UpdateFile saved it.
    void iniKeysIgnoreCase()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("x.ini");
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[MAIN]\nHEIGHT=300\nwidth=abc\n");
        f.close();
        TIniFile ini(name);
        QCOMPARE(ini.ReadInteger("Main", "Height", 1), 300);
        QCOMPARE(ini.ReadInteger("main", "Width", 7), 7);
        ini.WriteInteger("main", "top", 20);
        QVERIFY(ini.UpdateFile());
        TIniFile again(name);
        QCOMPARE(again.ReadInteger("Main", "Top", 0), 20);
    }
};

QTEST_GUILESS_MAIN(TestEnvironment)
#include "tst_environment.moc"
