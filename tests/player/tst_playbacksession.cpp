// The player's own sound on the test session's PulseAudio: what the speakers' monitor hears at
// 1× and 2× keeps the tone's pitch while the position runs twice as fast, pausing holds the
// position, the end of the file stops playing, and a text file named audio.m4a gives an empty
// player. Kept short: a few seconds of sound in all.

#include "library/glossary.h"
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "player/player.h"
#include "player/tempo/tempoplayback.h"
#include "services/defaults.h"
#include "services/screenreader.h"
#include "ui/floatingcapsule.h"
#include "transcript/transcriptview.h"

#include "meetingfixture.h"
#include "testaudio.h"
#include "testenv.h"
#include "testmain.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

constexpr int recordRate = 16000;

// Records the speakers' monitor as mono float while it lives.
class MonitorRecording {
public:
    explicit MonitorRecording(const QString &file) : m_file(file)
    {
        m_process.start(QStringLiteral("parecord"),
                        {QStringLiteral("--device=test_speakers.monitor"), QStringLiteral("--raw"),
                         QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(recordRate),
                         QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"), file});
        m_process.waitForStarted(5000);
    }

    // The samples that carry sound: the recording without the silence around it.
    std::vector<float> stop()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        QFile file(m_file);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        std::vector<float> all(size_t(bytes.size()) / sizeof(float));
        if (!all.empty())
            std::memcpy(all.data(), bytes.constData(), all.size() * sizeof(float));
        size_t first = 0, last = all.size();
        while (first < last && std::abs(all[first]) < 0.02f)
            ++first;
        while (last > first && std::abs(all[last - 1]) < 0.02f)
            --last;
        // The fades at both ends are no steady tone.
        const size_t margin = recordRate / 10;
        if (last - first < 3 * margin)
            return {};
        return {all.begin() + qint64(first + margin), all.begin() + qint64(last - margin)};
    }

private:
    QString m_file;
    QProcess m_process;
};

// Waits `ms` of real time while the player's ticker runs.
void listen(int ms)
{
    QTest::qWait(ms);
}

} // namespace

