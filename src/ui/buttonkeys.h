#pragma once
// Keys that press the program's own buttons as Space does. Qt presses a push button with Return
// only in a dialog, and a button of our own making not at all; these give the keys to a button
// made here, once, in its constructor. GUI thread only.
//
// Return and Enter (also on the keypad) press the focused button as Space would, down on the key
// and clicked as it comes up, so a button whose Space does something of its own (a menu that
// opens as it is pressed) does the same. They do so only where nothing else takes them:
// - the button itself, when it has a use of its own for Return (a dialog's push button, which
//   Qt presses; a menu button that opens with it);
// - a panel around the button that gives Return its own meaning (the word correction's, which
//   corrects wherever the keyboard is in it);
// - a window's shortcut for Return (the onboarding's "Дальше", a state page's default button);
// - a dialog with a default button (the clip sheet's "Сохранить…", a question's "Отмена"),
//   which presses that button wherever the keyboard is.
// Return with a modifier presses nothing.

class QAbstractButton;

namespace ButtonKeys {

// Return and Enter press `button` as Space does, where nothing else takes them.
void pressOnReturn(QAbstractButton *button);

// Alt+Down, as on a combo box, presses `button` (a button that opens a menu) as Space does.
void openOnAltDown(QAbstractButton *button);

} // namespace ButtonKeys
