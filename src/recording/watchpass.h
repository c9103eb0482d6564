#pragma once
// What one pass of the recorder's watch loop makes of the process list: the meeting
// applications that take the microphone and may start a call (the candidates), the browser
// gate that passes over a browser not on a listed meeting site, every meeting application that
// captures or plays (the active set), and the summary line the log gets when it changes. The
// recorder feeds the tracker with the result and acts on its answer. Pure; any thread.

#include "recording/detect/audioprocess.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace WatchPass {

// The meeting applications whose processes have their input running, in process-list order,
// each once; an application named in the table but switched off for auto-record (`enabled`
// false) is left out.
QStringList candidates(const QList<AudioProcess> &processes, const std::function<bool(const QString &)> &enabled);

// Every meeting application whose processes capture or play, switched off or not.
QSet<QString> active(const QList<AudioProcess> &processes);

struct Gate {
    // The first candidate that may be recorded; none when every one was given a reason.
    std::optional<QString> candidate;
    // The first candidate's reason, when none passed.
    std::optional<QString> reason;
};

// Asks `skipReason` candidate by candidate and stops at the first without a reason.
Gate gate(const QStringList &candidates, const std::function<std::optional<QString>(const QString &)> &skipReason);

// "микрофон: <candidate|—>, звук/микрофон у: <sorted names|—>".
QString summary(const std::optional<QString> &candidate, const QSet<QString> &active);

// Whether a meeting application may start automatic recordings: unknown names may, known ones
// as their "autoRecord.<first bundle id>" setting says.
bool isEnabled(const QString &app);

} // namespace WatchPass
