/*
 * Builds the Final 4 optimiser window from a fixed window kind, records it in DNA4Form while it
 * lives, and runs it modally.
 */
#include "tdna4form.h"

TDNA4Form *DNA4Form = nullptr;

namespace {
const TOptimiserWindowKind WindowKind{TStage::Final4, "DNA4Form", "Generate Final 4 DNA", 15, 1000, 0};
}

TDNA4Form::TDNA4Form(QWidget *parent) : TOptimiserForm(WindowKind, parent)
{
    DNA4Form = this;
}

TDNA4Form::~TDNA4Form()
{
    if (DNA4Form == this)
        DNA4Form = nullptr;
}

bool TDNA4Form::Execute(QWidget *parent)
{
    TDNA4Form form(parent);
    form.exec();
    // Read after exec returns, before the form on the stack is destroyed and DNA4Form is cleared.
    return form.ScheduleWritten();
}
