/*
 * Draws a "T"/"F" flag cell as a centred check box over the normal item background. It flips the
 * stored letter on a left-button release inside the cell or on a Space key press. paint clears the
 * text so only the box shows, and ticks it only for exactly "T". editorEvent writes the opposite
 * letter through setData, only for editable cells, and emits Toggled when the model accepts the
 * change.
 */
#include "tflagdelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The indicator size comes from the style, and the box is centred in the cell with the layout
// direction taken into account.
QRect checkRect(const QStyleOptionViewItem &option)
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionButton box;
    const QRect r = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, r.size(), option.rect);
}
}

void TFlagDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem bg = option;
    initStyleOption(&bg, index);
    bg.text.clear();
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &bg, painter, option.widget);

    QStyleOptionButton box;
    box.rect = checkRect(option);
    box.state = QStyle::State_Enabled;
    // A disabled cell draws its box without State_Enabled, so the style shows it greyed.
    if (!(option.state & QStyle::State_Enabled))
        box.state = QStyle::State_None;
    box.state |= index.data(Qt::EditRole).toString() == QLatin1String("T") ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
}

bool TFlagDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    bool flip = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *me = static_cast<QMouseEvent *>(event);
        // A release anywhere in the cell flips the flag, not only a release on the box.
        flip = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The press/release pair already flipped it; swallow the double click.
        return true;
    case QEvent::KeyPress:
        flip = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
        break;
    default:
        break;
    }
    // Returning false leaves the event to the view, as it is for every other event, a non-editable
    // cell or a rejected write.
    if (!flip || !(model->flags(index) & Qt::ItemIsEditable))
        return false;
    // Any value other than "T", including an empty one, counts as off, so the flip writes "T".
    const bool on = index.data(Qt::EditRole).toString() == QLatin1String("T");
    if (!model->setData(index, on ? QStringLiteral("F") : QStringLiteral("T"), Qt::EditRole))
        return false;
    emit Toggled(index);
    return true;
}
