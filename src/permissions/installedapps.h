#pragma once
// Which meeting applications (recording/detect/meetingapp.h) are installed on this computer, the
// one lookup the permission model's browser list and the settings' recording tab share. An
// application is installed when one of its launchers is on PATH, one of its Flatpak ids is
// installed, or one of its desktop entries is visible (ProgramSearch::desktopEntry, the desktop
// ids of the application and its Flatpak ids). Applications with no Linux version are never
// found.
//
// The icon comes from the desktop entry's "Icon=" value, which is only ever taken as an icon
// theme's name or as a local image file, never as an address: a theme name is handed to the
// GUI thread to look up, an image file is read here. Plain file work: callable from any thread,
// and called off the GUI thread.

#include "permissions/programsearch.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

struct MeetingApp;

struct InstalledApp {
    // The application's name in MeetingApp::all().
    QString name;
    // What found it: the desktop entry, the launcher or the Flatpak deployment folder.
    QString location;
    // The icon theme's name for its icon; empty when the entry names none or names a file.
    QString iconName;
    // The image file the entry names for its icon; empty when it names none or a theme icon.
    QString iconFile;
    // That file read, at most `iconPixels` square (find() reads it); null when there is none or
    // it is no readable image.
    QImage iconImage;

    static constexpr int iconPixels = 64;
};

namespace InstalledApps {

// Where `app` is installed, its icon not read; none when it is not.
std::optional<InstalledApp> locate(const MeetingApp &app, const ProgramSearch &programs);

// The installed applications of MeetingApp::all(), in table order, with their icons read.
QList<InstalledApp> find(const ProgramSearch &programs);

// How an "Icon=" value may be used: as a theme name (letters, digits, ".", "_", "-", "+"), as an
// absolute path to an image file (by its suffix), or not at all (an address, a relative path,
// anything else).
enum class IconKind { None, ThemeName, ImageFile };
IconKind iconKind(const QString &value);

// The image file at `path` read and fitted into `pixels` square; null when it is no regular
// file, is larger than an icon ever is, or does not decode.
QImage readIcon(const QString &path, int pixels = InstalledApp::iconPixels);

} // namespace InstalledApps
