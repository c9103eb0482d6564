#pragma once
// The login item on a Linux desktop: an XDG autostart entry (~/.config/autostart/talvoren.desktop)
// that starts the program with the autostart argument when the user logs in. Desktops switch an
// entry off without removing it (GNOME's "X-GNOME-Autostart-enabled=false", others "Hidden=true").
// Plain file work: callable from any thread; the permission model calls it off the GUI thread.

#include <QByteArray>
#include <QString>

namespace Autostart {

enum class State {
    Missing,  // no entry: the program is no login item
    On,       // the desktop starts the program at login
    Off,      // an entry is there, switched off in the desktop's session settings
};

State state(const QString &file);

// The entry that starts `program` at login.
QByteArray entry(const QString &program);
// One argument of an Exec line, quoted and escaped by the desktop-entry rules where it needs it.
QString execArgument(const QString &argument);

// Writes the entry for `program` in one step (creating its folder), or removes it. False when
// the file system refused.
bool write(const QString &file, const QString &program);
bool remove(const QString &file);

} // namespace Autostart
