#pragma once
// Keys that press the program's buttons as Space does. Qt presses a push button with Return only
// in a dialog, and no other kind of button at all; here every button of the program takes the
// keys, from the moment the application object stands: they are watched for the whole
// application, so a button made later has them without asking. GUI thread only.
//
// Return and Enter (also on the keypad) press the focused button as Space would, down on the key
// and clicked as it comes up, so a button whose Space does something of its own (a menu that
// opens as it is pressed) does the same. They do so only where nothing else takes them:
// - the button itself, when it has a use of its own for Return (a dialog's push button, which
//   Qt presses; a menu button that opens with it);
// - a panel around the button that gives Return its own meaning (the word correction's, which
//   corrects wherever the keyboard is in it);
// - a window's shortcut for Return (a state page's default button).
// A dialog's default button (the clip sheet's "Сохранить…") takes Return only where the keyboard
// is on no button: the button that has the keyboard is the one Return presses. A button that is
// handed the keyboard while the key goes elsewhere (a popover closed by Return in its field gives
// it back to the button that opened it) is not pressed by that key.
// Return with a modifier presses nothing.
//
// Alt+Down, as on a combo box, opens the menu of the focused button that has one (a tool button's
// or a push button's own menu, a button marked as a menu button by MenuAccessible) as the key
// goes down.

class QAbstractButton;

namespace ButtonKeys {

// Watches the keys for the whole application; once per run, and again after a new application
// object. It runs by itself as the application object is made.
void install();

// Whether `button` opens a menu of its own, which Alt+Down opens.
bool opensMenu(const QAbstractButton *button);

} // namespace ButtonKeys
