// Placing a capture's buffers on the recording's time (the silence rule and its mirror for a
// track that runs ahead), summing streams, the AAC file that survives a kill, and the writer
// thread that never lets the sound server wait.
#include "decodedaudio.h"
#include "fakecapturefactory.h"
#include "filesizelimit.h"
#include "testmain.h"
#include "recording/capture/aacfile.h"
#include "recording/capture/captureerror.h"
#include "recording/capture/trackmixer.h"
#include "recording/capture/trackwriter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Keeps every frame it is given, silence as zeros; it can hold the writer's thread in a write.
class RecordingOutput : public TrackOutput {
public:
    explicit RecordingOutput(int channels)
        : channels(channels)
    {
    }

    void write(const float *samples, qint64 frames) override
    {
        holdIfAsked();
        std::lock_guard lock(mutex);
        this->samples.insert(this->samples.end(), samples, samples + frames * channels);
        ++writes;
    }
    void writeSilence(qint64 frames) override
    {
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), std::size_t(frames * channels), 0.0f);
        silence += frames;
    }
    void flush() override
    {
        std::lock_guard lock(mutex);
        ++flushes;
    }
    void close() override
    {
        std::lock_guard lock(mutex);
        ++closes;
    }

    qint64 frames() const
    {
        std::lock_guard lock(mutex);
        return qint64(samples.size()) / channels;
    }
    int flushCount() const
    {
        std::lock_guard lock(mutex);
        return flushes;
    }

    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        wake.notify_all();
    }
    bool isHeld() const { return held.load(); }

    const int channels;
    std::vector<float> samples;
    qint64 silence = 0;
    int writes = 0;
    int flushes = 0;
    int closes = 0;

private:
    void holdIfAsked()
    {
        std::unique_lock lock(mutex);
        if (!holding)
            return;
        held = true;
        wake.wait(lock, [this] { return !holding; });
        held = false;
    }

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool holding = false;
    std::atomic<bool> held{false};
};

std::vector<float> constant(qint64 frames, int channels, float value)
{
    return std::vector<float>(std::size_t(frames * channels), value);
}

// The track's frames as a list of (value, run length) for a mono track.
QList<QPair<float, qint64>> runs(const std::vector<float> &samples)
{
    QList<QPair<float, qint64>> result;
    for (float v : samples) {
        if (!result.isEmpty() && result.last().first == v)
            ++result.last().second;
        else
            result.append({v, 1});
    }
    return result;
}

using Runs = QList<QPair<float, qint64>>;

} // namespace

class TestTrackWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void fit_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("silence");
        QTest::addColumn<qint64>("skip");

        const qint64 hour = 48000LL * 3600;
        QTest::newRow("on time") << 48000 << 96000LL << 96000LL << 0LL << 0LL;
        QTest::newRow("0.05 s late is left") << 48000 << 98400LL << 96000LL << 0LL << 0LL;
        QTest::newRow("exactly a tenth late is left") << 48000 << 100800LL << 96000LL << 0LL << 0LL;
        QTest::newRow("a frame more is filled") << 48000 << 100801LL << 96000LL << 4801LL << 0LL;
        QTest::newRow("2 s late") << 48000 << 96000LL << 0LL << 96000LL << 0LL;
        QTest::newRow("just under an hour late") << 48000 << hour - 1 << 0LL << hour - 1 << 0LL;
        QTest::newRow("an hour late is left") << 48000 << hour << 0LL << 0LL << 0LL;
        QTest::newRow("exactly a tenth ahead is left") << 48000 << 96000LL << 100800LL << 0LL << 0LL;
        QTest::newRow("a frame more ahead is cut") << 48000 << 96000LL << 100801LL << 0LL << 4801LL;
        QTest::newRow("an hour ahead is left") << 48000 << 0LL << hour << 0LL << 0LL;
        QTest::newRow("44.1 kHz tenth") << 44100 << 4411LL << 0LL << 4411LL << 0LL;
        QTest::newRow("44.1 kHz within") << 44100 << 4410LL << 0LL << 0LL << 0LL;
        QTest::newRow("16 kHz ahead") << 16000 << 0LL << 1601LL << 0LL << 1601LL;
    }

    void fit()
    {
        QFETCH(int, rate);
        QFETCH(qint64, expected);
        QFETCH(qint64, length);
        QFETCH(qint64, silence);
        QFETCH(qint64, skip);
        QCOMPARE(TrackMixer::fit(expected, length, rate), (TrackMixer::Fit{silence, skip}));
    }

    // Buffers of one stream at rate 1000 (a tenth of a second = 100 frames), mono; each row is
    // (time, frames, value) and the track that results.
    void oneStream_data()
    {
        QTest::addColumn<QList<QList<double>>>("buffers");
        QTest::addColumn<double>("origin"); // NaN: none
        QTest::addColumn<Runs>("track");

        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("first buffer 2 s after the origin")
            << QList<QList<double>>{{12.0, 50, 1}} << 10.0 << Runs{{0.0f, 2000}, {1.0f, 50}};
        QTest::newRow("the first buffer goes at its time however little late")
            << QList<QList<double>>{{10.0625, 50, 1}} << 10.0 << Runs{{0.0f, 62}, {1.0f, 50}};
        QTest::newRow("without an origin the first buffer sets it")
            << QList<QList<double>>{{12.0, 50, 1}, {12.3125, 50, 2}} << none
            << Runs{{1.0f, 50}, {0.0f, 262}, {2.0f, 50}};
        QTest::newRow("a later buffer 0.05 s late follows without silence")
            << QList<QList<double>>{{10.0, 50, 1}, {10.1, 50, 2}} << 10.0 << Runs{{1.0f, 50}, {2.0f, 50}};
        QTest::newRow("small gaps close up")
            << QList<QList<double>>{{10.0, 50, 1}, {10.08, 50, 2}, {10.2, 50, 3}} << 10.0
            << Runs{{1.0f, 50}, {2.0f, 50}, {3.0f, 50}};
        QTest::newRow("a gap is filled")
            << QList<QList<double>>{{10.0, 50, 1}, {11.25, 50, 2}} << 10.0
            << Runs{{1.0f, 50}, {0.0f, 1200}, {2.0f, 50}};
        QTest::newRow("a track ahead of its time is cut back")
            << QList<QList<double>>{{10.0, 300, 1}, {10.125, 300, 2}} << 10.0 << Runs{{1.0f, 300}, {2.0f, 125}};
        QTest::newRow("a buffer wholly ahead is dropped")
            << QList<QList<double>>{{10.0, 300, 1}, {10.0, 100, 2}, {10.125, 250, 3}} << 10.0
            << Runs{{1.0f, 300}, {3.0f, 75}};
        QTest::newRow("a buffer before the origin loses what lies before it")
            << QList<QList<double>>{{9.5, 1000, 1}} << 10.0 << Runs{{1.0f, 500}};
    }

    void oneStream()
    {
        QFETCH(QList<QList<double>>, buffers);
        QFETCH(double, origin);
        QFETCH(Runs, track);

        RecordingOutput output(1);
        TrackMixer mixer(output, 1000, 1, std::isnan(origin) ? std::nullopt : std::optional(origin));
        mixer.begin(1);
        for (const QList<double> &b : buffers) {
            const auto samples = constant(qint64(b[1]), 1, float(b[2]));
            mixer.add(1, b[0], samples.data(), qint64(b[1]));
            // One stream holds nothing back.
            QCOMPARE(mixer.length(), output.frames());
        }
        mixer.finish();
        QCOMPARE(runs(output.samples), track);
    }

    void clockDriftStaysWithinATenth_data()
    {
        QTest::addColumn<double>("ppm");
        QTest::newRow("device 500 ppm fast") << 500.0;
        QTest::newRow("device 500 ppm slow") << -500.0;
    }

    void clockDriftStaysWithinATenth()
    {
        QFETCH(double, ppm);
        // An hour of 20 ms buffers whose device makes (1 + ppm) times as many frames as the
        // monotonic clock says.
        RecordingOutput output(1);
        TrackMixer mixer(output, 1000, 1, 0.0);
        qint64 worst = 0;
        mixer.placed = [&](const TrackMixer::Placement &p) {
            if (p.kept > 0)
                worst = std::max(worst, std::abs(p.position - p.skipped - p.expected));
        };
        const auto samples = constant(20, 1, 1);
        double deviceTime = 0;
        for (int i = 0; i < 180000; ++i) {
            mixer.add(1, deviceTime / (1 + ppm / 1e6), samples.data(), 20);
            deviceTime += 0.02;
        }
        QVERIFY2(worst <= 100, qPrintable(QString::number(worst)));
        const double end = deviceTime / (1 + ppm / 1e6);
        QVERIFY(std::abs(mixer.length() / 1000.0 - end) <= 0.1);
    }

    void streamsAreSummed()
    {
        RecordingOutput output(1);
        TrackMixer mixer(output, 1000, 1, 0.0);
        mixer.begin(1);
        mixer.begin(2);
        // 100-frame buffers, stream 1 over 0…1 s at 0.25, stream 2 over 0.5…1.5 s at 0.5,
        // delivered interleaved as a server would.
        const auto quarter = constant(100, 1, 0.25f);
        const auto half = constant(100, 1, 0.5f);
        for (int i = 0; i < 15; ++i) {
            if (i < 10)
                mixer.add(1, i / 10.0, quarter.data(), 100);
            if (i >= 5)
                mixer.add(2, i / 10.0, half.data(), 100);
        }
        mixer.end(1);
        // While a stream is live, its part is held back (but never more than a quarter second).
        QVERIFY(mixer.length() >= 1250);
        mixer.end(2);
        mixer.finish();
        QCOMPARE(runs(output.samples), (Runs{{0.25f, 500}, {0.75f, 500}, {0.5f, 500}}));
    }

    void pausedStreamHoldsBackOnlyAQuarterSecond()
    {
        RecordingOutput output(1);
        TrackMixer mixer(output, 1000, 1, 0.0);
        mixer.begin(1);
        mixer.begin(2);
        const auto tone = constant(100, 1, 0.5f);
        mixer.add(2, 0.0, tone.data(), 100); // then paused
        for (int i = 0; i < 20; ++i)
            mixer.add(1, i / 10.0, tone.data(), 100);
        QCOMPARE(mixer.length(), 2000 - 250);
        // The paused stream comes back 2 s later at its own time.
        mixer.add(2, 2.0, tone.data(), 100);
        mixer.add(1, 2.0, tone.data(), 100);
        mixer.finish();
        QCOMPARE(runs(output.samples), (Runs{{1.0f, 100}, {0.5f, 1900}, {1.0f, 100}}));
    }

    void streamsApartLeaveSilence()
    {
        RecordingOutput output(1);
        TrackMixer mixer(output, 1000, 1, 0.0);
        const auto tone = constant(500, 1, 0.5f);
        mixer.begin(1);
        mixer.add(1, 0.0, tone.data(), 500);
        mixer.end(1);
        mixer.begin(2);
        mixer.add(2, 3.0, tone.data(), 500);
        mixer.end(2);
        mixer.finish();
        QCOMPARE(runs(output.samples), (Runs{{0.5f, 500}, {0.0f, 2500}, {0.5f, 500}}));
    }

    void aacTrackIsAlignedAndComplete_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("48 kHz stereo") << 48000 << 2;
        QTest::newRow("16 kHz mono") << 16000 << 1;
        QTest::newRow("44.1 kHz mono") << 44100 << 1;
    }

    void aacTrackIsAlignedAndComplete()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        const QString path = m_dir.filePath(QStringLiteral("aligned-%1-%2.aac").arg(rate).arg(channels));
        {
            AacFile file(path, rate, channels);
            // Half a second of silence, then a 1 kHz burst of a second, in uneven pieces.
            file.writeSilence(rate / 2);
            const auto burst = sineFrames(1000, rate, channels, rate);
            for (qint64 done = 0; done < rate;) {
                const qint64 n = std::min<qint64>(777, rate - done);
                file.write(burst.data() + done * channels, n);
                done += n;
            }
            file.close();
        }
        QString error;
        const auto audio = DecodedAudio::read(path, &error);
        QVERIFY2(audio, qPrintable(error));
        QCOMPARE(audio->rate, rate);
        QCOMPARE(audio->channels, channels);
        // The decoder's sample n is the track's frame n: the encoder's priming is not in front.
        const auto onset = audio->onset(0.1f);
        QVERIFY(onset);
        QVERIFY2(std::abs(*onset - 0.5) < 0.003, qPrintable(QString::number(*onset)));
        // Complete up to the last frame the encoder pads.
        QVERIFY2(audio->seconds() >= 1.5 && audio->seconds() < 1.5 + 2048.0 / rate,
                 qPrintable(QString::number(audio->seconds())));
        QVERIFY(audio->tone(1000, 0.6, 1.4) > 0.3);
    }

    void bitRateIs48kPerChannel_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("stereo") << 2;
        QTest::newRow("mono") << 1;
    }

    void bitRateIs48kPerChannel()
    {
        QFETCH(int, channels);
        const QString path = m_dir.filePath(QStringLiteral("rate-%1.aac").arg(channels));
        {
            AacFile file(path, 48000, channels);
            // Noise keeps the encoder at its target rate.
            std::vector<float> noise(std::size_t(48000 * channels));
            quint32 state = 1;
            for (float &v : noise) {
                state = state * 1664525u + 1013904223u;
                v = (float(state >> 8) / float(1 << 24) - 0.5f) * 0.5f;
            }
            for (int second = 0; second < 10; ++second)
                file.write(noise.data(), 48000);
            file.close();
        }
        const double bitsPerSecond = QFileInfo(path).size() * 8 / 10.0;
        QVERIFY2(std::abs(bitsPerSecond - 48000.0 * channels) < 0.15 * 48000 * channels,
                 qPrintable(QString::number(bitsPerSecond)));
    }

    void trackWithoutSoundIsAnEmptyFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("empty.aac"));
        {
            AacFile file(path, 48000, 2);
            file.close();
            file.close();
        }
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void fileThatCannotBeMadeSaysWhy()
    {
        try {
            AacFile file(m_dir.filePath(QStringLiteral("no such folder/system.aac")), 48000, 2);
            QFAIL("made a file in a missing folder");
        } catch (const CaptureError &error) {
            QCOMPARE(error.description(), qt_error_string(ENOENT));
        }
    }

    void fullDiskLosesOnlyWhatDidNotFit()
    {
        const QString path = m_dir.filePath(QStringLiteral("full.aac"));
        AacFile file(path, 48000, 1);
        const auto tone = sineFrames(440, 48000, 1, 48000);
        {
            FileSizeLimit limit(4000); // about two thirds of a second at 48 kb/s
            QVERIFY(limit.active());
            for (int second = 0; second < 2; ++second) {
                file.write(tone.data(), 48000);
                file.flush();
            }
        }
        QVERIFY(file.lostBytes() > 0);
        // Room again: the rest of the recording is written.
        for (int second = 0; second < 2; ++second)
            file.write(tone.data(), 48000);
        file.close();
        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        QVERIFY2(audio->seconds() > 2.4 && audio->seconds() < 3.2, qPrintable(QString::number(audio->seconds())));
    }

    void writerFlushesEveryHalfSecondOfSound()
    {
        auto owned = std::make_unique<RecordingOutput>(2);
        RecordingOutput *output = owned.get();
        TrackWriter::Options options;
        options.idleFlush = std::chrono::hours(1);
        TrackWriter writer(std::move(owned), options);
        writer.begin(1);
        // Each write is one item, so the writer takes each in one go.
        const auto step = sineFrames(440, 48000, 2, 28800); // 0.6 s
        for (int n = 1; n <= 2; ++n) {
            QVERIFY(writer.write(1, (n - 1) * 0.6, step.data(), 28800));
            QTRY_COMPARE(writer.length(), n * 28800);
            QCOMPARE(output->flushCount(), n);
        }
        // Less than half a second since the last flush waits for more…
        const auto little = sineFrames(440, 48000, 2, 14400); // 0.3 s
        QVERIFY(writer.write(1, 1.2, little.data(), 14400));
        QTRY_COMPARE(writer.length(), 2 * 28800 + 14400);
        QTest::qWait(250);
        QCOMPARE(output->flushCount(), 2);
        // …and half a second in all goes out.
        QVERIFY(writer.write(1, 1.5, little.data(), 14400));
        QTRY_COMPARE(output->flushCount(), 3);
        writer.finish();
        QCOMPARE(output->closes, 1);
    }

    void writerFlushesWhenSoundStops()
    {
        auto owned = std::make_unique<RecordingOutput>(2);
        RecordingOutput *output = owned.get();
        TrackWriter::Options options;
        options.idleFlush = std::chrono::milliseconds(20);
        TrackWriter writer(std::move(owned), options);
        const auto buffer = sineFrames(440, 48000, 2, 2400);
        writer.write(1, 0.0, buffer.data(), 2400);
        QTRY_COMPARE(output->flushCount(), 1);
    }

    void killedProgramLosesAtMostHalfASecond()
    {
        const QString path = m_dir.filePath(QStringLiteral("killed.aac"));
        TrackWriter::Options options;
        options.rate = 48000;
        options.channels = 1;
        options.origin = 0.0;
        options.idleFlush = std::chrono::hours(1);
        TrackWriter writer(std::make_unique<AacFile>(path, 48000, 1), options);
        const auto buffer = sineFrames(440, 48000, 1, 4800);
        for (int i = 0; i < 35; ++i) // 3.5 s
            writer.write(1, i * 0.1, buffer.data(), 4800);
        QTRY_COMPARE(writer.queued(), 0);
        // Read as another process would after a kill, while the writer still has the file.
        const auto onDisk = DecodedAudio::read(path);
        QVERIFY(onDisk);
        QVERIFY2(onDisk->seconds() >= 2.9, qPrintable(QString::number(onDisk->seconds())));
        writer.finish();
    }

    void fullQueueLosesBuffersAndCapturingGoesOn()
    {
        auto owned = std::make_unique<RecordingOutput>(1);
        RecordingOutput *output = owned.get();
        output->hold();
        TrackWriter::Options options;
        options.rate = 1000;
        options.channels = 1;
        options.origin = 0.0;
        options.queueSeconds = 1; // 1,000 frames
        TrackWriter writer(std::move(owned), options);
        // Whatever fails below, the writer's thread is let go before the writer is destroyed.
        const std::unique_ptr<RecordingOutput, void (*)(RecordingOutput *)> releaseAtEnd(
            output, [](RecordingOutput *o) { o->release(); });
        writer.begin(1);
        const auto buffer = constant(100, 1, 0.5f);
        // The first buffer holds the writer's thread in the disk; the queue fills behind it (the
        // buffer being written still counts).
        QVERIFY(writer.write(1, 0.0, buffer.data(), 100));
        QTRY_VERIFY(output->isHeld());
        int accepted = 0;
        for (int i = 1; i < 30; ++i)
            accepted += writer.write(1, i / 10.0, buffer.data(), 100) ? 1 : 0;
        QCOMPARE(accepted, 9);
        QCOMPARE(writer.dropped(), 20);
        output->release();
        QTRY_COMPARE(writer.queued(), 0);
        // Sound after the loss lands at its time; the lost stretch is silence.
        QVERIFY(writer.write(1, 3.0, buffer.data(), 100));
        writer.finish();
        QCOMPARE(runs(output->samples), (Runs{{0.5f, 1000}, {0.0f, 2000}, {0.5f, 100}}));
    }

    void bufferDuringFinishIsWrittenWholeOrNotAtAll()
    {
        for (int round = 0; round < 20; ++round) {
            auto owned = std::make_unique<RecordingOutput>(2);
            RecordingOutput *output = owned.get();
            TrackWriter::Options options;
            options.origin = 0.0;
            TrackWriter writer(std::move(owned), options);
            std::atomic<int> accepted{0};
            std::atomic<bool> go{true};
            std::thread capture([&] {
                const auto buffer = constant(480, 2, 0.5f);
                for (int i = 0; go; ++i) {
                    if (writer.write(1, i * 0.01, buffer.data(), 480))
                        ++accepted;
                    else if (i > 0)
                        break;
                }
            });
            QTRY_VERIFY(accepted > round * 10);
            writer.finish();
            go = false;
            capture.join();
            QCOMPARE(output->frames(), qint64(accepted) * 480);
            QCOMPARE(output->closes, 1);
        }
    }

    void finishIsSafeTwiceAndRefusesLaterSound()
    {
        TrackWriter writer(std::make_unique<RecordingOutput>(2), {});
        writer.finish();
        writer.finish();
        const auto buffer = constant(10, 2, 0.5f);
        QVERIFY(!writer.write(1, 0.0, buffer.data(), 10));
    }
};

QTEST_GUILESS_MAIN(TestTrackWriter)
#include "tst_trackwriter.moc"
