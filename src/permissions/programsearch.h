#pragma once
// Where installed programs are looked for: the folders of PATH, the Flatpak installations (the
// system's and the user's) and the desktop entries of the XDG data folders, Flatpak's exports
// and Snap's. Tests give their own folders, so they never see what this machine has installed.
// Plain file look-ups: callable from any thread.

#include <QString>
#include <QStringList>

#include <optional>

// What a desktop entry says about its application, as far as finding it goes.
struct DesktopEntry {
    // The file the entry was read from.
    QString file;
    // "Hidden=true": the user removed the application, and the entry hides the same id in
    // every later folder.
    bool hidden = false;
    // The unlocalised "Icon=" value with its escapes undone; empty when there is none.
    QString icon;

    // The "[Desktop Entry]" group of `file`; none when it is missing, no regular file, larger
    // than a desktop entry ever is, or has no such group.
    static std::optional<DesktopEntry> read(const QString &file);
};

struct ProgramSearch {
    // The folders of PATH in order; none: the environment's PATH, read at each look-up.
    std::optional<QStringList> path;
    // The folders holding installed Flatpak applications by id; none: the system's
    // (/var/lib/flatpak/app) and the user's ($XDG_DATA_HOME/flatpak/app).
    std::optional<QStringList> flatpakApps;
    // The folders of desktop entries, the one that wins first; none: the desktop's, read at
    // each look-up (desktopFolderDefaults).
    std::optional<QStringList> desktopFolders;

    // The executable file `name` in the first folder of `path` that has one; empty when none.
    QString find(const QString &name) const;
    // Whether the Flatpak application `id` is installed in one of `flatpakApps`.
    bool hasFlatpak(const QString &id) const;
    // The entry of the first of `ids` that is installed: the folders are walked first one
    // first, and in each the ids in order; the first entry of an id decides for that id, so an
    // entry with "Hidden=true" in the user's folder hides the system's one of the same id.
    // None when no id has a visible entry.
    std::optional<DesktopEntry> desktopEntry(const QStringList &ids) const;

    QStringList pathFolders() const;
    QStringList flatpakFolders() const;
    QStringList desktopEntryFolders() const;

    // $XDG_DATA_HOME/applications, then <folder>/applications for each folder of
    // $XDG_DATA_DIRS (/usr/local/share:/usr/share when unset), then the Flatpak exports of the
    // user and the system and Snap's desktop entries.
    static QStringList desktopFolderDefaults();
};
