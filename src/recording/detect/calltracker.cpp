#include "recording/detect/calltracker.h"

std::optional<CallTracker::Action> CallTracker::update(Time now, const std::optional<QString> &mic,
                                                       const QSet<QString> &active)
{
    if (ignored) {
        if (active.contains(*ignored)) {
            ignoredQuietSince.reset();
        } else {
            if (!ignoredQuietSince)
                ignoredQuietSince = now;
            if (now - *ignoredQuietSince >= quietLimit) {
                ignored.reset();
                ignoredQuietSince.reset();
            }
        }
    }

    if (app) {
        // While a call is followed another application taking the microphone changes nothing.
        if (active.contains(*app)) {
            quietSince.reset();
            return std::nullopt;
        }
        if (!quietSince)
            quietSince = now;
        if (now - *quietSince >= quietLimit) {
            app.reset();
            quietSince.reset();
            return Action::stop();
        }
        return std::nullopt;
    }

    if (!mic || (ignored && *ignored == *mic))
        return std::nullopt;
    app = *mic;
    return Action::start(*mic);
}

void CallTracker::discard()
{
    ignored = app;
    ignoredQuietSince.reset();
    app.reset();
    quietSince.reset();
}
