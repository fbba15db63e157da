/*
 * Builds the Sweet 16 optimiser window from a fixed window kind, records it in DNA16Form while it
 * lives, and runs it modally.
 */
#include "tdna16form.h"

TDNA16Form *DNA16Form = nullptr;

namespace {
const TOptimiserWindowKind WindowKind{TStage::Sweet16, "DNA16Form", "Generate Sweet 16 DNA", 30, 1000, 0};
}

TDNA16Form::TDNA16Form(QWidget *parent) : TOptimiserForm(WindowKind, parent)
{
    DNA16Form = this;
}

TDNA16Form::~TDNA16Form()
{
    // The record is cleared only while it still points here, so a later window's record survives.
    if (DNA16Form == this)
        DNA16Form = nullptr;
}

bool TDNA16Form::Execute(QWidget *parent)
{
    TDNA16Form form(parent);
    form.exec();
    return form.ScheduleWritten();
}
