/*
 * Describes the Elite 8 stage to TStageSelectForm: active non-dummy Sweet 16 racers, scored by
 * each driver's summed round-4 finishes, the ELITE8 column and 8. Only the first live form is kept
 * in Elite8Form, which that same form clears on destruction.
 */
#include "telite8form.h"

TElite8Form *Elite8Form = nullptr;

namespace {
const TStageKind kElite8{
    "Elite8Form",
    "Elite 8",
    "(IS_ACTIVE = 'T') and (DUMMY_CAR = 'F') and (SWEET16 = 'T')",
    "Select sum(HEATS.FINISH) as SCORE FROM HEATS Where HEATS.RACERS = :racers and HEATS.DRIVER_ID = "
    ":DRIVER_ID and HEATS.ROUND = 4",
    "ELITE8",
    "UPDATE DRIVERS SET ELITE8 = 'F'",
    "SELECT Count(Elite8) as csValue FROM DRIVERS Where Elite8 = 'T' and IS_Active = 'T'",
    8,
};
}

TElite8Form::TElite8Form(QWidget *parent) : TStageSelectForm(kElite8, parent)
{
    if (!Elite8Form)
        Elite8Form = this;
}

TElite8Form::~TElite8Form()
{
    if (Elite8Form == this)
        Elite8Form = nullptr;
}
