/*
 * Formats seconds as a time code, choosing the form by the unrounded value and taking the digits
 * from the rounded one.
 */
#include "player/timecode.h"

#include <cmath>

QString clock(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("--:--");
    if (seconds < 0)
        return QLatin1Char('-') + clock(-seconds);
    // Far beyond any recording, but it must not overflow.
    const double whole = std::nearbyint(std::min(seconds, 1e12));
    const auto total = static_cast<qint64>(whole);
    const qint64 s = total % 60;
    if (seconds < 3600) {
        const qint64 m = total / 60;
        return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    }
    // 3725 seconds are 62 minutes, 2 of them past the hour, giving 1:02:05.
    const qint64 m = total / 60 % 60;
    const qint64 h = total / 3600;
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}
