#pragma once
#include "tstageselectform.h"

// "Elite 8": the 8 best of the Sweet 16 by the total of the Sweet 16 round.
class TElite8Form : public TStageSelectForm
{
    Q_OBJECT
public:
    explicit TElite8Form(QWidget *parent = nullptr);
    ~TElite8Form() override;
};

extern TElite8Form *Elite8Form;
