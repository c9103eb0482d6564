#pragma once
// Moving the whole library folder. On one file system the folder is renamed; across file
// systems it is copied, checked, and only then is the old tree deleted. The records of the
// library's own recordings are re-pointed at the new place. Whatever fails, the old library
// stays whole and usable: a rename is undone, a partial copy is deleted. Runs on any thread;
// touches no store state.

#include <QString>

#include <functional>
#include <optional>

namespace LibraryMove {

struct Options {
    // Copy even when a rename would do (tests of the cross-device path on one device).
    bool forceCopy = false;
    // Called before each step that changes the disk, with the step's name; a false answer
    // makes that step fail (tests of a failure half-way).
    std::function<bool(const QString &step)> fault;
};

// Returns the user's error text, or nothing on success.
std::optional<QString> run(const QString &oldRoot, const QString &newRoot, const Options &options = {});

} // namespace LibraryMove
