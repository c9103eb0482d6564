#pragma once
// A popup menu as assistive technology meets it. A popup menu hangs from the application
// alone, which lists its windows but no popups, so a screen reader walking down from the windows
// never finds a context menu or a button's menu: it only hears the focus move in it. A menu lent
// here hangs from the element it was opened on (a row of a list that paints its rows, the button
// that opens it), as a menu bar's menu hangs from its title: that element lists it as its child
// while it is shown, and the menu lists its items, each read by its text and pressed as choosing
// it with the keyboard does. Opened from the keyboard, it stands on its first item that can be
// chosen; with none, its first item is told as where the keys stand, greyed, so that a screen
// reader says what opened. GUI thread only.

#include <functional>

class QAbstractButton;
class QAccessibleInterface;
class QMenu;
class QWidget;

namespace MenuAccessible {

// `menu`, before it is first shown, hangs from the element `owner` gives while the menu lives
// (none: from the application, as any popup). The owner lists the menu among its children itself.
void lend(QMenu *menu, std::function<QAccessibleInterface *()> owner);

// `menu`, before it is first shown, hangs from `owner` (the control that opens it) while the menu
// lives, and is the one `shownMenu` gives for `owner` while it shows.
void hangFrom(QMenu *menu, QWidget *owner);
// The menu hung from `owner` as assistive technology meets it, while that menu shows; none else.
// The owner's own description lists it after its other children.
QAccessibleInterface *shownMenu(const QWidget *owner);

// `button`, before it is first shown, is read as a button with a menu whose press opens the menu
// as its click does, after the call that asked for it has been answered (a menu may run a loop of
// its own until it closes); it lists the menu hung from it while the menu shows. Alt+Down and
// Return open it from the keyboard as Space does.
void markMenuButton(QAbstractButton *button);
// Whether `button` was marked so.
bool isMenuButton(const QAbstractButton *button);

} // namespace MenuAccessible
