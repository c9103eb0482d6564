#pragma once
// Keys that press the program's own buttons as Space does. Qt presses a push button with Return
// only in a dialog, and a button of our own making not at all; these give the keys to a button
// made here, once, in its constructor. GUI thread only.
//
// Return and Enter (also on the keypad) press the focused button as Space would, down on the key
// and clicked as it comes up, so a button whose Space does something of its own (a menu that
// opens as it is pressed) does the same. They are left alone where they mean something else:
// - a push button that Qt presses itself (a dialog's button, the default one) keeps Qt's way;
// - a window that gives Return its own shortcut (the onboarding's "Дальше", a state page's
//   default button) takes the key before any button sees it;
// - a toggle (a switch, a check box, a radio button) in a dialog with a default button leaves
//   the key to the dialog, whose default button it presses, as toggles do in every dialog.
// Return with a modifier presses nothing.

class QAbstractButton;

namespace ButtonKeys {

// Return and Enter press `button` as Space does, where nothing else takes them.
void pressOnReturn(QAbstractButton *button);

// Alt+Down, as on a combo box, presses `button` (a button that opens a menu) as Space does.
void openOnAltDown(QAbstractButton *button);

} // namespace ButtonKeys
