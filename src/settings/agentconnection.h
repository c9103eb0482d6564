#pragma once
// How an AI agent that speaks the Model Context Protocol is told to reach the library: it starts
// the agent server script that Talvoren carries among its resources (mcp/server.py) through
// `uv`, as "uv run --script <script> <library folder>". Talvoren never starts the script
// itself. Two texts say so: a shell command for Claude Code, pasted into a terminal, and an
// entry for the "mcpServers" object of other agents' settings files.
//
// The command goes into a shell, so its words are joined only here, each one quoted where it
// needs it; the entry is written only by the JSON writer. Pure functions of their arguments,
// except script(), which looks at the disk. Any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace AgentConnection {

// The agent server script in the resource folder `resources`, looked up anew each time; none
// when it is not there.
std::optional<QString> script(const QString &resources);

// The program and its arguments that start the server on the library at `root`.
QStringList launchLine(const QString &script, const QString &uv, const QString &root);

// One word for a POSIX shell: bare when every character is a Unicode letter or number or one of
// "/._-:", else in single quotes with each ' written as '\''; the empty word as ''.
QString quoted(const QString &word);

// "claude mcp add --scope user talvoren -- " and the launch line's words, quoted and joined by
// spaces.
QString claudeCode(const QString &script, const QString &uv, const QString &root);

// {"mcpServers": {"talvoren": {"args": [...], "command": uv}}}, indented, keys sorted, "/" as
// it is; the empty text when it cannot be written.
QString json(const QString &script, const QString &uv, const QString &root);

} // namespace AgentConnection
