#pragma once
// Text that comes from outside the program (a meeting title, a file name, an engine's message,
// a call's address) on its way into a window title, a tool tip, a notification or the log.
// Stored files keep their bytes; only what is shown is cut, because a window system refuses a
// title of millions of characters outright and a notification server is no better. Any thread.

#include <QString>

namespace OutsideText {

// The longest outside text shown in a window title, a tool tip or a notification.
constexpr qsizetype shownLength = 200;

// `text` when it has at most `length` characters; otherwise its first characters and "…",
// `length` in all (one fewer where the cut would split a character of two UTF-16 units).
QString cut(const QString &text, qsizetype length = shownLength);

// For one log line: without control characters and line or paragraph separators, then cut.
QString loggable(const QString &text, qsizetype length = shownLength);

} // namespace OutsideText
