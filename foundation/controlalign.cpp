/*
 * Emulates side and client alignment of child widgets. SetControlAlign stores the alignment as a
 * dynamic property on the control and places it once. A TAlignFollower installed on the parent
 * then re-places every direct child carrying that property on each resize. Each parent gets one
 * follower, marked by a second property, and the follower is parented to the parent so it is
 * deleted along with it.
 */
#include "controlalign.h"

#include <QEvent>
#include <QWidget>

namespace {
const char *const kAlignProperty = "controlAlign";

void place(QWidget *control)
{
    // A control without a parent has no rect to follow, so it is left where it is.
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return;
    const QRect r = parent->rect();
    switch (TAlign(control->property(kAlignProperty).toInt())) {
    case TAlign::alNone:
        break;
    case TAlign::alTop:
        control->setGeometry(0, 0, r.width(), control->height());
        break;
    case TAlign::alBottom:
        control->setGeometry(0, r.height() - control->height(), r.width(), control->height());
        break;
    case TAlign::alLeft:
        control->setGeometry(0, 0, control->width(), r.height());
        break;
    case TAlign::alRight:
        control->setGeometry(r.width() - control->width(), 0, control->width(), r.height());
        break;
    case TAlign::alClient:
        control->setGeometry(r);
        break;
    }
}

// Re-places the aligned children of one parent on its resizes.
class TAlignFollower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            for (QWidget *child :
                 static_cast<QWidget *>(watched)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child->property(kAlignProperty).isValid())
                    place(child);
        // Returning false lets the parent still receive its resize event as usual.
        return false;
    }
};
} // namespace

void SetControlAlign(QWidget *control, TAlign alignment)
{
    QWidget *parent = control->parentWidget();
    if (alignment == TAlign::alNone) {
        // Clearing the property makes the follower skip this child; the follower itself stays
        // installed on the parent.
        control->setProperty(kAlignProperty, QVariant());
        return;
    }
    control->setProperty(kAlignProperty, int(alignment));
    if (!parent)
        return;
    if (!parent->property("controlAlignFollowed").toBool()) {
        parent->setProperty("controlAlignFollowed", true);
        parent->installEventFilter(new TAlignFollower(parent));
    }
    place(control);
}
