#pragma once
// Where Talvoren keeps things on a Linux desktop. Everything follows the XDG variables, read
// each time, so a test that points them at a temporary folder never touches the real home.

#include <QString>

namespace Paths {

QString home();
QString dataHome();    // $XDG_DATA_HOME or ~/.local/share
QString configHome();  // $XDG_CONFIG_HOME or ~/.config
QString cacheHome();   // $XDG_CACHE_HOME or ~/.cache
QString stateHome();   // $XDG_STATE_HOME or ~/.local/state
QString runtimeDir();  // $XDG_RUNTIME_DIR, else the temporary folder

// The settings file: ~/.config/Talvoren/Talvoren.conf
QString settingsFile();
// ~/.local/state/Talvoren/Talvoren.log
QString logFile();
// The library root when neither the environment nor the settings name one.
QString defaultLibrary();
// The tools folder for programs Talvoren installs itself (ffmpeg).
QString toolsFolder();
// The autostart entry that makes Talvoren a login item.
QString autostartFile();
// The argument the autostart entry launches the program with: it marks a login-item launch.
inline const QString autostartArgument = QStringLiteral("--autostart");

// The installed resource tree: <prefix>/share/talvoren, next to bin/ of the running program.
QString resources();
// Helper programs shipped with the application, beside the program's library:
// <prefix>/libexec/talvoren, or where the build was told the install puts it.
QString helpers();

} // namespace Paths
