#pragma once
// The program's connection to the desktop's session bus, as the quit asks after it. libgio
// (under the Secret Service's client) ends the program with SIGTERM when the bus closes its own
// connection, at a logout or when the bus daemon dies; the program's own connection closes at
// the same moment. GUI thread.

namespace SessionBus {

// Whether the program is without its connection to the session bus (it closed, or there was
// none to make), or the bus no longer takes connections (its daemon went).
bool isLost();

} // namespace SessionBus
