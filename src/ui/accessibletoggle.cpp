#include "ui/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>

namespace {

constexpr char checkableProperty[] = "talvorenCheckable";

// A checkable button whose action is its click. Qt's own toggles the checked state behind the
// click's back, which leaves a button that shows what it is given checked while nothing changed.
class CheckableFace : public QAccessibleWidget {
public:
    explicit CheckableFace(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString said = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && said.isEmpty())
            said = button()->text();
        return said;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name != toggleAction() && name != pressAction())
            return QAccessibleWidget::doAction(name);
        if (!button()->isEnabled())
            return;
        // After the call has been answered: what the click does may take this button away.
        QMetaObject::invokeMethod(button(), &QAbstractButton::click, Qt::QueuedConnection);
    }
};

QAccessibleInterface *toggleFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *button = qobject_cast<QAbstractButton *>(object);
    return button && button->property(checkableProperty).toBool() ? new CheckableFace(button) : nullptr;
}

} // namespace

namespace Accessibility {

void markCheckBox(QAbstractButton *button)
{
    static const bool installed = (QAccessible::installFactory(toggleFactory), true);
    Q_UNUSED(installed);
    button->setProperty(checkableProperty, true);
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button); made && !dynamic_cast<CheckableFace *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace Accessibility
