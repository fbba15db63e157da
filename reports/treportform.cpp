/*
 * Builds the staging sheet selection dialog and prints the chosen sheet. Seven buttons carry tags
 * 1..7 and share one click handler; PrintReport opens the data module's heat line-up query for
 * that round, runs a TClientReport through the dialog's own report system, and disconnects the
 * page event before the report goes out of scope.
 */
#include "treportform.h"

#include "messages.h"
#include "persistence.h"
#include "taworkfrm.h"
#include "tclientreport.h"
#include "tdmo.h"
#include "treportsystem.h"

#include <QGridLayout>
#include <QMenuBar>
#include <QPushButton>

TReportForm::TReportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportForm"));
    setWindowTitle(QStringLiteral("Report Selection Form"));
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    Close1 = MainMenu->addAction(QStringLiteral("Close"));
    Close1->setObjectName(QStringLiteral("Close1"));
    Format1 = MainMenu->addAction(QStringLiteral("Format"));
    Format1->setObjectName(QStringLiteral("Format1"));
    ReportSystem = new TReportSystem(this);
    ReportSystem->setObjectName(QStringLiteral("ReportSystem"));

    auto *grid = new QGridLayout(this);
    grid->setMenuBar(MainMenu);
    const std::pair<const char *, QPushButton **> buttons[] = {
        {"Round 1", &Round1BTN},   {"Round 2", &Round2BTN}, {"Round 3", &Round3BTN}, {"Round 4", &Round4BTN},
        {"Sweet 16", &Sweet16BTN}, {"Elite 8", &Elite8BTN}, {"Final 4", &Final4BTN}};
    // Tags start at 1, so the tag minus one is the query's round parameter, e.g. Sweet 16 has tag
    // 5 and round 4.
    int tag = 1;
    for (const auto &[caption, button] : buttons) {
        *button = new QPushButton(QLatin1String(caption), this);
        (*button)->setObjectName(QString(QLatin1String(caption)).remove(' ') + "BTN");
        (*button)->setProperty("tag", tag);
        (*button)->setAutoDefault(false);
        // Rounds on the first row, stages on the second.
        grid->addWidget(*button, tag <= 4 ? 0 : 1, tag <= 4 ? tag - 1 : tag - 5);
        connect(*button, &QPushButton::clicked, this, &TReportForm::ReportBTNClick);
        ++tag;
    }
    connect(Close1, &QAction::triggered, this, &TReportForm::Close1Click);
    connect(Format1, &QAction::triggered, this, &TReportForm::Format1Click);
}

void TReportForm::ReportBTNClick()
{
    const QObject *button = sender();
    // A call without a sender gives tag 0, which PrintReport refuses as a bad number.
    PrintReport(button ? ControlTag(button) : 0);
}

void TReportForm::PrintReport(int tag)
{
    if (tag == 8)
        return;
    if (tag < 1 || tag > 7) {
        ShowMsg(QStringLiteral("Bad Number"));
        return;
    }
    if (!DMO) {
        ShowError(QStringLiteral("No race database is open"));
        return;
    }
    try {
        TcsQuery &q = DMO->HeatLineupQ;
        // The query is closed before its parameters change, since they take effect only when it is
        // opened again.
        q.Close();
        q.SetParam(QStringLiteral("racers"), DMO->RacerCount);
        q.SetParam(QStringLiteral("round"), tag - 1);
        q.Open();
        q.First();
        bool didNotFit = false;
        {
            TClientReport report(tag, aWorkFrm, &q, this);
            ReportSystem->SetOnPrintPage(
                [&report](TReportSurface &surface, int &page) { return report.PrintPage(surface, page); });
            struct Disconnect
            {
                TReportSystem *rs;
                ~Disconnect() { rs->SetOnPrintPage(nullptr); }
            } disconnect{ReportSystem};
            ReportSystem->Execute();
            // Read inside the block, because the report is destroyed at the closing brace.
            didNotFit = report.BodyDidNotFit();
        }
        q.Close();
        if (didNotFit)
            ShowMsg(ReportDidNotFitText());
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TReportForm::Close1Click()
{
    close();
}

void TReportForm::Format1Click()
{
    ShowReportFormat();
}

void ShowStagingSheets(QWidget *parent)
{
    TReportForm form(parent);
    form.exec();
}
