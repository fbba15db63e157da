/*
 * Builds the Elite 8 optimiser window from a fixed window kind, records it in DNA8Form while it
 * lives, and runs it modally.
 */
#include "tdna8form.h"

TDNA8Form *DNA8Form = nullptr;

namespace {
const TOptimiserWindowKind WindowKind{TStage::Elite8, "DNA8Form", "Generate Elite 8 DNA", 15, 2000, 0};
}

TDNA8Form::TDNA8Form(QWidget *parent) : TOptimiserForm(WindowKind, parent)
{
    DNA8Form = this;
}

TDNA8Form::~TDNA8Form()
{
    // The record is cleared only while it still points here, so a later window's record survives.
    if (DNA8Form == this)
        DNA8Form = nullptr;
}

bool TDNA8Form::Execute(QWidget *parent)
{
    TDNA8Form form(parent);
    form.exec();
    return form.ScheduleWritten();
}
