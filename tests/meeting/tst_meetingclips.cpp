// The meeting page's clips: its transcript's bubble opens the clip of the offered words for the
// page's meeting and turn, and each new clip pauses the page's player (closing one does not
// start it again).

#include "clips/cliproute.h"
#include "clips/views/clipbubble.h"
#include "clips/views/clipseam.h"
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "transcript/transcriptview.h"

#include "fakeplayback.h"
#include "manualclock.h"
#include "meetingfixture.h"
#include "testenv.h"
#include "testmain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

// Runs a real meeting page over a meeting written into a temporary home, with fake playback in
// place of a media backend. What the whole process shares (clip seam, beep, reduced motion) is set
// once for the run, while the home, the clock, the defaults and the playback factory are renewed
// for each test. The factory has to be in place before a page asks for a player.
class TestMeetingClips : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<ManualClock> m_clock;
    // Not owned: each backend belongs to whoever asked the factory for it, so an entry is valid
    // only while that owner lives.
    QList<FakePlayback *> m_backends;

private Q_SLOTS:
    void initTestCase()
    {
        ClipSeam::install();
        ClipRoute::setBeep([] {});
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void cleanupTestCase()
    {
        ClipSource::install(nullptr);
        ClipRoute::setBeep(nullptr);
        ReduceMotion::install(nullptr);
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_clock = std::make_shared<ManualClock>();
        m_backends.clear();
        PlaybackBackend::install([this] {
            auto backend = std::make_unique<FakePlayback>(m_clock);
            m_backends.append(backend.get());
            return backend;
        });
    }

    void cleanup()
    {
        // The route outlives the test, so a draft left in it would reach the next one.
        ClipRoute::shared().setDraft(std::nullopt);
        PlaybackBackend::install(nullptr);
        m_home.reset();
        Defaults::resetStandard();
    }

    void aClipFromTheTranscriptPausesThePlayer()
    {
        const QString folder = m_home->file(QStringLiteral("m"));
        MeetingFixture::write(folder, MeetingFixture::conversation());
        // An empty file is enough, since the fake backend answers for the audio.
        QFile audio(folder + QStringLiteral("/audio.m4a"));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.close();
        Meta meta;
        Meeting meeting(folder, meta, m_home->path());
        meeting.setState(Meeting::State::done());
        MeetingDetail page(&meeting, nullptr, nullptr);
        page.setClipRoute(&ClipRoute::shared());
        page.resize(1000, 700);
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.show();
        QVERIFY(loaded.wait(5000));
        // first() needs a backend in the list, so this comes after the page has loaded.
        m_backends.first()->answerOpen(true, 60);

        page.player()->play();
        QVERIFY(page.player()->isPlaying());
        const Turn turn = meeting.turns().at(1);
        TranscriptView *view = page.transcript();
        // Words 2 to 6 are offered here and must come back unchanged as the draft's asked range.
        view->propose(turn.id, WordRange(2, 6), false);
        ClipBubble *bubble = view->clipBubble();
        QVERIFY(bubble && bubble->isVisible());
        bubble->click();
        const std::optional<ClipDraft> &draft = ClipRoute::shared().draft();
        QVERIFY(draft);
        QCOMPARE(draft->source.turn().id, turn.id);
        QCOMPARE(draft->asked, (Clip::Range{2, 6}));
        QVERIFY(!page.player()->isPlaying());

        // Closing the clip leaves the player as it is; playing on, a new clip pauses it again.
        page.player()->play();
        // The draft is cleared while playing, so the check after it shows that closing does not
        // pause, and the pause that follows can only come from the second click.
        ClipRoute::shared().setDraft(std::nullopt);
        QVERIFY(page.player()->isPlaying());
        bubble->click();
        QVERIFY(!page.player()->isPlaying());
    }
};

QTEST_MAIN(TestMeetingClips)
#include "tst_meetingclips.moc"
