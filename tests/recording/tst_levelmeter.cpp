// The live level of a capture: decibels mapped onto 0…1 and smoothed, rising fast and falling
// slowly, with formats it cannot read left alone.

#include "recording/capture/levelmeter.h"

#include "testmain.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A buffer of `frames` frames whose every sample is `value` (an rms of |value|).
std::vector<float> constant(std::size_t frames, int channels, float value)
{
    return std::vector<float>(frames * std::size_t(channels), value);
}

std::vector<float> sine(std::size_t frames, double rate, float amplitude)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * 1000 * double(i) / rate));
    return samples;
}

// Feeds many long buffers, so the smoothing has settled on the target.
void settle(LevelMeter &meter, const std::vector<float> &buffer, int channels, double rate)
{
    for (int i = 0; i < 50; ++i)
        meter.feed(buffer.data(), buffer.size(), channels, rate);
}

} // namespace

class TestLevelMeter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newMeterIsSilent();
    void settlesOnTarget_data();
    void settlesOnTarget();
    void smoothing_data();
    void smoothing();
    void unreadableInputLeavesLevel_data();
    void unreadableInputLeavesLevel();
    void bufferListCountsEverySample();
};

void TestLevelMeter::newMeterIsSilent()
{
    LevelMeter meter;
    QCOMPARE(meter.level(), 0.0f);
}

void TestLevelMeter::settlesOnTarget_data()
{
    QTest::addColumn<float>("rms");
    QTest::addColumn<bool>("asSine");
    QTest::addColumn<double>("expected");

    QTest::newRow("silence") << 0.0f << false << 0.0;
    QTest::newRow("full-scale sine") << 1.0f << true << 1.0;
    QTest::newRow("-60 dB") << 1e-3f << false << 0.0;
    QTest::newRow("-40 dB") << 0.01f << false << (-40.0 + 54.0) / 48.0;
    QTest::newRow("-6 dB") << 0.5011872f << false << 1.0;
}

void TestLevelMeter::settlesOnTarget()
{
    QFETCH(float, rms);
    QFETCH(bool, asSine);
    QFETCH(double, expected);

    LevelMeter meter;
    const double rate = 48000;
    settle(meter, asSine ? sine(4800, rate, rms) : constant(4800, 2, rms), asSine ? 1 : 2, rate);
    QVERIFY2(std::abs(meter.level() - expected) < 1e-3,
             qPrintable(QString::number(meter.level()) + " != " + QString::number(expected)));

    // From full level, the same input falls back to the same target.
    LevelMeter loud;
    settle(loud, constant(4800, 1, 1.0f), 1, rate);
    settle(loud, asSine ? sine(4800, rate, rms) : constant(4800, 2, rms), asSine ? 1 : 2, rate);
    QVERIFY(std::abs(loud.level() - expected) < 1e-3);
}

void TestLevelMeter::smoothing_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("input");
    QTest::addColumn<double>("expected");

    // One 10 ms buffer: rising uses 30 ms, falling 300 ms.
    QTest::newRow("rise") << 0.0f << 1.0f << 1 - std::exp(-1.0 / 3);
    QTest::newRow("fall") << 1.0f << 0.0f << std::exp(-1.0 / 30);
}

void TestLevelMeter::smoothing()
{
    QFETCH(float, from);
    QFETCH(float, input);
    QFETCH(double, expected);

    LevelMeter meter;
    const double rate = 48000;
    if (from > 0)
        settle(meter, constant(4800, 1, 1.0f), 1, rate);
    QCOMPARE(meter.level(), from);
    const auto buffer = constant(480, 2, input); // 10 ms of stereo
    meter.feed(buffer.data(), buffer.size(), 2, rate);
    QVERIFY2(std::abs(meter.level() - expected) < 1e-5, qPrintable(QString::number(meter.level())));
}

void TestLevelMeter::unreadableInputLeavesLevel_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("bytes");

    QTest::newRow("16-bit integers") << int(LevelMeter::Format::Sample::Int16) << 48000.0 << 400;
    QTest::newRow("rate 0") << int(LevelMeter::Format::Sample::Float32) << 0.0 << 400;
    QTest::newRow("empty buffers") << int(LevelMeter::Format::Sample::Float32) << 48000.0 << 0;
    QTest::newRow("less than a sample") << int(LevelMeter::Format::Sample::Float32) << 48000.0 << 3;
}

void TestLevelMeter::unreadableInputLeavesLevel()
{
    QFETCH(int, sample);
    QFETCH(double, rate);
    QFETCH(int, bytes);

    LevelMeter meter;
    settle(meter, constant(4800, 1, 0.01f), 1, 48000);
    const float before = meter.level();

    const std::vector<float> loud(std::size_t(bytes) / sizeof(float) + 1, 1.0f);
    const QByteArrayView views[] = {QByteArrayView(reinterpret_cast<const char *>(loud.data()), bytes),
                                    QByteArrayView()};
    meter.feed(views, {LevelMeter::Format::Sample(sample), 1, rate});
    QCOMPARE(meter.level(), before);
}

void TestLevelMeter::bufferListCountsEverySample()
{
    // Two channels in two buffers, one loud and one silent: one rms over both, so the target
    // is that of 1/sqrt(2), not of the loud channel alone.
    const std::vector<float> left(480, 1.0f), right(480, 0.0f);
    const QByteArrayView views[] = {QByteArrayView(reinterpret_cast<const char *>(left.data()), 480 * 4),
                                    QByteArrayView(reinterpret_cast<const char *>(right.data()), 480 * 4)};
    LevelMeter meter;
    for (int i = 0; i < 200; ++i)
        meter.feed(views, {LevelMeter::Format::Sample::Float32, 2, 48000});
    const double target = std::clamp((20 * std::log10(std::sqrt(0.5)) + 54) / 48, 0.0, 1.0);
    QVERIFY(std::abs(meter.level() - target) < 1e-3);
}

QTEST_GUILESS_MAIN(TestLevelMeter)
#include "tst_levelmeter.moc"
