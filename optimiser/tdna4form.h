#pragma once
#include "toptimiserform.h"

// "Generate Final 4 DNA": the Final 4 stage optimiser.
class TDNA4Form : public TOptimiserForm
{
    Q_OBJECT
public:
    explicit TDNA4Form(QWidget *parent = nullptr);
    ~TDNA4Form() override;

    // Runs the window modally and frees it; true when a schedule was written.
    static bool Execute(QWidget *parent);
};

// The open Final 4 window, null when none.
extern TDNA4Form *DNA4Form;
