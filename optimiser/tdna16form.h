#pragma once
#include "toptimiserform.h"

// "Generate Sweet 16 DNA": the Sweet 16 stage optimiser.
class TDNA16Form : public TOptimiserForm
{
    Q_OBJECT
public:
    explicit TDNA16Form(QWidget *parent = nullptr);
    ~TDNA16Form() override;

    // Runs the window modally and frees it; true when a schedule was written.
    static bool Execute(QWidget *parent);
};

// The open Sweet 16 window, null when none.
extern TDNA16Form *DNA16Form;
