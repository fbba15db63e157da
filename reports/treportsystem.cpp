/*
 * Drives one report run from the output choice to the finished output. Execute picks a
 * destination, asking the operator when Destination is rdAsk, then either streams pages to a
 * printer or PDF file through runOnPrinter, or builds every page with generateForPreview and lets
 * the preview dialog repaint them from the stored TPainterSurface. Both loops call the connected
 * page event once per page until it returns false, begin a new surface page before each page after
 * the first, and stop when the progress window's Cancel is pressed. Execute resets m_pageCount,
 * which then counts the pages produced.
 */
#include "treportsystem.h"

#include "environment.h"
#include "inifile.h"

#include "messages.h"
#include "tpaintersurface.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The progress window: one label naming the page being produced, and Cancel.
class TStatus
{
public:
    TStatus(const QString &title, const QString &text) : m_text(text)
    {
        m_dialog.setWindowTitle(title);
        // A 0..0 range shows a busy indicator, because the number of pages is not known in
        // advance.
        m_dialog.setRange(0, 0);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setWindowModality(Qt::ApplicationModal);
    }
    // Returns false when the operator pressed Cancel.
    bool Page(int n)
    {
        m_dialog.setLabelText(QString(m_text).replace(QLatin1String("%p"), QString::number(n)));
        if (!m_dialog.isVisible())
            m_dialog.show();
        // Processing events here is what lets a press of Cancel be seen between pages, since the
        // report runs on the GUI thread.
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QString m_text;
    QProgressDialog m_dialog;
};

QSizeF paperInches(const QPrinter &printer)
{
    // fullRect is the whole sheet, matching the surface's origin at the paper's top left corner.
    return printer.pageLayout().fullRect(QPageLayout::Inch).size();
}

void setUpPrinter(QPrinter &printer)
{
    // Full-page mode puts the painter's origin at the paper corner rather than at the printable
    // area, which is what RenderPage expects.
    printer.setFullPage(true);
}
} // namespace

TReportSystem::TReportSystem(QObject *parent) : QObject(parent)
{
}

TReportSystem::TDestination TReportSystem::askDestination()
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("OutputOptions"));
    dialog.setWindowTitle(OutputOptionsTitle);
    auto *layout = new QVBoxLayout(&dialog);
    auto *box = new QGroupBox(QStringLiteral("Report Destination"), &dialog);
    auto *boxLayout = new QVBoxLayout(box);
    auto *printer = new QRadioButton(QStringLiteral("Printer"), box);
    auto *preview = new QRadioButton(QStringLiteral("Preview"), box);
    auto *pdf = new QRadioButton(QStringLiteral("PDF File"), box);
    printer->setObjectName(QStringLiteral("PrinterRB"));
    preview->setObjectName(QStringLiteral("PreviewRB"));
    pdf->setObjectName(QStringLiteral("PdfRB"));
    boxLayout->addWidget(printer);
    boxLayout->addWidget(preview);
    boxLayout->addWidget(pdf);
    // The choice made last time is offered again (kept in the settings file).
    const TDestination last = TDestination(TIniFile(Env::UserIniFileName).ReadInteger("Reports", "Destination", rdPreview));
    (last == rdPrinter ? printer : last == rdPdfFile ? pdf : preview)->setChecked(true);
    layout->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancelling or closing the dialog returns rdAsk, which Execute treats as cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return rdAsk;
    const TDestination chosen = printer->isChecked() ? rdPrinter : pdf->isChecked() ? rdPdfFile : rdPreview;
    // The choice is saved only when a settings file name is known.
    if (!Env::UserIniFileName.isEmpty())
        TIniFile(Env::UserIniFileName).WriteInteger("Reports", "Destination", chosen);
    return chosen;
}

