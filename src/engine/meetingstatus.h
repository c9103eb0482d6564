#pragma once
// The words for what the engine reports: the progress text of each stage, and one Russian
// sentence for the failure text of a run. Pure tables, read by the sidebar's status line, the
// menu-bar panel and the meeting page (the status view itself lives with those views).

#include <QHash>
#include <QString>

namespace MeetingStatus {

// Stage key to progress text, matched exactly; readers supply their own text for a missing key.
const QHash<QString, QString> &stages();

// The message for an engine failure text: the first keyword row that matches, else the text
// without a leading exception name.
QString explain(const QString &failure);

} // namespace MeetingStatus
