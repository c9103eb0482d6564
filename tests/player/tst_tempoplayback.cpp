// The player's own sound without a sound server: sample-exact seeks through the FFmpeg decoder,
// the position stamps of the SoundTouch stretch after many speed changes, and how the back end
// answers for missing files, files that are no audio and a desktop with no sound output.

#include "player/player.h"
#include "player/tempo/positionclock.h"
#include "player/tempo/playbackdecoder.h"
#include "player/tempo/stretchpipeline.h"
#include "player/tempo/tempoplayback.h"

#include "testaudio.h"
#include "testenv.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <random>

namespace {

constexpr int rate = 16000;

std::vector<float> decodeAll(const QString &path)
{
    PlaybackDecoder decoder;
    std::vector<float> all;
    if (!decoder.open(path))
        return all;
    std::vector<float> block;
    qint64 first = 0;
    while (decoder.read(block, first)) {
        if (first != qint64(all.size()))
            return {};
        all.insert(all.end(), block.begin(), block.end());
        block.clear();
    }
    return all;
}

// The offset (in frames, within ±`reach`) at which `window` best matches `source` around `at`.
qint64 bestMatch(const std::vector<float> &source, const float *window, int length, qint64 at, int reach)
{
    double bestScore = -2;
    qint64 best = 0;
    for (qint64 d = -reach; d <= reach; ++d) {
        const qint64 from = at + d;
        if (from < 0 || from + length > qint64(source.size()))
            continue;
        double dot = 0, a = 0, b = 0;
        for (int i = 0; i < length; ++i) {
            dot += double(window[i]) * source[size_t(from + i)];
            a += double(window[i]) * window[i];
            b += double(source[size_t(from + i)]) * source[size_t(from + i)];
        }
        const double score = dot / std::sqrt(a * b + 1e-12);
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

} // namespace

class TestTempoPlayback : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_chirp;
    QString m_noise;

private Q_SLOTS:
    void initTestCase()
    {
        // No sound server, whatever the session has: this test is about the parts before it.
        qputenv("PULSE_SERVER", "unix:/nonexistent/talvoren-test");
        m_chirp = m_dir.filePath(QStringLiteral("chirp.m4a"));
        m_noise = m_dir.filePath(QStringLiteral("noise.wav"));
        // A tone rising from 500 to 2900 Hz: every frame differs from its neighbours, so a seek
        // that lands one sample off shows.
        QVERIFY(TestAudio::make(m_chirp, QStringLiteral("aevalsrc=0.5*sin(2*PI*(500*t+2*t*t)):s=16000"), 600));
        QVERIFY(TestAudio::make(m_noise, QStringLiteral("anoisesrc=seed=7:sample_rate=16000:amplitude=0.5"), 120));
    }

    // Reports that move in steps, as the sound server's timing comes: the position read every
    // 100 ms still moves by about 100 ms × speed each time, never back, and a seek or a new speed
    // is taken at once.
    void positionReadsRunEvenly_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::newRow("1×") << 1.0;
        QTest::newRow("2×") << 2.0;
    }

    void positionReadsRunEvenly()
    {
        QFETCH(double, tempo);
        PositionClock clock;
        // The report stands still for 90 ms and then jumps by 120 ms' worth.
        auto reported = [&](double now) { return std::floor(now / 0.12) * 0.12 * tempo; };
        double last = clock.read(reported(0), tempo, 0);
        double largest = 0;
        for (int i = 1; i <= 200; ++i) {
            const double now = i * 0.1;
            const double at = clock.read(reported(now), tempo, now);
            QVERIFY2(at >= last, qPrintable(QStringLiteral("backwards at %1").arg(now)));
            if (i > 10)
                largest = std::max(largest, at - last);
            last = at;
        }
        QVERIFY2(largest <= tempo * 0.1 + 0.02, qPrintable(QString::number(largest)));
        // Never far from what is heard.
        QVERIFY(std::abs(last - reported(20.0)) < 0.15 * tempo);
        // A seek is no step to ease.
        QCOMPARE(clock.read(500, tempo, 20.1), 500.0);
        // A new speed neither.
        QCOMPARE(clock.read(500.2, tempo * 1.25, 20.2), 500.2);
    }

