/*
 * Turns player calls into queued calls on an AudioOutput that lives on its own thread, and answers
 * queries from the PlaybackBoard shared with it. open() starts that thread on first use, and the
 * result comes back later through answered(); until it reports success with an output, play()
 * refuses. Serial numbers tell late answers and finished plays of an earlier request from the
 * current one.
 */
#include "player/tempo/tempoplayback.h"

#include "player/tempo/audiooutput.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TempoPlayback::TempoPlayback(QObject *parent)
    : PlaybackBackend(parent), m_board(std::make_shared<PlaybackBoard>())
{
}

TempoPlayback::~TempoPlayback()
{
    if (!m_audio)
        return;
    m_audio->disconnect(this);
    // The sink must die on its own thread, and outside every event loop: its destructor runs
    // one, and a deferred delete posted from here may be taken by such a nested loop (inside a
    // close that is tearing down the sink), deleting the object under its own call. So it is
    // deleted as the thread finishes, after its loop has returned.
    AudioOutput *audio = m_audio;
    connect(&m_thread, &QThread::finished, audio, [audio] { delete audio; }, Qt::DirectConnection);
    m_thread.quit();
    m_thread.wait();
}

void TempoPlayback::settleBeforeExit()
{
    if (AudioOutput::sinkMade())
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void TempoPlayback::start()
{
    if (m_audio)
        return;
    m_thread.setObjectName(QStringLiteral("talvoren.playback"));
    // moveToThread() refuses an object that has a parent, so none is given and the destructor has
    // to delete it.
    m_audio = new AudioOutput(m_board);
    m_audio->moveToThread(&m_thread);
    connect(m_audio, &AudioOutput::opened, this, &TempoPlayback::answered, Qt::QueuedConnection);
    m_thread.start(QThread::HighPriority);
}

template <typename Call> void TempoPlayback::post(Call &&call)
{
    // Queued calls run on the audio thread in the order they were posted, so a seek posted before
    // a play is handled first.
    QMetaObject::invokeMethod(m_audio, std::forward<Call>(call), Qt::QueuedConnection);
}

void TempoPlayback::open(const QString &file)
{
    start();
    // An answer still on its way for an earlier open no longer matches and is dropped in
    // answered().
    const qint64 serial = ++m_openSerial;
    m_open = m_output = m_playing = false;
    m_duration = 0;
    m_floor = 0;
    m_clock.reset();
    m_frozen.reset();
    m_board->freeze(0, steadyNow());
    post([audio = m_audio, file, serial, rate = m_rate] { audio->open(file, serial, rate); });
}

void TempoPlayback::answered(qint64 serial, bool ok, double duration, bool output)
{
    if (serial != m_openSerial)
        return;
    m_open = ok;
    m_output = ok && output;
    m_duration = ok ? duration : 0;
    Q_EMIT opened(ok);
}

void TempoPlayback::close()
{
    // Makes the answer to an open() still under way stale, so it cannot mark a closed player as
    // open.
    ++m_openSerial;
    m_open = m_output = m_playing = false;
    m_duration = 0;
    if (m_audio)
        post([audio = m_audio] { audio->close(); });
}

bool TempoPlayback::play()
{
    if (!m_open || !m_output)
        return false;
    if (isPlaying())
        return true;
    // From the end it starts again at the beginning.
    if (m_board->read().atEnd)
        setPosition(0);
    // A new number keeps the end of an earlier play from being taken for the end of this one.
    const qint64 serial = ++m_playSerial;
    m_playing = true;
    m_frozen.reset();
    post([audio = m_audio, serial] { audio->play(serial); });
    return true;
}

void TempoPlayback::pause()
{
    if (!m_open)
        return;
    if (m_playing) {
        m_frozen = position();
        m_board->freeze(*m_frozen, steadyNow());
        m_playing = false;
    }
    post([audio = m_audio] { audio->pause(); });
}

bool TempoPlayback::isPlaying() const
{
    // m_playing stays true when the sound runs out by itself; endedPlay is what reveals that.
    return m_playing && m_board->read().endedPlay != m_playSerial;
}

double TempoPlayback::position() const
{
    if (m_frozen)
        return *m_frozen;
    const PlaybackSnapshot snapshot = m_board->read();
    const qint64 now = steadyNow();
    double at = snapshot.position;
    if (snapshot.tempo > 0) {
        // A snapshot 20 ms old at speed 1.5 adds 0.03 s; one 200 ms old is capped and adds 0.075
        // s.
        const double since = std::clamp((now - snapshot.takenAt) * 1e-9, 0.0, 0.05);
        at += since * snapshot.tempo;
    }
    at = m_clock.read(at, snapshot.tempo, now * 1e-9);
    if (m_duration > 0)
        at = std::min(at, m_duration);
    // The highest position given out so far: when the clock corrects downwards, the reading stands
    // still instead of going back.
    m_floor = std::max(m_floor, at);
    return m_floor;
}

void TempoPlayback::setPosition(double seconds)
{
    if (!m_open)
        return;
    // Has to follow a jump back, or position() would stay at the old, higher value.
    m_floor = seconds;
    m_frozen.reset();
    m_clock.reset();
    m_board->expectSeek(seconds, steadyNow());
    post([audio = m_audio, seconds] { audio->seek(seconds); });
}

void TempoPlayback::setRate(double rate)
{
    // Kept even before the first open(), which passes it on.
    m_rate = rate;
    if (m_audio)
        post([audio = m_audio, rate] { audio->setRate(rate); });
}

double TempoPlayback::duration() const
{
    return m_duration;
}
