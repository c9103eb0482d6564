#pragma once
// Who spoke when in a recording, built from the browser's call snapshots: the participants'
// speaking turns, the spans in which the user was muted in the call and the user's own name,
// all in seconds from the recording's start; plus the user's own-voice spans and the call's
// active spans, which the hand-over fills in from the audio. Stored beside the mixed file as
// "<name>.speakers.json" and moved into the meeting folder as speakers.json. Pure values;
// any thread.

#include "library/callsnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct SpeakerTimeline {
    struct Turn {
        QString speaker;
        double start = 0;
        double end = 0;

        bool operator==(const Turn &) const = default;
    };

    struct Span {
        double start = 0;
        double end = 0;

        bool operator==(const Span &) const = default;
    };

    QList<Turn> speaking;      // ordered by start
    QList<Span> selfMuted;     // in time order, never overlapping
    std::optional<QString> me; // the user's name in the call
    QList<Span> mic;           // where the user spoke into the microphone
    QList<Span> call;          // where the call's sound was active

    bool operator==(const SpeakerTimeline &) const = default;

    // The side files that travel with a mixed recording, in order: "speakers.json",
    // "call.jsonl". Beside "<name>.m4a" they are "<name>.speakers.json" and "<name>.call.jsonl".
    static QStringList sidecars();

    // The timeline of a recording from `start` to `end` seen through `snapshots` (in any
    // order). A turn ends at the first later snapshot that does not show its speaker speaking;
    // times outside the recording count as its ends. When the extension could not see the call
    // for more than a tenth of the recording, no speaking turn is trusted.
    static SpeakerTimeline fromSnapshots(const QList<CallSnapshot> &snapshots, const QDateTime &start,
                                         const QDateTime &end);
    // The same from a call.jsonl file, read line by line (a link, or a file that cannot be read,
    // holds no snapshots). `cutShort`: the log stopped at its size limit before the recording
    // ended, so turns and muted spans still open end at its last snapshot.
    static SpeakerTimeline fromCallLog(const QString &path, const QDateTime &start, const QDateTime &end,
                                       bool cutShort = false);

    // Strict: "speaking", "selfMuted", "mic" and "call" must all be there.
    static std::optional<SpeakerTimeline> fromJson(const QJsonValue &value);
    static std::optional<SpeakerTimeline> fromJson(const QByteArray &data);
    // Compact, without "me" when there is no name, no trailing line feed.
    QByteArray toJson() const;

private:
    class Moments;
};
