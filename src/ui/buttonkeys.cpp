#include "ui/buttonkeys.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr char returnProperty[] = "talvorenPressOnReturn";
constexpr char altDownProperty[] = "talvorenOpenOnAltDown";

// A button that shows a state and asks for another: a switch, a check box, a radio button.
bool isToggle(QAbstractButton *button)
{
    if (button->isCheckable())
        return true;
    const QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
    return face && (face->role() == QAccessible::CheckBox || face->role() == QAccessible::RadioButton);
}

// The dialog around `button` presses a default button of its own with Return.
bool dialogHasDefault(QAbstractButton *button)
{
    auto *dialog = qobject_cast<QDialog *>(button->window());
    if (!dialog)
        return false;
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    return std::any_of(buttons.cbegin(), buttons.cend(),
                       [button](QPushButton *other) { return other != button && other->isDefault() && other->isVisible(); });
}

bool takesReturn(QAbstractButton *button, const QKeyEvent *key)
{
    if (!button->property(returnProperty).toBool())
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (auto *push = qobject_cast<QPushButton *>(button); push && (push->autoDefault() || push->isDefault()))
        return false;
    return !(isToggle(button) && dialogHasDefault(button));
}

bool takesAltDown(QAbstractButton *button, const QKeyEvent *key)
{
    return button->property(altDownProperty).toBool() && key->key() == Qt::Key_Down
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

class SpaceKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (!button || !button->isEnabled() || !(takesReturn(button, key) || takesAltDown(button, key)))
            return false;
        // The key comes up on a button it did not press (the press went to a dialog, say): it
        // is not Space's to finish.
        if (event->type() == QEvent::KeyRelease && !button->isDown())
            return false;
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QCoreApplication::sendEvent(button, &space);
        event->setAccepted(space.isAccepted());
        return true;
    }
};

void watch(QAbstractButton *button, const char *property)
{
    static SpaceKeys *const keys = new SpaceKeys(QCoreApplication::instance());
    if (!button->property(returnProperty).toBool() && !button->property(altDownProperty).toBool())
        button->installEventFilter(keys);
    button->setProperty(property, true);
}

} // namespace

namespace ButtonKeys {

void pressOnReturn(QAbstractButton *button)
{
    watch(button, returnProperty);
}

void openOnAltDown(QAbstractButton *button)
{
    watch(button, altDownProperty);
}

} // namespace ButtonKeys
