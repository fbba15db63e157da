/*
 * Tests the web board server through its settings file and its forms. A temporary ini per case
 * decides whether the server runs, and the problem text explains why not. A port held by a local
 * listener shows how a bind failure is reported, how the panel follows each Apply, and how the
 * settings are saved for the next start. The settings form is checked for the address and its QR
 * code, and the QR image is checked for its size and module layout.
 */
#include "inifile.h"
#include "messages.h"
#include "qrcodeimage.h"
#include "twebboards.h"
#include "twebboardspanel.h"
#include "twebserver.h"
#include "webclient.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Port 0 lets the system choose a free port. The listener closes on return, so the port is free
// only until something else binds it.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}
} // namespace

class TstWebBoards : public QObject
{
    Q_OBJECT
private slots:
    void settings_data();
    void settings();
    void takenPortIsReportedAndAnotherOneWorks();
    void formShowsTheAddressAndItsQrCode();
    void qrCode();

private:
    // Shared by all tests. Each one uses a different file name inside it.
    QTemporaryDir m_dir;
};

void TstWebBoards::settings_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("serving");
    QTest::addColumn<QString>("problem");
    QTest::newRow("on by default") << "" << true << "";
    QTest::newRow("off") << "Enabled=0\n" << false << "The web boards are off.";
    QTest::newRow("port out of range") << "Port=70000\n" << false << "from 1 to 65535";
    QTest::newRow("no address") << "Address=my-laptop\n" << false << "is not an address";
}

void TstWebBoards::settings()
{
    QFETCH(QString, ini);
    // Named after the data tag, so each row gets its own ini.
    const QString file = m_dir.filePath(QTest::currentDataTag() + QString(".ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The default port may be taken on a build machine: every case but the
    // first names a free one on loopback.
    const QString where = QString("Port=%1\nAddress=127.0.0.1\n").arg(freePort());
    f.write(("[WebBoards]\n" + where + ini).toUtf8());
    f.close();
    TWebBoards boards(file);
    QFETCH(bool, serving);
    QCOMPARE(boards.IsServing(), serving);
    QFETCH(QString, problem);
    if (problem.isEmpty()) {
        QVERIFY(boards.Problem().isEmpty());
        QVERIFY(boards.BoardAddress().startsWith("http://127.0.0.1:"));
        // The running server's /api/info must report the same board address the object gives.
        QCOMPARE(Get(boards.Server()->Port(), "/api/info").Json().value("board").toString(),
                 boards.BoardAddress());
    } else {
        QVERIFY2(boards.Problem().contains(problem), qPrintable(boards.Problem()));
        // Whenever there is a problem, no address is offered.
        QVERIFY(boards.BoardAddress().isEmpty());
    }
}

void TstWebBoards::takenPortIsReportedAndAnotherOneWorks()
{
    // Holds a port for the whole test, so binding to it has to fail.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const QString file = m_dir.filePath("taken.ini");
    TWebBoards boards(file);
    TWebSettings s;
    s.Address = "127.0.0.1";
    s.Port = holder.serverPort();
    const QString problem = boards.Apply(s);
    QVERIFY2(problem.contains(QString::number(holder.serverPort())) && problem.contains("another port"),
             qPrintable(problem));
    QVERIFY(!boards.IsServing());

    // Built after the failed Apply: it shows the taken port, then follows the successful Apply to
    // ":port/board".
    TWebBoardsPanel panel(&boards);
    QVERIFY(panel.AddressLBL->text().contains(QString::number(holder.serverPort())));
    s.Port = freePort();
    QVERIFY(boards.Apply(s).isEmpty());
    QVERIFY(panel.AddressLBL->text().endsWith(QString(":%1/board").arg(s.Port)));
    // Stored: the next start uses them.
    TWebBoards again(file);
    QCOMPARE(again.Settings().Port, s.Port);
    QCOMPARE(again.Settings().Address, "127.0.0.1");
}

void TstWebBoards::formShowsTheAddressAndItsQrCode()
{
    TScriptedPrompter prompter;
    TPrompterScope scope(&prompter);
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const QString file = m_dir.filePath("form.ini");
    {
        TIniFile ini(file);
        TWebSettings s;
        s.Port = freePort();
        s.Address = "127.0.0.1";
        s.Save(ini);
    }
    TWebBoards boards(file);
    TWebBoardsForm form(&boards);
    form.show();
    QVERIFY(form.BoardLBL->text().contains(boards.BoardAddress()));
    QVERIFY(!form.QrLBL->pixmap().isNull());
    QDir().mkpath(VELLORAN_BIN_DIR "/../screenshots/web");
    form.grab().save(VELLORAN_BIN_DIR "/../screenshots/web/web-boards-form.png");

    // A taken port: said, and the dialog stays open for another.
    form.PortED->setValue(holder.serverPort());
    // OK with the held port gives one error, keeps the dialog open and clears the QR code, since
    // there is no address.
    QTest::mouseClick(form.OKBTN, Qt::LeftButton);
    QCOMPARE(prompter.errors.size(), 1);
    QVERIFY(form.isVisible());
    QVERIFY(form.QrLBL->pixmap().isNull());
    // Turning the boards off lets OK close the dialog without a second error.
    form.EnabledCB->setChecked(false);
    QTest::mouseClick(form.OKBTN, Qt::LeftButton);
    QCOMPARE(prompter.errors.size(), 1);
    QVERIFY(!form.isVisible());
    QVERIFY(!boards.IsServing());
}

void TstWebBoards::qrCode()
{
    // 4 pixels per module.
    const QImage small = QrCodeImage("http://192.168.1.20:8080/board", 4);
    QVERIFY(!small.isNull());
    QCOMPARE(small.width(), small.height());
    // Version 3 (29 modules) with the 4-module quiet zone on each side.
    QCOMPARE(small.width(), (29 + 8) * 4);
    QCOMPARE(small.pixel(0, 0), qRgb(255, 255, 255));
    // The finder pattern's dark corner right inside the quiet zone.
    QCOMPARE(small.pixel(16, 16), qRgb(0, 0, 0));
    // Text this long gives a null image.
    QVERIFY(QrCodeImage(QString(3000, 'x')).isNull());
}

QTEST_MAIN(TstWebBoards)
#include "tst_webboards.moc"
