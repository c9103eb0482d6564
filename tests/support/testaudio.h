#pragma once
// Sound files for tests and benchmarks, made by the ffmpeg program from its own generators:
// `source` is an lavfi description ("sine=frequency=440:sample_rate=16000"), `seconds` the
// length. The codec follows the file name's extension (.m4a: AAC, .wav: PCM).

#include <QString>

#include <vector>

namespace TestAudio {

bool make(const QString &path, const QString &source, double seconds);

// Every frame of `path` decoded by the ffmpeg program as mono 32-bit float at `rate`; empty on
// failure.
std::vector<float> decode(const QString &path, int rate);

// The strongest frequency of `samples` (mono, at `rate`) between 50 and 4000 Hz, to a tenth of
// a hertz: a peak of the spectrum refined by parabolic interpolation.
double dominantFrequency(const std::vector<float> &samples, int rate);

} // namespace TestAudio
