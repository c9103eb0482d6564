#pragma once
// The captures of a recording: the call's sound and the microphone, each written to its own
// track, and the level meter each of them feeds.
//
// `LevelMeter` turns a capture's audio buffers into one smoothed loudness between 0 and 1 for
// the recording card. One capture thread feeds it; the recorder's level tick on the GUI thread
// reads it. The level is one atomic 32-bit word with relaxed ordering, so neither side waits,
// and feeding neither locks nor allocates.

#include <QByteArrayView>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

class LevelMeter {
public:
    // What a buffer's samples are. Only 32-bit floats count; any other format leaves the
    // level as it is.
    struct Format {
        enum class Sample { Float32, Int16, Int32, Other };
        Sample sample = Sample::Float32;
        int channels = 1;
        double sampleRate = 0;
    };

    LevelMeter() = default;
    LevelMeter(const LevelMeter &) = delete;
    LevelMeter &operator=(const LevelMeter &) = delete;

    // One buffer list: each view holds samples of `format`, interleaved or one channel per
    // buffer; the loudness is taken over all of them together.
    void feed(std::span<const QByteArrayView> buffers, const Format &format);
    // One interleaved buffer of 32-bit float samples.
    void feed(const float *samples, std::size_t count, int channels, double sampleRate);

    float level() const;

private:
    void update(float sumOfSquares, std::size_t samples, int channels, double sampleRate);

    std::atomic<std::uint32_t> m_bits{0};
};