bool TReportSystem::Execute()
{
    m_pageCount = 0;
    // Checking first means no dialog is shown for a run that cannot produce pages.
    if (!m_onPrintPage)
        throw EReportError("No report is connected to the report system");
    TDestination d = Destination == rdAsk ? askDestination() : Destination;
    switch (d) {
    case rdAsk:
        return false;
    case rdPrinter: {
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer);
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        return runOnPrinter(printer);
    }
    case rdPdfFile: {
        QString name = PdfFileName;
        if (name.isEmpty())
            name = Prompter().SaveFileName(QApplication::activeWindow(), QStringLiteral("Save Report as PDF"),
                                           QDir::homePath(), QStringLiteral("PDF files (*.pdf)"));
        // An empty name here means the operator cancelled the file dialog.
        if (name.isEmpty())
            return false;
        // A name typed without an extension still makes a file a viewer opens.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        // Written beside the target and renamed when complete: a failed or
        // cancelled run neither leaves half a report nor destroys an older file.
        const QString part = name + QStringLiteral(".part");
        bool done = false;
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(part);
            printer.setPageSize(QPageSize(QPageSize::Letter));
            printer.setPageMargins(QMarginsF(0, 0, 0, 0));
            setUpPrinter(printer);
            try {
                done = runOnPrinter(printer);
            } catch (...) {
                QFile::remove(part);
                throw;
            }
        }
        if (done) {
            // The older file is removed first because QFile::rename does not overwrite an existing
            // file.
            QFile::remove(name);
            done = QFile::rename(part, name);
            if (!done)
                throw EReportError(QStringLiteral("Cannot write the file %1").arg(name).toStdString());
        }
        // This also removes the part file when the run did not complete; after a successful rename
        // nothing is left to remove.
        QFile::remove(part);
        return done;
    }
    case rdPreview: {
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer);
        if (!generateForPreview(printer))
            return false;
        QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
        dialog.setWindowTitle(PreviewTitle);
        // The zoom is set on the preview widget inside the dialog; PreviewZoom 100 gives factor
        // 1.0.
        if (auto *widget = dialog.findChild<QPrintPreviewWidget *>()) {
            widget->setZoomMode(QPrintPreviewWidget::CustomZoom);
            widget->setZoomFactor(PreviewZoom / 100.0);
        }
        // Copying the shared pointer into the lambda keeps these pages alive for repaints even if
        // a later run replaces m_pages.
        const auto pages = m_pages;
        connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [pages](QPrinter *p) {
            QPainter painter(p);
            for (int i = 0; i < pages->PageCount(); ++i) {
                // A printer page break comes between pages, never before the first.
                if (i > 0)
                    p->newPage();
                pages->RenderPage(i, painter, p->resolution(), p->resolution());
            }
        });
        dialog.exec();
        // Once the preview has been shown the result is true, whether or not the operator printed
        // from it.
        return true;
    }
    }
    return false;
}

// Generates and prints page by page, so the printer starts on the first page
// while the report is still laying out the next.
bool TReportSystem::runOnPrinter(QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        QString file = printer.outputFileName();
        // The message names the file the operator chose, without the ".part" suffix that Execute
        // adds.
        file.chop(QStringLiteral(".part").size());
        throw EReportError(printer.outputFormat() == QPrinter::PdfFormat
                               ? QStringLiteral("Cannot write the file %1").arg(file).toStdString()
                               : std::string("The printer could not be started"));
    }
    TStatus status(StatusTitle, StatusPrinting);
    m_pages = std::make_shared<TPainterSurface>(paperInches(printer));
    int page = 1;
    bool more = true;
    try {
        while (more) {
            if (!status.Page(page)) {
                printer.abort();
                return false;
            }
            // Page 1 uses the page the surface constructor began; each later page opens a new page
            // on both the surface and the printer.
            if (m_pageCount > 0) {
                m_pages->BeginPage();
                printer.newPage();
            }
            // The page number is passed by reference, so the event can change the number shown in
            // the next status label.
            more = m_onPrintPage(*m_pages, page);
            // The surface page is selected by m_pageCount, which counts pages produced, not by the
            // page number the event may have changed.
            m_pages->RenderPage(m_pageCount, painter, printer.resolution(), printer.resolution());
            ++m_pageCount;
            ++page;
        }
    } catch (...) {
        // The partial job is abandoned before the exception reaches Execute, which then removes
        // the PDF part file.
        printer.abort();
        throw;
    }
    // Ending the painter finishes the job, and its result becomes Execute's result.
    return painter.end();
}

bool TReportSystem::generateForPreview(QPrinter &printer)
{
    TStatus status(StatusTitle, StatusGenerating);
    m_pages = std::make_shared<TPainterSurface>(paperInches(printer));
    int page = 1;
    bool more = true;
    while (more) {
        // A cancel during generation discards the pages and the preview is not opened.
        if (!status.Page(page))
            return false;
        if (m_pageCount > 0)
            m_pages->BeginPage();
        more = m_onPrintPage(*m_pages, page);
        ++m_pageCount;
        ++page;
    }
    return true;
}
