#pragma once
// The drag and drop of recordings from a file manager onto a page of the main window. Only local
// files count (web addresses and the like are no files), and a drop is always taken as a copy:
// the file manager must never delete the original.

#include <QStringList>

class QDropEvent;
class QMimeData;

namespace FileDrop {

// The local files among dragged or dropped addresses.
QStringList localFiles(const QMimeData *data);
// Accepts a drag (entering or moving) that carries local files, as a copy; ignores any other.
bool accept(QDropEvent *event);
// The local files of a drop, the drop accepted as a copy; none, and the drop ignored, when it
// carries no local file.
QStringList take(QDropEvent *event);

} // namespace FileDrop