class TestPlaybackSession : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "the sound server");
        QVERIFY(TestAudio::make(m_dir.filePath(QStringLiteral("audio.m4a")),
                                QStringLiteral("sine=frequency=440:sample_rate=16000"), 12));
    }

    void cleanupTestCase()
    {
        TempoPlayback::settleBeforeExit();
    }

    void keepsThePitchWhileTheTimeRunsFaster_data()
    {
        QTest::addColumn<double>("speed");
        QTest::newRow("1×") << 1.0;
        QTest::newRow("2×") << 2.0;
    }

    void keepsThePitchWhileTheTimeRunsFaster()
    {
        QFETCH(double, speed);
        Player player(std::make_unique<TempoPlayback>());
        player.setRate(speed);
        player.load(m_dir.path(), {0});
        QTRY_VERIFY_WITH_TIMEOUT(player.hasAudio(), 5000);
        QVERIFY(qAbs(player.duration() - 12) < 0.1);

        MonitorRecording recording(m_dir.filePath(QStringLiteral("monitor-%1.raw").arg(speed)));
        player.seek(1, true);
        QVERIFY(player.isPlaying());
        listen(400);
        const double from = player.time();
        QElapsedTimer clock;
        clock.start();
        listen(1500);
        const double ran = player.time() - from;
        const double wall = clock.elapsed() / 1000.0;
        player.pause();
        const std::vector<float> heard = recording.stop();

        QVERIFY2(qAbs(ran - wall * speed) < 0.15 * speed,
                 qPrintable(QStringLiteral("position ran %1 s in %2 s").arg(ran).arg(wall)));
        QVERIFY2(heard.size() > size_t(recordRate), "the monitor heard too little");
        const double frequency = TestAudio::dominantFrequency(heard, recordRate);
        QVERIFY2(qAbs(frequency - 440) <= 2, qPrintable(QStringLiteral("heard %1 Hz").arg(frequency)));
    }

    void pauseHoldsThePosition()
    {
        Player player(std::make_unique<TempoPlayback>());
        player.load(m_dir.path(), {0});
        QTRY_VERIFY_WITH_TIMEOUT(player.hasAudio(), 5000);
        player.play();
        listen(500);
        player.pause();
        const double held = player.time();
        QVERIFY(held > 0.2);
        listen(300);
        player.tick();
        QCOMPARE(player.time(), held);
        // Playing on continues from there.
        player.play();
        listen(300);
        QVERIFY(player.time() > held);
        player.unload();
    }

    void theEndStopsPlaying()
    {
        Player player(std::make_unique<TempoPlayback>());
        player.load(m_dir.path(), {0});
        QTRY_VERIFY_WITH_TIMEOUT(player.hasAudio(), 5000);
        player.seek(player.duration() - 0.4, true);
        QVERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 2000);
        QVERIFY(qAbs(player.time() - player.duration()) < 0.05);
    }

    // Closing tears the sink down, whose destructor runs an event loop; the player's own
    // destruction right after must not delete the audio object inside that loop.
    void closingAndDestroyingAtOnceIsSafe()
    {
        for (int round = 0; round < 8; ++round) {
            Player player(std::make_unique<TempoPlayback>());
            player.load(m_dir.path(), {0});
            QTRY_VERIFY_WITH_TIMEOUT(player.hasAudio(), 5000);
            player.play();
            listen(round * 15);
            player.unload();
        }
    }

    // A processed meeting's page on the sound server: playing into a turn scrolls the transcript
    // to it, just below the toolbar's fade, and a word link pressed by a screen reader moves the
    // player there.
    void thePagePlaysFollowsAndTakesWordLinks()
    {
        TempHome home;
        Defaults::resetStandard();
        PlaybackBackend::install([] { return std::make_unique<TempoPlayback>(); });
        const QList<Segment> segments = MeetingFixture::generated(40, 12, 2, 3);
        const QString folder = home.file(QStringLiteral("meeting"));
        QVERIFY(MeetingFixture::write(folder, segments));
        QVERIFY(TestAudio::make(folder + QStringLiteral("/audio.m4a"), QStringLiteral("sine=frequency=300:sample_rate=16000"),
                                segments.last().end + 2));
        Meeting meeting(folder, Meta{}, home.path());
        meeting.setState(Meeting::State::done());
        Glossary glossary(home.path());
        {
            MeetingDetail page(&meeting, nullptr, &glossary);
            page.resize(900, 500);
            page.show();
            QTRY_VERIFY_WITH_TIMEOUT(page.player()->hasAudio(), 5000);
            TranscriptView *view = page.transcript();
            const Turn &twelve = meeting.turns().at(12);
            page.player()->seek(twelve.start - 0.6, true);
            QTRY_COMPARE_WITH_TIMEOUT(page.player()->cue(), std::optional<qsizetype>(12), 3000);
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(view->rowRect(12).top() - ToolbarFade::bandHeight) < 2, 3000);

            ScreenReader::install(std::make_shared<FixedScreenReader>(true));
            QAccessible::setActive(true);
            QTRY_VERIFY(view->wordLinks());
            // The turns follow the header and the heading above them; the words are the turn's
            // third part, after its speaker and its time.
            QAccessibleInterface *transcript = QAccessible::queryAccessibleInterface(view);
            int first = 0;
            while (first < transcript->childCount() && transcript->child(first)->role() != QAccessible::Section)
                ++first;
            QAccessibleInterface *row = transcript->child(first + 30);
            QVERIFY(row);
            QAccessibleInterface *words = row->child(2);
            QCOMPARE(words->role(), QAccessible::Paragraph);
            // The words are the text itself, not a name.
            QVERIFY(words->textInterface());
            QCOMPARE(words->textInterface()->text(0, words->textInterface()->characterCount()), view->shownText(30).text);
            words->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            const double word = meeting.turns().at(30).times.at(4);
            QVERIFY2(qAbs(page.player()->time() - word) < 0.2, qPrintable(QString::number(page.player()->time())));
            QVERIFY(page.player()->isPlaying());
            QAccessible::setActive(false);
            ScreenReader::install(nullptr);
        }
        PlaybackBackend::install(nullptr);
        Defaults::resetStandard();
    }

    void textNamedAudioGivesAnEmptyPlayer()
    {
        QTemporaryDir folder;
        QFile text(folder.filePath(QStringLiteral("audio.m4a")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Это не звук.\n");
        text.close();
        Player player(std::make_unique<TempoPlayback>());
        player.load(folder.path(), {0});
        QTest::qWait(300);
        QVERIFY(!player.hasAudio());
        QCOMPARE(player.duration(), 0.0);
        player.play();
        QVERIFY(!player.isPlaying());
    }
};

QTEST_MAIN(TestPlaybackSession)
#include "tst_playbacksession.moc"
