#include "ui/buttonkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr char returnProperty[] = "talvorenPressOnReturn";
constexpr char altDownProperty[] = "talvorenOpenOnAltDown";

bool isReturn(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isAltDown(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

// The dialog around `button` presses a default button of its own with Return.
bool dialogHasDefault(const QAbstractButton *button)
{
    auto *dialog = qobject_cast<QDialog *>(button->window());
    if (!dialog)
        return false;
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    return std::any_of(buttons.cbegin(), buttons.cend(),
                       [](const QPushButton *other) { return other->isDefault() && other->isVisible(); });
}

// `key` goes to `button` as Space would; true when the button took it.
bool asSpace(QAbstractButton *button, QKeyEvent *key)
{
    // The key comes up on a button it did not press (the press went elsewhere): it is not
    // Space's to finish.
    if (key->type() == QEvent::KeyRelease && !button->isDown())
        return false;
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(button, &space);
    key->setAccepted(space.isAccepted());
    return true;
}

// Return reaches a window only when nothing on its way up from the focused widget took it: not
// the button itself (a push button of a dialog, a button that opens its menu with it), not a
// panel around it that gives Return its own meaning. A window's shortcut for Return takes it
// before it is a key press at all. Here, at the window, it presses the focused button of ours,
// unless the window is a dialog whose default button is there for it.
class ReturnWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        if (!watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isReturn(key))
            return false;
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (!button || button->window() != watched || !button->property(returnProperty).toBool()
            || !button->isEnabled() || dialogHasDefault(button))
            return false;
        return asSpace(button, key);
    }
};

// Alt+Down on a button that opens a menu: the combo box's key, which nothing else claims.
class AltDown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (!button || !button->isEnabled() || !isAltDown(key))
            return false;
        return asSpace(button, key);
    }
};

} // namespace

namespace ButtonKeys {

void pressOnReturn(QAbstractButton *button)
{
    static ReturnWatch *const watch = [] {
        auto *made = new ReturnWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(watch);
    button->setProperty(returnProperty, true);
}

void openOnAltDown(QAbstractButton *button)
{
    static AltDown *const keys = new AltDown(QCoreApplication::instance());
    if (!button->property(altDownProperty).toBool())
        button->installEventFilter(keys);
    button->setProperty(altDownProperty, true);
}

} // namespace ButtonKeys
