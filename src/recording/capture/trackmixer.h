#pragma once
// Puts a capture's buffers where their times say, so that a position in a track is the time
// since the recording's origin, and sums the buffers of several streams heard at once (the
// call application's playback streams) into one track.
//
// The track's first buffer goes exactly where its time says, with silence before it when it
// comes after the origin: both tracks then start in step, whatever each stream took to start.
// After that each stream is placed by the silence rule: a buffer that starts more than a tenth
// of a second (and less than an hour) after where the stream's sound ends gets digital silence
// in front of it; one that would start more than a tenth of a second before its time has that
// surplus cut from its start, so a device clock a little faster than the monotonic clock cannot
// pull the track ahead over a long call. Smaller differences are left: buffers follow each
// other seamlessly.
//
// A stream that begins while others sound starts where its time says. With one stream every
// buffer goes to the output as it comes; with several, the last quarter second is held back so
// that a stream a little behind the others still adds to it. (A second stream that appears
// while one sounds alone can lose the part of its first buffer that lies before what was
// already handed on: a few hundredths of a second.)
//
// Not thread-safe: the track writer's thread owns it.

#include "recording/capture/levelmeter.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// Where a track's frames go: an encoded file, or a counter in tests and benchmarks. Failures
// lose those frames and nothing else; nothing here throws.
class TrackOutput {
public:
    virtual ~TrackOutput() = default;
    // `frames` interleaved frames of the track's channel count.
    virtual void write(const float *samples, qint64 frames) = 0;
    virtual void writeSilence(qint64 frames) = 0;
    // Hands what is encoded so far to the file.
    virtual void flush() = 0;
    // Ends the track: encodes what is buffered and closes. Safe more than once.
    virtual void close() = 0;
};

class TrackMixer {
public:
    // How a buffer was placed, for those who watch the alignment (the benchmark).
    struct Placement {
        int stream = 0;
        double time = 0;
        qint64 expected = 0; // frame where its time says it starts
        qint64 position = 0; // frame where its first kept frame went
        qint64 silence = 0;  // frames of silence put in front of it
        qint64 skipped = 0;  // frames cut from its start
        qint64 kept = 0;     // frames of it in the track
    };

    // What the silence rule does to a buffer expected at frame `expected` of a stream whose
    // sound so far ends at frame `length`.
    struct Fit {
        qint64 silence = 0;
        qint64 skip = 0;
        bool operator==(const Fit &) const = default;
    };
    static Fit fit(qint64 expected, qint64 length, int rate);

    // `origin` in seconds of CLOCK_MONOTONIC; none: the first buffer's time becomes it.
    TrackMixer(TrackOutput &output, int rate, int channels, std::optional<double> origin, LevelMeter *meter = nullptr);

    void begin(int stream);
    void add(int stream, double time, const float *samples, qint64 frames);
    void end(int stream);
    // Sends everything held back to the output.
    void finish();

    // Frames handed to the output so far.
    qint64 length() const { return m_committed; }
    std::optional<double> origin() const { return m_origin; }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }

    std::function<void(const Placement &)> placed;

private:
    struct Stream {
        std::optional<qint64> next; // where its sound so far ends
        bool live = true;
    };

    qint64 target() const;
    // Whether `stream` is the one live stream.
    bool alone(int stream) const;
    void commit(qint64 to);

    TrackOutput &m_output;
    int m_rate;
    int m_channels;
    std::optional<double> m_origin;
    LevelMeter *m_meter;
    qint64 m_holdBack;
    std::map<int, Stream> m_streams;
    qint64 m_committed = 0;
    qint64 m_end = 0;
    // Frames from m_committed on that are not yet handed to the output, summed.
    std::vector<float> m_pending;
};
