/*
 * Qt Test cases that drive TReportSystem::Execute through its output-choice dialog, PDF output,
 * preview and error paths. TPages is handed over with std::ref so the test keeps its counters.
 * Each call prints one numbered line and records the title and label of any visible progress
 * dialog. whenModal answers the next modal widget that is not a progress dialog, so it must be set
 * up before Execute blocks in a dialog. init installs a fresh TScriptedPrompter before each case,
 * and cleanup removes it; file names queued on it are where the PDFs are written.
 */
#include "environment.h"
#include "messages.h"
#include "pdftext.h"
#include "tpaintersurface.h"
#include "treportsystem.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// A page event printing one numbered line on each of pages pages, noting the
// progress text shown while it runs.
struct TPages
{
    // Number of calls after which the functor reports that no page follows; calls counts every
    // invocation.
    int pages = 3;
    int calls = 0;
    QStringList status;
    bool operator()(TReportSurface &s, int &page)
    {
        ++calls;
        // Only a progress dialog that is currently shown counts, so the status list holds what the
        // user saw while this page was produced.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible())
                status << p->windowTitle() + ": " + p->labelText();
        s.Home();
        s.ClearCells();
        s.AddCellAt(s.PrintLeft(), jLeft, 3, 0);
        s.PrintCell(QStringLiteral("Page %1").arg(page));
        s.NewLine();
        // With pages = 3, calls 1 and 2 return true and call 3 returns false, so exactly three
        // pages come out (PageCount 3 below).
        return calls < pages;
    }
};

// Answers the next modal dialog with f(dialog) once it is up.
template <typename F> void whenModal(F f)
{
    // Has no parent: it deletes itself with deleteLater once it has answered a dialog, and keeps
    // polling every 20 ms until then.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // The progress dialog is modal while pages are produced, so it is skipped to keep
            // waiting for the dialog the caller wants.
            if (qobject_cast<QProgressDialog *>(w))
                return;
            // Stopped before f runs so the same dialog, or one that f opens, is never answered a
            // second time.
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}
} // namespace

class TstReportSystem : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TScriptedPrompter m_prompter;

