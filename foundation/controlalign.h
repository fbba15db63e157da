#pragma once

class QWidget;

// Where a control sits in its parent, kept as the parent is resized.
enum class TAlign
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient
};

// Places control along one side of its parent (keeping its height or width),
// or over the whole parent, and keeps it there when the parent is resized.
// alNone leaves the control where it is and stops following the parent.
void SetControlAlign(QWidget *control, TAlign alignment);
