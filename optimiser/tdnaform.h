#pragma once
#include "toptimiserform.h"

// "Generate DNA": the optimiser of the four qualifying rounds.
class TDNAForm : public TOptimiserForm
{
    Q_OBJECT
public:
    explicit TDNAForm(QWidget *parent = nullptr);
    ~TDNAForm() override;

    // Runs the window modally and frees it; true when a schedule was written.
    static bool Execute(QWidget *parent);
};

// The open qualifying window, null when none.
extern TDNAForm *DNAForm;
