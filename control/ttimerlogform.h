#pragma once
#include <QDialog>

class QPlainTextEdit;
class TTimerLog;

// The timer log, read-only: every line the timer sent and was sent, with the
// time and the heat, for checking a disputed heat.
class TTimerLogForm : public QDialog
{
    Q_OBJECT
public:
    TTimerLogForm(const TTimerLog *log, QWidget *parent = nullptr);
    QPlainTextEdit *LogMemo;
};
