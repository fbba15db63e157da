/*
 * Describes the Final 4 stage to TStageSelectForm: active Elite 8 racers, scored by each driver's
 * summed round-5 finishes, the FINAL4 column and 4. Only the first live form is kept in
 * Final4Form, which that same form clears on destruction.
 */
#include "tfinal4form.h"

TFinal4Form *Final4Form = nullptr;

namespace {
const TStageKind kFinal4{
    "Final4Form",
    "Final 4",
    "(IS_ACTIVE = 'T') and (Elite8 = 'T')",
    "Select sum(HEATS.FINISH) as SCORE FROM HEATS Where HEATS.RACERS = :racers and HEATS.DRIVER_ID = "
    ":DRIVER_ID and HEATS.ROUND = 5",
    "FINAL4",
    "UPDATE DRIVERS SET Final4 = 'F'",
    "SELECT Count(Final4) as csValue FROM DRIVERS Where Final4 = 'T' and IS_Active = 'T'",
    4,
};
}

TFinal4Form::TFinal4Form(QWidget *parent) : TStageSelectForm(kFinal4, parent)
{
    if (!Final4Form)
        Final4Form = this;
}

TFinal4Form::~TFinal4Form()
{
    if (Final4Form == this)
        Final4Form = nullptr;
}
