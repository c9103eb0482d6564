#pragma once
// The call tracker: a small value that the recorder's watch loop feeds once per pass with what
// it saw (the meeting application that takes the microphone, and every meeting application
// that captures or plays), and that answers when a call begins and when it has ended. It knows
// nothing of recordings, settings or browsers; the watch loop decides what an answer does.
//
// Times are monotonic: a quiet stretch measured on the wall clock would end a call at once, or
// never, when the user or the network sets the clock. Used on the GUI thread only.

#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

struct CallTracker {
    using Time = std::chrono::steady_clock::time_point;

    // How long a followed application must stay quiet before its call ends, and an ignored
    // one before it may start a call again. Reaching it counts.
    static constexpr std::chrono::seconds quietLimit{15};

    struct Action {
        enum class Kind { Start, Stop };
        Kind kind = Kind::Stop;
        QString app; // the application whose call starts; empty for a stop

        static Action start(const QString &app) { return {Kind::Start, app}; }
        static Action stop() { return {Kind::Stop, {}}; }
        bool operator==(const Action &) const = default;
    };

    // The application whose call is followed.
    std::optional<QString> app;
    // When `app` was first seen quiet in the current quiet stretch.
    std::optional<Time> quietSince;
    // An application whose recording the user threw away; it may not start a call.
    std::optional<QString> ignored;
    std::optional<Time> ignoredQuietSince;

    // One pass: `mic` is the meeting application the caller chose as taking the microphone now,
    // `active` every meeting application that captures or plays now.
    std::optional<Action> update(Time now, const std::optional<QString> &mic, const QSet<QString> &active);

    // The user discarded the running recording: its application is ignored until it has been
    // quiet for `quietLimit`, and no call is followed.
    void discard();

    bool operator==(const CallTracker &) const = default;
};
