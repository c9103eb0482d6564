#include "fakeplayback.h"

#include "manualclock.h"

#include <algorithm>

FakePlayback::FakePlayback(std::shared_ptr<ManualClock> clock, QObject *parent)
    : PlaybackBackend(parent), m_clock(std::move(clock))
{
}

void FakePlayback::open(const QString &file)
{
    close();
    opens.append(file);
    m_pending = true;
}

void FakePlayback::close()
{
    pause();
    m_pending = false;
    m_open = false;
    m_duration = 0;
    m_base = 0;
}

void FakePlayback::answerOpen(bool ok, double duration)
{
    if (!m_pending)
        return;
    m_pending = false;
    m_open = ok;
    m_duration = ok ? duration : 0;
    Q_EMIT opened(ok);
}

double FakePlayback::elapsed() const
{
    return std::chrono::duration<double>(m_clock->now() - m_startedAt).count();
}

bool FakePlayback::play()
{
    if (!m_open || refusePlay)
        return false;
    if (!isPlaying()) {
        m_base = position();
        m_playing = false;
        // From the end, playing starts again at the beginning.
        if (m_base >= m_duration)
            m_base = 0;
        m_startedAt = m_clock->now();
        m_playing = true;
    }
    return true;
}

void FakePlayback::pause()
{
    m_base = position();
    m_playing = false;
}

bool FakePlayback::isPlaying() const
{
    return m_playing && m_base + elapsed() * m_rate < m_duration;
}

double FakePlayback::position() const
{
    if (!m_playing)
        return m_base;
    return std::min(m_duration, m_base + elapsed() * m_rate);
}

void FakePlayback::setPosition(double seconds)
{
    m_base = seconds;
    m_startedAt = m_clock->now();
}

void FakePlayback::setRate(double rate)
{
    m_base = position();
    m_startedAt = m_clock->now();
    m_rate = rate;
}

double FakePlayback::duration() const
{
    return m_duration;
}
