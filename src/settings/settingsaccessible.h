#pragma once
// What assistive technologies read of the settings screen beyond the widgets' own: a pop-up
// picker holds the option it shows as its text, where a screen reader finds its value; the
// sidebar is a list of tabs; a sidebar row is a selectable tab whose value says when it needs attention and
// which has the keyboard while it is chosen and the sidebar has the keys; a disclosure row a
// button whose value says whether it is expanded and whose description is the hint of a click,
// and the page title a heading.

class QWidget;

namespace SettingsAccessible {

// Installs the interfaces once per run; every constructor of those widgets calls it.
void install();

// The chosen tab of the sidebar that has the keys has them now: a screen reader goes on from the
// sidebar to that tab, as in a list.
void tellFocus(QWidget *row);

// The class name the page title carries, so it is read as a heading.
inline constexpr char titleClass[] = "SettingsTitle";

} // namespace SettingsAccessible