    void seeksLandOnTheExactSample()
    {
        const std::vector<float> whole = decodeAll(m_chirp);
        QVERIFY(whole.size() > size_t(599) * rate);
        PlaybackDecoder decoder;
        QVERIFY(decoder.open(m_chirp));
        QCOMPARE(decoder.sampleRate(), rate);
        QCOMPARE(decoder.channels(), 1);
        QVERIFY(qAbs(decoder.durationFrames() - qint64(whole.size())) < 2048);

        std::mt19937 random(11);
        std::uniform_int_distribution<qint64> anywhere(0, qint64(whole.size()) - 4096);
        QList<qint64> targets = {0, 1, 1023, 1024, 4097, qint64(whole.size()) - 3000};
        while (targets.size() < 40)
            targets.append(anywhere(random));
        for (qint64 target : targets) {
            QVERIFY(decoder.seek(target));
            std::vector<float> got;
            qint64 first = -1;
            while (got.size() < 2048) {
                std::vector<float> block;
                qint64 at = 0;
                QVERIFY2(decoder.read(block, at), qPrintable(QString::number(target)));
                if (first < 0)
                    first = at;
                got.insert(got.end(), block.begin(), block.end());
            }
            QCOMPARE(first, target);
            const int length = 2048;
            double worst = 0;
            for (int i = 0; i < length; ++i)
                worst = std::max(worst, double(std::abs(got[size_t(i)] - whole[size_t(target + i)])));
            QVERIFY2(worst < 0.05, qPrintable(QStringLiteral("seek to %1: differs by %2").arg(target).arg(worst)));
            QCOMPARE(bestMatch(whole, got.data(), length, target, 8), qint64(0));
        }
    }

    void stampsStayTrueAfterSpeedChanges()
    {
        const std::vector<float> source = decodeAll(m_noise);
        QVERIFY(!source.empty());
        StretchPipeline pipeline;
        QVERIFY(pipeline.open(m_noise, 1));
        std::mt19937 random(5);
        std::uniform_real_distribution<double> speed(1.0, 2.0);
        PcmChunk chunk;
        auto produceFor = [&](double seconds) {
            qint64 made = 0;
            while (made < qint64(seconds * rate) && pipeline.produce(chunk))
                made += chunk.frames;
        };
        for (int change = 0; change < 40; ++change) {
            pipeline.setTempo(change % 4 == 0 ? Player::speeds.at(change / 4 % 4) : speed(random));
            produceFor(0.6);
        }
        pipeline.setTempo(1);
        produceFor(1.0);

        // At 1× the stretcher copies its input, so the stamps must match the source itself.
        double total = 0;
        int windows = 0;
        for (int i = 0; i < 12; ++i) {
            QVERIFY(pipeline.produce(chunk));
            if (chunk.frames < 512)
                continue;
            const int offset = chunk.frames / 2 - 128;
            const double stamped = chunk.mediaStart + offset * chunk.tempo;
            const qint64 d = bestMatch(source, chunk.pcm.data() + offset, 256, qint64(std::llround(stamped)), 800);
            const double errorMs = d * 1000.0 / rate;
            QVERIFY2(std::abs(errorMs) < 8, qPrintable(QStringLiteral("error %1 ms").arg(errorMs)));
            total += errorMs;
            ++windows;
        }
        QVERIFY(windows >= 6);
        QVERIFY2(std::abs(total / windows) < 5, qPrintable(QStringLiteral("mean error %1 ms").arg(total / windows)));
    }

    void opens_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("text named audio.m4a") << QByteArray("not audio at all\n") << false;
        QTest::newRow("a real recording") << QByteArray("chirp") << true;
    }

    void opens()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QTemporaryDir folder;
        const QString audio = folder.filePath(QStringLiteral("audio.m4a"));
        if (content == "chirp") {
            QVERIFY(TestAudio::make(audio, QStringLiteral("sine=frequency=440:sample_rate=16000"), 10));
        } else if (!content.isEmpty()) {
            QFile file(audio);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        Player player(std::make_unique<TempoPlayback>());
        QSignalSpy duration(&player, &Player::durationChanged);
        player.load(folder.path(), {0, 5});
        QTRY_COMPARE_WITH_TIMEOUT(player.hasAudio(), ok, 5000);
        if (ok) {
            QTRY_VERIFY(player.duration() > 9.9 && player.duration() < 10.1);
        } else {
            // Give a late answer the chance to show.
            QTest::qWait(100);
            QCOMPARE(player.duration(), 0.0);
            QVERIFY(!player.hasAudio());
        }
    }

    void noSoundOutputRefusesAtOnce()
    {
        QTemporaryDir folder;
        QVERIFY(TestAudio::make(folder.filePath(QStringLiteral("audio.m4a")),
                                QStringLiteral("sine=frequency=440:sample_rate=16000"), 10));
        auto backend = std::make_unique<TempoPlayback>();
        TempoPlayback *sound = backend.get();
        Player player(std::move(backend));
        player.load(folder.path(), {});
        QTRY_VERIFY_WITH_TIMEOUT(player.hasAudio(), 5000);
        QVERIFY(!sound->hasOutput());
        QElapsedTimer took;
        took.start();
        player.play();
        QVERIFY(took.elapsed() < 50);
        QVERIFY(!player.isPlaying());
        // Without sound the position still moves where it is asked.
        player.seek(4.5, false);
        QCOMPARE(player.time(), 4.5);
        player.unload();
    }
};

QTEST_GUILESS_MAIN(TestTempoPlayback)
#include "tst_tempoplayback.moc"
