#pragma once
#include <QPointer>
#include <QWidget>

class QToolButton;
class TDBGrid;

// The six-button record navigator: first, back a page, prior, next, forward a
// page, last. It moves the current row of its grid.
class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, PriorPage, Prior, Next, NextPage, Last };

    explicit TDBNavigator(QWidget *parent = nullptr);
    void SetGrid(TDBGrid *grid);
    int PageStep() const { return m_pageStep; }
    void SetPageStep(int rows) { m_pageStep = qMax(1, rows); }
    QToolButton *ButtonAt(Button b) const { return m_buttons[b]; }
    void Click(Button b);

private:
    QPointer<TDBGrid> m_grid;
    QToolButton *m_buttons[6];
    int m_pageStep = 10;
};
