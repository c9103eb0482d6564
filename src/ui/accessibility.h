#pragma once
// What assistive technology is told of widgets that Qt would describe wrongly: pictures that
// say nothing of their own (an icon beside its text, the mascot, a key hint that repeats its
// button's shortcut) are kept away from it, a section's title is read as a heading, and a
// paragraph that draws its own text is read as text, a window as a window, and a notice (the
// toast, a refusal beside the control that was refused) is announced as it appears. Within a
// marked widget, the children hidden so are left out altogether. An empty accessible name hides
// nothing:
// the screen reader still meets the element by its role. Each call comes before the widget is
// first shown. GUI thread.

class QToolButton;
class QWidget;

#include <QStringList>

namespace Accessibility {

// `parts` read one after another as sentences: each ends with a stop, its own (…, ., !, ?) or a
// full stop put after it, and the next follows after a space. Empty parts are left out.
QString sentences(const QStringList &parts);

// `widget` and everything in it report no role, no text, no children, and are never showing.
void hide(QWidget *widget);
// Whether `widget` was hidden that way.
bool isHidden(const QWidget *widget);

// `label` (a QLabel) is read as a heading with its text.
void markHeading(QWidget *label);

// `widget`, which draws a text itself and keeps its accessible name equal to it, is read as
// text rather than as an empty frame.
void markText(QWidget *widget);

// `widget` (a top-level window) is read as a window named by its title rather than as a frame
// without a role. A popup so marked (the tray's panel) is also listed among the application's
// windows while it shows, which Qt never does for a popup, and is told as the active window as it
// comes; as it goes, the window the keyboard returns to is told as active again.
void markWindow(QWidget *widget);

// `button` (a tool button with its menu beside it) is pressed by assistive technology as it is by
// a click, its menu being its second action; Qt would offer only the menu, twice.
void markSplitButton(QToolButton *button);

// `widget` is a notice a screen reader announces as it appears: a notification whose accessible
// name is what it says.
void markNotice(QWidget *widget);
// The notice `widget` has been given something new to say (its accessible name is set, and it is
// about to be shown or stands already): assistive technology is told with an alert, and a notice
// that stands is told again that it shows, as its first showing tells. Nothing while none listens.
void announce(QWidget *widget);

} // namespace Accessibility

class QAbstractButton;

namespace Accessibility {

// `button` shows the state it is given and asks for another by its click (a check box, a toggle
// button, a switch): it is read as a check box with whether it is checked, the role whose state
// screen readers speak, and assistive technology toggles it by clicking it, so that its action
// changes whatever a click changes.
void markCheckBox(QAbstractButton *button);

} // namespace Accessibility
