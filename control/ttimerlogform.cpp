/*
 * Shows the timer log read-only in a fixed-width, unwrapped text box with a Close button. When the
 * log names a file that opens, the file's whole text is shown. Otherwise each in-memory entry is
 * formatted into one line. The view then scrolls to the end so the newest lines are in sight.
 */
#include "ttimerlogform.h"

#include "ttimerlog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TTimerLogForm::TTimerLogForm(const TTimerLog *log, QWidget *parent) : QDialog(parent)
{
    setObjectName("TimerLogForm");
    setWindowTitle("Timer Log");
    resize(760, 480);
    auto *lay = new QVBoxLayout(this);
    LogMemo = new QPlainTextEdit(this);
    LogMemo->setObjectName("LogMemo");
    LogMemo->setReadOnly(true);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lay->addWidget(LogMemo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);

    // The file holds every meet's lines; without one, what this run saw.
    QFile f(log->FileName());
    // A named file that fails to open falls back to the entries instead of reporting an error.
    if (!log->FileName().isEmpty() && f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        LogMemo->setPlainText(QString::fromUtf8(f.readAll()));
    } else {
        QStringList lines;
        for (const TTimerLog::Entry &e : log->Entries())
            lines << TTimerLog::Format(e);
        LogMemo->setPlainText(lines.join('\n'));
    }
    LogMemo->moveCursor(QTextCursor::End);
}
