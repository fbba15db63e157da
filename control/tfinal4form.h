#pragma once
#include "tstageselectform.h"

// "Final 4": the 4 best of the Elite 8 by the total of the Elite 8 round.
class TFinal4Form : public TStageSelectForm
{
    Q_OBJECT
public:
    explicit TFinal4Form(QWidget *parent = nullptr);
    ~TFinal4Form() override;
};

extern TFinal4Form *Final4Form;
