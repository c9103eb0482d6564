#pragma once
// The one way any part of the program asks for a window: it names the window's id ("main",
// "meeting" for the main window with the keyboard on its selected meeting, or "onboarding") as
// pending; the tray's start-up task installs the opener; as soon as both
// exist the request is carried out. Only the last request counts. It lives at the bottom so
// that windows, the tray and the settings route can ask without knowing who opens; the
// application object installs the opener. GUI thread only; process-wide, hence static.

#include <QString>

#include <functional>
#include <optional>

namespace WindowHandOff {

using Opener = std::function<void(const QString &id)>;

std::optional<QString> pending();
void setPending(std::optional<QString> id);
bool hasOpener();
void setOpener(Opener opener);
// Carries out the pending request when an opener is there.
void flush();
// Forgets the request and the opener (the application object's end, tests).
void reset();

} // namespace WindowHandOff
