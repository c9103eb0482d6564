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

#include <QAccessible>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QToolButton;

namespace Accessibility {

// What stands in `text` at `offset` by `boundary`, as QAccessibleTextInterface::textAtOffset
// answers for an interface that keeps Qt's own, except at the text's end, where Qt's own never
// returns (it looks for a boundary past the last). There, as in a text field, no character
// stands, and the word and sentence are those that end there. -1 is the end, -2 the caret.
QString textAtOffset(const QAccessibleTextInterface &text, int offset, QAccessible::TextBoundaryType boundary,
                     int *start, int *end);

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

// `widget`, which only holds others in place (a stack of pages), is read as such a holder, which a
// screen reader passes over, rather than as a pane of its own without a name that it reads out
// before each control inside it.
void markLayout(QWidget *widget);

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

// Set on a popup that tells a recording's start and stop itself (the tray's panel): while it
// holds the keyboard, the main window's record control says nothing of them.
inline constexpr char tellsRecordingProperty[] = "talvorenTellsRecording";

} // namespace Accessibility

class QAbstractButton;

namespace Accessibility {

// Says `text` to a screen reader as a notice of `near`'s window, for what changed without any
// element to say it (a word added to a list, a slider moved by a step, a count of matches) or
// where the element that shows it is not told (a button's label turned to "Скопировано"). The
// notice is the window's SpokenNotice; in a dialog, that of the window under it, so that the
// notice is heard alone. Nothing while none listens.
void say(QWidget *near, const QString &text);

// Gives `widget` the accessible name `name`. A screen reader says nothing of a new name of the
// control that has the keyboard (Orca reads a control again only for a state it has), so while
// `widget` has it, a new name that says what the control does now is said, as the control's face
// shows it.
void rename(QWidget *widget, const QString &name);

// `button` shows the state it is given and asks for another by its click (a check box, a toggle
// button, a switch): it is read as a check box with whether it is checked, the role whose state
// screen readers speak, and assistive technology toggles it by clicking it, so that its action
// changes whatever a click changes.
void markCheckBox(QAbstractButton *button);

} // namespace Accessibility

// A notice that is never drawn: a screen reader hears what it is given to say, as a notification
// named by it that shows for a moment (`spokenTime`) and goes again, so it is told once and is
// not left standing to be read later. It takes no clicks and no keys.
class SpokenNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int spokenTime = 2000;

    explicit SpokenNotice(QWidget *parent);

    // Tells `text` now, also when it is what was said last.
    void say(const QString &text);

private:
    QTimer m_gone;
};

// While it lives, assistive technology hears nothing of the widgets inside `parts` (a part
// replaced whole, such as a settings page: its hundreds of widgets made, shown, named, hidden)
// nor of widgets not on screen, only of the parts themselves, of the focus and of notices. A
// screen reader that must read every event before it can speak the next focus hears the part
// come and go as one change, and reads its insides when it reaches them. The parts may be added
// as they are made. GUI thread; hushes nest.
class AccessibilityHush {
public:
    explicit AccessibilityHush(QList<QWidget *> parts = {});
    ~AccessibilityHush();
    AccessibilityHush(const AccessibilityHush &) = delete;
    AccessibilityHush &operator=(const AccessibilityHush &) = delete;

    void add(QWidget *part);
};
