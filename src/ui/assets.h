#pragma once
// The application's own artwork, compiled into the program.

#include <QIcon>

namespace Assets {

// Registers the compiled-in resources; safe to call more than once.
void init();

QIcon appIcon();
QIcon trayIcon();

} // namespace Assets