private slots:
    void init()
    {
        // A fresh prompter per case keeps queued file names and recorded messages from leaking
        // into the next case.
        m_prompter = TScriptedPrompter();
        SetPrompter(&m_prompter);
    }
    void cleanup() { SetPrompter(nullptr); }

    void outputChoiceThenPdf()
    {
        TPages pages;
        TReportSystem rs;
        // std::ref makes rs call this very object; a copied functor would leave pages.calls and
        // pages.status at their defaults.
        rs.SetOnPrintPage(std::ref(pages));
        const QString pdf = m_dir.filePath("choice.pdf");
        m_prompter.fileNames << pdf;
        QString title;
        whenModal([&title](QWidget *w) {
            title = w->windowTitle();
            w->findChild<QRadioButton *>("PdfRB")->click();
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QVERIFY(rs.Execute());
        QCOMPARE(title, QString("Output Options"));
        QCOMPARE(rs.PageCount(), 3);
        const QStringList text = PdfText::Pages(pdf);
        QCOMPARE(text.size(), 3);
        QCOMPARE(PdfText::Lines(text[2]), QStringList{"Page 3"});
        // On the PDF path the progress label reads "Printing page n", one entry per page.
        QCOMPARE(pages.status,
                 (QStringList{"Report Status: Printing page 1", "Report Status: Printing page 2",
                              "Report Status: Printing page 3"}));
    }

    void pdfNameAndChoiceAreKept_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // A name is only given ".pdf" when it has no extension at all; "meet.2026" keeps its own,
        // however unusual.
        QTest::newRow("no extension gets .pdf") << "report" << "report.pdf";
        QTest::newRow("extension kept") << "report.PDF" << "report.PDF";
        QTest::newRow("another extension kept") << "meet.2026" << "meet.2026";
    }

    // The file name typed without an extension, and the output choice
    // offered again at the next report.
    void pdfNameAndChoiceAreKept()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // Removing the user ini makes the first run start from the default choice, which the
        // dialog shows as Preview.
        InitEnvironmentFor(m_dir.filePath("Velloran"));
        QFile::remove(Env::UserIniFileName);
        TPages pages;
        pages.pages = 1;
        TReportSystem rs;
        rs.SetOnPrintPage(std::ref(pages));
        m_prompter.fileNames << m_dir.filePath(typed);
        whenModal([](QWidget *w) {
            QVERIFY(w->findChild<QRadioButton *>("PreviewRB")->isChecked());
            w->findChild<QRadioButton *>("PdfRB")->click();
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QVERIFY(rs.Execute());
        QCOMPARE(PdfText::Pages(m_dir.filePath(written)).size(), 1);
        QFile::remove(m_dir.filePath(written));

        // The second Execute runs with no file name queued; rejecting its dialog makes Execute
        // return false after the remembered choice has been read.
        bool pdfOffered = false;
        whenModal([&pdfOffered](QWidget *w) {
            pdfOffered = w->findChild<QRadioButton *>("PdfRB")->isChecked();
            static_cast<QDialog *>(w)->reject();
        });
        QVERIFY(!rs.Execute());
        QVERIFY(pdfOffered);
    }

    void cancelledChoicePrintsNothing()
    {
        TPages pages;
        TReportSystem rs;
        rs.SetOnPrintPage(std::ref(pages));
        // Rejecting the output choice ends Execute with false before any page event runs.
        whenModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
        QVERIFY(!rs.Execute());
        QCOMPARE(pages.calls, 0);

        // No file name for the PDF: nothing either.
        rs.Destination = TReportSystem::rdPdfFile;
        // With the destination already set to PDF, the earlier whenModal has fired and is gone, so
        // this run must end without showing any dialog.
        QVERIFY(!rs.Execute());
        QCOMPARE(pages.calls, 0);
    }

    void previewGeneratesThenShows()
    {
        TPages pages;
        TReportSystem rs;
        rs.Destination = TReportSystem::rdPreview;
        rs.SetOnPrintPage(std::ref(pages));
        QString title;
        qreal zoom = 0;
        int previewPages = 0;
        whenModal([&](QWidget *w) {
            title = w->windowTitle();
            if (auto *preview = w->findChild<QPrintPreviewWidget *>()) {
                zoom = preview->zoomFactor();
                previewPages = preview->pageCount();
            }
            static_cast<QDialog *>(w)->reject();
        });
        QVERIFY(rs.Execute());
        QCOMPARE(title, QString("Report Preview"));
        // The preview opens at zoom factor 1.0 and holds all three generated pages.
        QCOMPARE(zoom, 1.0);
        QCOMPARE(previewPages, 3);
        // Generated once; the preview repaints from the kept pages.
        QCOMPARE(pages.calls, 3);
        // While the preview pages are generated, the label reads "Generating" rather than
        // "Printing".
        QCOMPARE(pages.status.first(), QString("Report Status: Generating page 1"));
        // PageText takes a zero-based index: index 1 is the second page, "Page 2".
        QCOMPARE(rs.LastPages()->PageText(1), QStringList{"Page 2"});
    }

    void errorOfTheReportReachesTheCaller()
    {
        TReportSystem rs;
        rs.Destination = TReportSystem::rdPdfFile;
        rs.PdfFileName = m_dir.filePath("broken.pdf");
        int calls = 0;
        // Throws on the second page, after one page has already been written.
        rs.SetOnPrintPage([&calls](TReportSurface &, int &) -> bool {
            if (++calls == 2)
                throw std::runtime_error("conversion failed");
            return true;
        });
        // The page event's own exception type passes out of Execute unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, rs.Execute());
        QCOMPARE(calls, 2);
        // No half-written file is left behind as if it were the report.
        QVERIFY(!QFile::exists(rs.PdfFileName));

        // A file that cannot be written is an error too, before any page.
        rs.PdfFileName = m_dir.filePath("missing/folder/x.pdf");
        calls = 0;
        // EReportError is raised for the unwritable path before the page event is first called.
        QVERIFY_THROWS_EXCEPTION(EReportError, rs.Execute());
        QCOMPARE(calls, 0);
    }
};

QTEST_MAIN(TstReportSystem)
#include "tst_reportsystem.moc"
