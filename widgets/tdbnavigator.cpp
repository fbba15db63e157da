/*
 * Builds six tool buttons from a table and turns each click into a new current row on the attached
 * grid. Click takes the target from the current row (0 when there is none) plus or minus one or
 * the page step, or from either end. It then clamps the target to the loaded rows. The grid is
 * held by QPointer, so clicks do nothing once it is gone.
 */
#include "tdbnavigator.h"
#include "tdbgrid.h"

#include <QHBoxLayout>
#include <QToolButton>

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    struct Spec
    {
        const char *name;
        const char *text;
        const char *hint;
    };
    // The table's order matches the Button enum, so the loop index doubles as the Button value
    // passed to Click.
    static const Spec specs[6] = {
        {"First", "|<", "Move to first record"},   {"PriorPage", "<<", "Move backward 10 records"},
        {"Prior", "<", "Move to prior record"},    {"Next", ">", "Move to next record"},
        {"NextPage", ">>", "Move forward 10 records"}, {"Last", ">|", "Move to last record"},
    };
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    for (int i = 0; i < 6; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(specs[i].name));
        b->setText(QLatin1String(specs[i].text));
        b->setToolTip(QLatin1String(specs[i].hint));
        b->setMinimumWidth(26);
        connect(b, &QToolButton::clicked, this, [this, i] { Click(Button(i)); });
        lay->addWidget(b);
        m_buttons[i] = b;
    }
}

void TDBNavigator::SetGrid(TDBGrid *grid)
{
    m_grid = grid;
}

void TDBNavigator::Click(Button b)
{
    if (!m_grid)
        return;
    // Forward page moves and Last load every chunk first, so they can reach the true last record.
    // Backward moves only use rows already loaded.
    if (b == Last || b == NextPage)
        m_grid->FetchAll();
    if (m_grid->RowCount() == 0)
        return;
    const int last = m_grid->RowCount() - 1;
    const int cur = qMax(0, m_grid->CurrentRow());
    int row = cur;
    switch (b) {
    case First: row = 0; break;
    case PriorPage: row = cur - m_pageStep; break;
    case Prior: row = cur - 1; break;
    case Next: row = cur + 1; break;
    case NextPage: row = cur + m_pageStep; break;
    case Last: row = last; break;
    }
    m_grid->SetCurrentRow(qBound(0, row, last));
    // Focus goes back to the grid so that the keyboard acts on the row just selected.
    m_grid->setFocus();
}
