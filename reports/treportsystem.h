#pragma once
#include "treportsurface.h"

#include <QObject>
#include <QString>
#include <functional>

class QPrinter;
class TPainterSurface;

// Runs a report: offers the output choice, then calls the page event once for
// every page until it returns false, showing the progress, and sends the pages
// to the printer, the preview or a PDF file.
class TReportSystem : public QObject
{
    Q_OBJECT
public:
    enum TDestination
    {
        rdAsk,
        rdPrinter,
        rdPreview,
        rdPdfFile
    };
    // The page event: (surface, page number) -> another page follows.
    using TPageEvent = std::function<bool(TReportSurface &, int &)>;

    explicit TReportSystem(QObject *parent = nullptr);

    void SetOnPrintPage(TPageEvent event) { m_onPrintPage = std::move(event); }
    bool HasPageEvent() const { return bool(m_onPrintPage); }

    // rdAsk shows "Output Options"; the others skip it (tests, batch use).
    TDestination Destination = rdAsk;
    // For rdPdfFile; when empty the operator is asked for a file name.
    QString PdfFileName;

    QString OutputOptionsTitle = QStringLiteral("Output Options");
    QString PreviewTitle = QStringLiteral("Report Preview");
    QString StatusTitle = QStringLiteral("Report Status");
    QString StatusPrinting = QStringLiteral("Printing page %p");
    QString StatusGenerating = QStringLiteral("Generating page %p");
    int PreviewZoom = 100; // percent
    int ScaleX = 100;      // percent; only 100 is produced
    int ScaleY = 100;

    // Returns false when the operator cancelled the output choice, the printer
    // dialog, the file name or the progress. Errors of the page event (and a
    // printer or file that cannot be opened) are thrown after the output is
    // abandoned.
    bool Execute();

    // Pages produced by the last run.
    int PageCount() const { return m_pageCount; }
    // The last run's pages (the preview keeps them to repaint).
    const TPainterSurface *LastPages() const { return m_pages.get(); }

private:
    TDestination askDestination();
    bool runOnPrinter(QPrinter &printer);
    bool generateForPreview(QPrinter &printer);

    TPageEvent m_onPrintPage;
    int m_pageCount = 0;
    std::shared_ptr<TPainterSurface> m_pages;
};
