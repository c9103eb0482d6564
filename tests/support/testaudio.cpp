#include "testaudio.h"

#include <QProcess>

#include <cmath>
#include <cstring>

namespace TestAudio {

bool make(const QString &path, const QString &source, double seconds)
{
    QStringList arguments = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                             QStringLiteral("-i"), source, QStringLiteral("-t"), QString::number(seconds)};
    if (path.endsWith(QLatin1String(".m4a")))
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k");
    arguments << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(300'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

std::vector<float> decode(const QString &path, int rate)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(rate),
                  QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(300'000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

double dominantFrequency(const std::vector<float> &samples, int rate)
{
    // Goertzel's single-frequency transform over a Hann window: a coarse look at a tenth of a
    // second finds the peak to within a few hertz, the whole length then pins it down.
    auto power = [&](double frequency, size_t n) {
        const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1));
            const double s0 = double(samples[i]) * window + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    };
    const size_t whole = std::min<size_t>(samples.size(), size_t(rate) * 4);
    const size_t coarse = size_t(rate) / 10;
    if (whole < coarse)
        return 0;
    double best = 50;
    double bestPower = -1;
    auto scan = [&](double from, double to, double step, size_t n) {
        bestPower = -1;
        for (double f = from; f <= to; f += step) {
            const double p = power(f, n);
            if (p > bestPower) {
                bestPower = p;
                best = f;
            }
        }
    };
    scan(50, 4000, 5, coarse);
    scan(best - 15, best + 15, 0.5, whole);
    scan(best - 1, best + 1, 0.02, whole);
    return best;
}

} // namespace TestAudio
