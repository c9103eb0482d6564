#pragma once
// xdotool, which plays the user's keyboard and mouse on the session's X server, for tests that
// work the real program as a person does.

#include <QString>
#include <QStringList>

namespace XDoTool {

// Runs xdotool with `arguments` and waits at most ten seconds; what it printed, trimmed.
QString run(const QStringList &arguments);
// The first visible window of the process `pid`; empty when it shows none.
QString windowOf(qint64 pid);

} // namespace XDoTool
