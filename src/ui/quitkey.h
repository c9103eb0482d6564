#pragma once
// Ctrl+Q, the program's quit key, in a window of its own: while that window is the active one
// the key asks to quit (QuitRequest). Every window the person works in has it (the main window
// through its menu's "Выйти", the sheets over it, the onboarding window, the tray's panel),
// since a shortcut belongs to one window and a sheet blocks the window under it. GUI thread.

class QShortcut;
class QWidget;

namespace QuitKey {

QShortcut *install(QWidget *window);

} // namespace QuitKey
