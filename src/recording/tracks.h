#pragma once
// What becomes of a finished recording folder's two tracks (the microphone and the computer's
// sound, written from one time origin): `mix` runs ffmpeg to sum them into one mono AAC file
// with the microphone silenced while the user was muted in the call, and `voice` measures
// both tracks in windows of 0.05 s to find where the user spoke and where the call was
// active. The recorder's hand-over and the recovery of unfinished recordings call them.
//
// Stateless. `mix` and `voice` run on the long-work pool and hand back a future that the
// GUI thread awaits (a failed mix carries a CaptureError, whose description is the user's
// text); the other functions are pure, or read one file, and may run on any thread.

#include "recording/bridge/speakertimeline.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace Tracks {

using Span = SpeakerTimeline::Span;

// The track files a folder may hold, in the order they become the mix's inputs.
QStringList candidates();

// ---- mixing ----

// The candidates in `folder` that hold at least one byte, as paths.
QStringList inputs(const QString &folder);
// A number in the mix's enable expression: the shortest text that reads back as the same
// double, always with a fraction ("3.0", "12.25"), in exponent form below 0.0001 ("5e-05").
QString number(double value);
// "between(t,<start>,<end>)" for every span, joined by "+"; empty without spans.
QString enableExpression(const QList<Span> &spans);
// ffmpeg's expression reader refuses a sum of more than 100 terms, so the spans are silenced by
// a chain of volume filters, each with at most this many of them.
inline constexpr qsizetype spansPerFilter = 50;
// The filter graph for `inputs` (paths or names): every track whose name begins with "mic."
// silenced over `muteMic`, then all summed at full level for as long as the longest.
QString filterGraph(const QStringList &inputs, const QList<Span> &muteMic);
// A graph longer than this goes to ffmpeg through a script file: one argument may not exceed
// 128 KiB on Linux.
inline constexpr qsizetype longestGraphArgument = 64 * 1024;
// ffmpeg's arguments: the graph itself, or `scriptFile` holding it when one is given.
QStringList arguments(const QStringList &inputs, const QString &graph, const QString &output,
                      const QString &scriptFile = {});

// Mixes the tracks of `folder` into `output` (mono AAC, 64 kb/s), overwriting it; a track that
// certainly holds no audio (mayHoldAudio()) is left out while another may hold some. ffmpeg
// starts only once no other ffmpeg mixes the folder, also one that a killed run left (it
// holds the folder's lock until it ends): the mix waits for it up to 10 s. Fails with
// CaptureError: "обе дорожки пустые" when no track holds anything (ffmpeg is not started),
// "эту запись ещё сводит ffmpeg, запущенный раньше" when the earlier one outlasts the wait,
// the system's reason when ffmpeg cannot be started, or ffmpeg's whole error output when it
// exits with a failure or leaves a file that does not open as audio (a disk that filled up
// before the file's end). A failed mix leaves no `output`; the folder is never changed.
QFuture<void> mix(const QString &folder, const QString &output, const QList<Span> &muteMic);

// ---- whether there is any sound ----

// False only when `file` certainly holds no audio: it is missing, a regular file of 0 bytes, or
// a readable one in which the decoder finds no audio stream or, read to its end, not a single
// frame (a quit a few milliseconds into a recording leaves a header cut short). A file that holds one frame, even of silence, holds
// audio; so, for all the answer can tell, does one that cannot be read, whose reading fails, or
// that is not a regular file. Reads no further than the first decoded frame.
bool mayHoldAudio(const QString &file);
// True when none of the candidates in `folder` may hold audio: there is nothing to mix, now or
// at any later try.
bool holdsNoAudio(const QString &folder);

// ---- own voice ----

inline constexpr double windowSeconds = 0.05;
// A window of digital silence, and the level of missing windows.
inline constexpr float silence = -100;

// The loudness of `file` per window of 0.05 s, in dB of signal power relative to full scale;
// none when it cannot be read or its rate gives less than one frame per window. A read error
// half-way gives the levels up to there. Reads 10 s at a time into one buffer.
std::optional<QList<float>> levels(const QString &file);

// The runs of true `flags` as time spans, gaps of up to 5 windows bridged, runs shorter than
// `shortest` windows dropped; times in seconds to two places.
QList<Span> spans(const QList<bool> &flags, int shortest);

// The value at the fraction `p` of the sorted values, without interpolation; none when empty.
std::optional<float> percentile(QList<float> values, double p);

// The windows [first, last) that a muted span covers among `count`: its start divided by the
// window length cut towards zero, its end divided and taken up, both at most `count`, in
// double precision (0.15 / 0.05 is 2.9999999999999996, so 0.15 s to 0.3 s covers 2 to 6).
std::pair<qsizetype, qsizetype> windowsOf(const Span &span, qsizetype count);

struct Voice {
    QList<Span> mic;  // where the user spoke into the microphone
    QList<Span> call; // where the call's sound was active

    bool operator==(const Voice &) const = default;
};

// The user's own-voice spans, outside the spans where they were muted, and the call's active
// spans; none when the folder has no readable microphone track.
QFuture<std::optional<Voice>> voice(const QString &folder, const QList<Span> &muted);
// The same from the level lists themselves.
Voice voiceFromLevels(QList<float> mic, QList<float> call, const QList<Span> &muted);

} // namespace Tracks
