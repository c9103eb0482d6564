#pragma once
// What assistive technology is told of widgets that Qt would describe wrongly: pictures that
// say nothing of their own (an icon beside its text, the mascot, a key hint that repeats its
// button's shortcut) are kept away from it, a section's title is read as a heading, and a
// paragraph that draws its own text is read as text. An empty accessible name hides nothing:
// the screen reader still meets the element by its role. Each call comes before the widget is
// first shown. GUI thread.

class QWidget;

namespace Accessibility {

// `widget` and everything in it report no role, no text, no children, and are never showing.
void hide(QWidget *widget);
// Whether `widget` was hidden that way.
bool isHidden(const QWidget *widget);

// `label` (a QLabel) is read as a heading with its text.
void markHeading(QWidget *label);

// `widget`, which draws a text itself and keeps its accessible name equal to it, is read as
// text rather than as an empty frame.
void markText(QWidget *widget);

} // namespace Accessibility
