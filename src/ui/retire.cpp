#include "ui/retire.h"

#include <QLayout>
#include <QWidget>

namespace {

// Takes `widget` out of `layout` or out of a layout nested in it.
bool takeOutOfLayout(QLayout *layout, QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget) {
            delete layout->takeAt(i);
            return true;
        }
        if (QLayout *inner = item->layout(); inner && takeOutOfLayout(inner, widget))
            return true;
    }
    return false;
}

} // namespace

namespace Retire {

void widget(QWidget *leaving)
{
    if (!leaving)
        return;
    leaving->hide();
    if (QWidget *parent = leaving->parentWidget(); parent && parent->layout())
        takeOutOfLayout(parent->layout(), leaving);
    leaving->deleteLater();
}

} // namespace Retire
