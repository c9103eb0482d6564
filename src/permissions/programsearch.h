#pragma once
// Where installed programs are looked for: the folders of PATH and the Flatpak installations
// (the system's and the user's). Tests give their own folders, so they never see what this
// machine has installed. Plain file look-ups: callable from any thread.

#include <QString>
#include <QStringList>

#include <optional>

struct ProgramSearch {
    // The folders of PATH in order; none: the environment's PATH, read at each look-up.
    std::optional<QStringList> path;
    // The folders holding installed Flatpak applications by id; none: the system's
    // (/var/lib/flatpak/app) and the user's ($XDG_DATA_HOME/flatpak/app).
    std::optional<QStringList> flatpakApps;

    // The executable file `name` in the first folder of `path` that has one; empty when none.
    QString find(const QString &name) const;
    // Whether the Flatpak application `id` is installed in one of `flatpakApps`.
    bool hasFlatpak(const QString &id) const;

    QStringList pathFolders() const;
    QStringList flatpakFolders() const;
};
