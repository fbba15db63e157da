/*
 * Builds the qualifying optimiser window from a fixed window kind, records it in DNAForm while it
 * lives, and runs it modally.
 */
#include "tdnaform.h"

TDNAForm *DNAForm = nullptr;

namespace {
const TOptimiserWindowKind WindowKind{TStage::Qualifying, "DNAForm", "Generate DNA", 300, 2000, -20};
}

TDNAForm::TDNAForm(QWidget *parent) : TOptimiserForm(WindowKind, parent)
{
    DNAForm = this;
}

TDNAForm::~TDNAForm()
{
    if (DNAForm == this)
        DNAForm = nullptr;
}

bool TDNAForm::Execute(QWidget *parent)
{
    // The form lives on the stack, so the window is freed and DNAForm cleared when Execute
    // returns.
    TDNAForm form(parent);
    form.exec();
    return form.ScheduleWritten();
}
