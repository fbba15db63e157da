// Prints how long the driver editor takes to import a roster file with
// Replace and to close (commit, number the racers, add dummy cars), as the
// operator does it: through the real window, offscreen, on a fresh database.
// Sizes come from the command line (default 1000 10000 20000).
#include "messages.h"
#include "tdmo.h"
#include "teditdriverform.h"
#include "testracedb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

bool run(int rows)
{
    TTestRaceDb db;
    if (!db.IsValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.Error()));
        return false;
    }
    const QString file = db.Dir() + "roster.csv";
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("\"Car ID\",\"Last Name\",\"First Name\"\r\n");
        for (int i = 0; i < rows; ++i)
            f.write(QString("%1,Last%1,First %1\r\n").arg(i + 1).toUtf8());
    }
    db.AddRacers(40); // the roster the file replaces
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    DMO->PrepareTables();
    DMO->DriverTBL->SetFiltered(false);
    DMO->DriverTBL->Refresh();

    TEditDriverForm form;
    form.show();
    QApplication::processEvents();

    prompter.fileNames << file;
    QElapsedTimer t;
    t.start();
    form.ImportCSV1->trigger();
    form.BitBtn3->click();
    const double import = ms(t);

    t.restart();
    form.Close1->trigger();
    const double close = ms(t);

    const int stored = db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DUMMY_CAR = 'F'").toInt();
    const int numbered = db.Scalar("SELECT COUNT(*) FROM DRIVERS WHERE DRIVER_ID >= 0").toInt();
    std::printf("%6d rows: import (Replace) %8.1f ms | close (commit, number, dummy cars) %8.1f ms | "
                "total %8.1f ms | stored %d, numbered %d%s\n",
                rows, import, close, import + close, stored, numbered,
                prompter.errors.isEmpty() ? "" : qPrintable(" | errors: " + prompter.errors.join("; ")));
    std::fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the user's own window settings out of it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1000, 10000, 20000};
    for (const int rows : sizes)
        if (rows > 0 && !run(rows))
            return 1;
    return 0;
}
