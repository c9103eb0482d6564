#pragma once
// A file on the clipboard the way Linux file managers and chat programs take a copied file: its
// URL as "text/uri-list", and "x-special/gnome-copied-files" with "copy" and the URL. GUI thread.

#include <QString>

namespace ClipClipboard {

inline const QString copiedFilesType = QStringLiteral("x-special/gnome-copied-files");

// Puts `file` on the clipboard; whether the clipboard, read back, holds its URL.
bool put(const QString &file);

} // namespace ClipClipboard
