#pragma once
// Paths of the library: whether a path lies inside it, and (librarypath.cpp) the root of this
// run, which the store answers as Library::root(). Any thread.

#include <QString>
#include <QStringList>

namespace LibraryPath {

// Whether `path` lies inside the folder `root`: by its plain path and, where it exists, also
// after resolving symbolic links, so that a link inside the library that leads out of it never
// makes an outside file the library's to delete. The root itself does not lie inside.
bool contains(const QString &root, const QString &path);

// Whether `path` lies inside the folder of a meeting other than `own`: a folder under `root`
// that holds a meta.json, or one of `known`, checked by the plain path and after resolving
// symbolic links. A recording imported from another meeting's folder stays that meeting's, so
// nothing done to the new meeting may delete it.
bool insideOtherMeeting(const QString &root, const QString &path, const QString &own,
                        const QStringList &known = {});

// Whether a library at `root` is a sandbox library in this run's environment (see
// Library::isSandbox()).
bool isSandbox(const QString &root);

} // namespace LibraryPath
