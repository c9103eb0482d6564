#pragma once
// The desktop's file manager as the program needs it: show a file or folder selected in a file
// manager window. The composition root installs the desktop's own
// (platform/linux/freedesktopfilemanager.h); tests install a recording fake. With none
// installed nothing is shown. GUI thread only; showing never waits for the file manager.

#include <QString>

#include <memory>

class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows `path` selected in a file manager window and returns at once.
    virtual void reveal(const QString &path) = 0;

    // The file manager of the run (none: nothing is shown).
    static void install(std::shared_ptr<FileManager> manager);
    // Shows `path` through the installed file manager.
    static void show(const QString &path);
};
