#pragma once
#include "toptimiserform.h"

// "Generate Elite 8 DNA": the Elite 8 stage optimiser.
class TDNA8Form : public TOptimiserForm
{
    Q_OBJECT
public:
    explicit TDNA8Form(QWidget *parent = nullptr);
    ~TDNA8Form() override;

    // Runs the window modally and frees it; true when a schedule was written.
    static bool Execute(QWidget *parent);
};

// The open Elite 8 window, null when none.
extern TDNA8Form *DNA8Form;
