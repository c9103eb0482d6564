#pragma once
// The sharing actions that touch the desktop: the clipboard, the mail program and the save
// panel with its alert. They take their texts from the model's export functions
// (library/export.h). GUI thread only.

#include <functional>

class Meeting;
class QString;

namespace Export {

// Put the text on the clipboard in place of what it held; false, with the clipboard untouched,
// when there is no text to copy.
bool copySummary(const Meeting &meeting);
bool copyTranscript(Meeting &meeting);
// Hands the mail link to the desktop's mail program; false without a link or a program.
bool mailSummary(const Meeting &meeting);

// Opens the save panel (not waiting for it) for a document of all parts. On a written file
// `done` gets its path; a failed write is logged and shown in an alert; cancelling does nothing.
void save(Meeting &meeting, std::function<void(const QString &path)> done);

} // namespace Export
