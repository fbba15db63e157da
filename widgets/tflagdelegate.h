#pragma once
#include <QStyledItemDelegate>

// Shows a one-letter flag column ("T"/"F") as a check box: "T" ticked,
// anything else clear. One click (or the space bar) flips the flag in the
// model; there is no text editor.
class TFlagDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    // After the model accepted a flip.
    void Toggled(const QModelIndex &index);
};
