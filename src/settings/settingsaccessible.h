#pragma once
// What assistive technologies read of the settings screen beyond the widgets' own: a sidebar row
// is a selectable tab whose value says when it needs attention, a disclosure row a button whose
// value says whether it is expanded and whose description is the hint of a click, and the page
// title a heading.

namespace SettingsAccessible {

// Installs the interfaces once per run; every constructor of those widgets calls it.
void install();

// The class name the page title carries, so it is read as a heading.
inline constexpr char titleClass[] = "SettingsTitle";

} // namespace SettingsAccessible
