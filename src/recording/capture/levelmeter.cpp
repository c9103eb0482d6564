/*
 * Reduces a batch of samples to its RMS, maps that to a target on a decibel scale and moves the
 * stored level part of the way there. Both feed overloads end in update, whose read and later
 * store of the level are separate steps, so two feeding threads could overwrite each other's
 * result.
 */
#include "recording/capture/levelmeter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

float sumOfSquares(const float *samples, std::size_t count)
{
    float sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    return sum;
}

} // namespace

void LevelMeter::feed(std::span<const QByteArrayView> buffers, const Format &format)
{
    // Written as a negation so that a NaN rate is rejected too.
    if (format.sample != Format::Sample::Float32 || !(format.sampleRate > 0) || format.channels < 1)
        return;
    float sum = 0;
    std::size_t n = 0;
    for (const QByteArrayView &buffer : buffers) {
        // Trailing bytes that do not fill a float are dropped.
        const std::size_t count = std::size_t(buffer.size()) / sizeof(float);
        if (count == 0)
            continue;
        // Buffers from the sound server are not promised to be float-aligned.
        if (reinterpret_cast<std::uintptr_t>(buffer.data()) % alignof(float) == 0) {
            sum += sumOfSquares(reinterpret_cast<const float *>(buffer.data()), count);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                float sample;
                std::memcpy(&sample, buffer.data() + i * sizeof(float), sizeof sample);
                sum += sample * sample;
            }
        }
        n += count;
    }
    update(sum, n, format.channels, format.sampleRate);
}

void LevelMeter::feed(const float *samples, std::size_t count, int channels, double sampleRate)
{
    if (!samples || !(sampleRate > 0) || channels < 1)
        return;
    update(sumOfSquares(samples, count), count, channels, sampleRate);
}

void LevelMeter::update(float sumOfSquares, std::size_t samples, int channels, double sampleRate)
{
    if (samples < 1)
        return;
    const float n = float(samples);
    // An RMS of 0.1 is -20 dBFS, giving (54 - 20) / 48, about 0.71; the 1e-7 floor below keeps
    // silence away from log10(0).
    const float rms = std::sqrt(sumOfSquares / n);
    // -54 dBFS and below is 0, -6 dBFS and above is 1, linear in decibels between.
    const float target = std::clamp((20.0f * std::log10(std::max(rms, 1e-7f)) + 54.0f) / 48.0f, 0.0f, 1.0f);
    const float current = level();
    // Rises follow a 30 ms time constant, falls a slower 300 ms one.
    const double tau = target > current ? 0.03 : 0.3;
    const float dt = n / float(channels) / float(sampleRate);
    // The step depends on the batch's duration: 960 stereo samples at 48 kHz last 10 ms, so a rise
    // covers about 28% of the distance and a fall about 3%.
    const float factor = float(1.0 - std::exp(-double(dt) / tau));
    m_bits.store(std::bit_cast<std::uint32_t>(current + (target - current) * factor), std::memory_order_relaxed);
}

float LevelMeter::level() const
{
    return std::bit_cast<float>(m_bits.load(std::memory_order_relaxed));
}
