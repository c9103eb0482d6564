#include "ui/buttonkeys.h"

#include "ui/menuaccessible.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

bool isReturn(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isAltDown(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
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

// Opens the menu of `button` as the key goes down: a tool button's or a push button's own menu,
// a button marked as a menu button by a click. Not as it comes up: Alt is often let go before
// Down, and the key that comes up then is no Alt+Down.
bool openMenu(QAbstractButton *button, QKeyEvent *key)
{
    if (key->type() != QEvent::KeyPress || key->isAutoRepeat())
        return true;
    if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->menu())
        tool->showMenu();
    else if (auto *push = qobject_cast<QPushButton *>(button); push && push->menu())
        push->showMenu();
    else
        button->click();
    return true;
}

// Return reaches a window only when nothing on its way up from the focused widget took it: not
// the button itself (a push button of a dialog, a button that opens its menu with it), not a
// panel around it that gives Return its own meaning. A window's shortcut for Return takes it
// before it is a key press at all. Here, at the window, before a dialog would press its default
// button, it presses the focused button, when that button is where the key came: a field that
// Return closes with its popover gives the keyboard back to the button that opened it on the
// key's way up, and that button pressed would open the popover again.
//
// Alt+Down is taken before the button sees it: a button moves the focus with the arrows.
class ButtonWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool altDown = isAltDown(key);
        if (!altDown && !isReturn(key))
            return false;
        QWidget *focus = QApplication::focusWidget();
        auto *widget = static_cast<QWidget *>(watched);
        // A key comes first to the widget that has the keyboard, then goes up from there to its
        // window, its last stop.
        bool elsewhere = false;
        if (!altDown) {
            if (watched == focus) {
                m_pressed = event->type() == QEvent::KeyPress ? key : nullptr;
                m_pressedOn = focus;
            }
            if (widget->isWindow()) {
                elsewhere = key == m_pressed && m_pressedOn != focus;
                m_pressed = nullptr;
            }
        }
        auto *button = qobject_cast<QAbstractButton *>(focus);
        if (!button || !button->isEnabled())
            return false;
        if (altDown)
            return watched == button && ButtonKeys::opensMenu(button) && openMenu(button, key);
        if (!widget->isWindow() || button->window() != widget)
            return false;
        // Nor a dialog's default button then: the key has done what it came for.
        if (elsewhere)
            return true;
        return asSpace(button, key);
    }

private:
    // The Return press on its way up, and the widget it came to.
    const QKeyEvent *m_pressed = nullptr;
    QPointer<QWidget> m_pressedOn;
};

QPointer<ButtonWatch> &watch()
{
    static QPointer<ButtonWatch> made;
    return made;
}

void watchKeys()
{
    ButtonKeys::install();
}

} // namespace

// Made with every application object, before any window: no button is ever without the keys.
Q_COREAPP_STARTUP_FUNCTION(watchKeys)

// A static library gives the linker nothing to keep this file for but the call above; the build
// names this symbol as one every program of the interface layer needs.
extern "C" void talvorenButtonKeys()
{
}

namespace ButtonKeys {

void install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || watch())
        return;
    watch() = new ButtonWatch(application);
    application->installEventFilter(watch());
}

bool opensMenu(const QAbstractButton *button)
{
    if (const auto *tool = qobject_cast<const QToolButton *>(button); tool && tool->menu())
        return true;
    if (const auto *push = qobject_cast<const QPushButton *>(button); push && push->menu())
        return true;
    return MenuAccessible::isMenuButton(button);
}

} // namespace ButtonKeys
