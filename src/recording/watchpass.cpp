/*
 * Boils one process list down in two independent ways: candidates() keeps an ordered list that
 * gate() walks to one name or one reason, while active() fills an unordered set that summary()
 * turns into text. Whether a name is enabled or skipped is asked through functions passed in, and
 * isEnabled() is where the settings are read.
 */
#include "recording/watchpass.h"

#include "recording/detect/meetingapp.h"
#include "services/defaults.h"

#include <algorithm>

namespace WatchPass {

QStringList candidates(const QList<AudioProcess> &processes, const std::function<bool(const QString &)> &enabled)
{
    QStringList out;
    for (const AudioProcess &process : processes) {
        if (!process.input)
            continue;
        const std::optional<QString> name = process.meetingApp();
        if (!name || out.contains(*name) || !enabled(*name))
            continue;
        out << *name;
    }
    return out;
}

QSet<QString> active(const QList<AudioProcess> &processes)
{
    QSet<QString> out;
    for (const AudioProcess &process : processes) {
        if (!process.input && !process.output)
            continue;
        if (const std::optional<QString> name = process.meetingApp())
            out << *name;
    }
    return out;
}

Gate gate(const QStringList &candidates, const std::function<std::optional<QString>(const QString &)> &skipReason)
{
    Gate result;
    for (const QString &name : candidates) {
        const std::optional<QString> reason = skipReason(name);
        if (!reason) {
            result.candidate = name;
            // Drops the reason an earlier refused candidate left, so a result never holds both a
            // candidate and a reason.
            result.reason.reset();
            return result;
        }
        if (!result.reason)
            result.reason = reason;
    }
    return result;
}

QString summary(const std::optional<QString> &candidate, const QSet<QString> &active)
{
    static const QString none = QStringLiteral("—");
    QStringList names(active.cbegin(), active.cend());
    // A QSet has no fixed order; without sorting, the same applications could give different lines
    // and look like a change.
    std::sort(names.begin(), names.end());
    return QStringLiteral("микрофон: %1, звук/микрофон у: %2")
        .arg(candidate.value_or(none), names.isEmpty() ? none : names.join(QStringLiteral(", ")));
}

bool isEnabled(const QString &app)
{
    const MeetingApp *row = MeetingApp::named(app);
    return !row || row->isEnabled(Defaults::standard());
}

} // namespace WatchPass
