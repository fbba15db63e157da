/*
 * Tests AddLogLine and AddLogLineTo, which put the new line at the top of a log. The line is
 * stamped " - MM/dd/yy hh:mm:ss" and ended by CRLF. An old log that is too long is cut to the
 * character limit before the new line is added. A path that cannot be used is skipped without
 * error. AddLogLine writes to the log beside the executable path given to InitEnvironmentFor.
 */
#include "applog.h"
#include "environment.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns empty bytes when the file cannot be opened.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &name, const QByteArray &data)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void missingLogIsCreatedWithStampedLine()
    {
        QTemporaryDir dir;
        InitEnvironmentFor(dir.filePath("Race2"));
        // The date is taken both before and after the call, so a midnight crossing still matches
        // one of them.
        const QString before = QDateTime::currentDateTime().toString("MM/dd/yy");
        AddLogLine("genes 1,2,3", 512000);
        const QByteArray text = readAll(dir.filePath("Race2.log"));
        static const QRegularExpression line(
            "^genes 1,2,3 - (\\d\\d/\\d\\d/\\d\\d) \\d\\d:\\d\\d:\\d\\d\r\n$");
        const auto m = line.match(QString::fromUtf8(text));
        QVERIFY2(m.hasMatch(), text.constData());
        QVERIFY(m.captured(1) == before ||
                m.captured(1) == QDateTime::currentDateTime().toString("MM/dd/yy"));
    }

    void newestLineFirst()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("x.log");
        AddLogLineTo(name, "first", 512000);
        AddLogLineTo(name, "second", 512000);
        const QList<QByteArray> lines = readAll(name).split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty tail after the last LF
        QVERIFY(lines[0].startsWith("second - "));
        QVERIFY(lines[1].startsWith("first - "));
        QVERIFY(lines[0].endsWith('\r'));
    }

    // The old log is 600000 bytes, above the limit of 512000. The kept part is its first 512000
    // characters, and CRLF is added when the cut falls inside a line.
    void longLogIsCutToTheMaximumFirst()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("x.log");
        QByteArray old;
        for (int i = 0; old.size() < 600000; ++i)
            old += "line " + QByteArray::number(i).rightJustified(6, '0') + " of the old log\r\n";
        old.truncate(600000);
        writeAll(name, old);
        AddLogLineTo(name, "new", 512000);
        const QByteArray text = readAll(name);
        const qsizetype firstBreak = text.indexOf("\r\n");
        QVERIFY(text.left(firstBreak).startsWith("new - "));
        // The rest is the first 512000 characters, the cut line standing last.
        QByteArray kept = old.left(512000);
        if (!kept.endsWith("\r\n"))
            kept += "\r\n";
        QCOMPARE(text.mid(firstBreak + 2), kept);
    }

    // A folder at the log path, and a path through missing folders, make both calls return without
    // throwing, and the folder is left in place.
    void unwritableLogIsIgnored()
    {
        QTemporaryDir dir;
        // A folder where the log should be: neither readable as a file nor writable.
        const QString name = dir.filePath("busy.log");
        QVERIFY(QDir().mkpath(name));
        AddLogLineTo(name, "lost", 512000);
        AddLogLineTo(dir.filePath("no/such/folder/x.log"), "lost", 512000);
        QVERIFY(QFileInfo(name).isDir());
    }

    // The old log holds a NUL and a 0xff byte, and its text is still kept below the new line.
    void binaryLogIsRewrittenNotLost()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("x.log");
        writeAll(name, QByteArray("old\r\nbin\0ary\xff\r\n", 15));
        AddLogLineTo(name, "new", 512000);
        const QByteArray text = readAll(name);
        QVERIFY(text.startsWith("new - "));
        QVERIFY(text.contains("\r\nold\r\nbin"));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
