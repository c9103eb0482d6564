#pragma once
// A whole audio file decoded with the FFmpeg libraries into 32-bit float samples, and the few
// measures the capture tests ask of it: length by decoding (ADTS carries no duration, and
// estimates are not good enough), loudness, the presence of a frequency, and where sound starts.
// Frequencies are compared with each other, not with absolute levels, which differ between
// sound servers.

#include <QString>

#include <optional>
#include <vector>

struct DecodedAudio {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved

    // None when the file cannot be opened or holds no audio stream. An empty file decodes to
    // no samples.
    static std::optional<DecodedAudio> read(const QString &path, QString *error = nullptr);

    long long frames() const { return channels ? (long long)(samples.size()) / channels : 0; }
    double seconds() const { return rate ? double(frames()) / rate : 0; }

    // The channels averaged, between two times in seconds (clamped to the track).
    std::vector<float> mono(double from = 0, double to = 1e9) const;
    // Root mean square over all channels between two times.
    double rms(double from, double to) const;
    // The amplitude of a sine at `frequency` between two times (Goertzel).
    double tone(double frequency, double from, double to) const;
    // The first time at or after `from` where a sample's magnitude exceeds `threshold`.
    std::optional<double> onset(float threshold, double from = 0) const;
};
