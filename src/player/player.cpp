/*
 * Drives a PlaybackBackend and mirrors its state into values with change signals. load() starts an
 * asynchronous open; play and seek requests made meanwhile are remembered and carried out by
 * opened(). While playing, a 100 ms ticker calls tick(), which reads the position, finds the
 * current cue and stops at the end of a sample or of the sound. m_audio means a file is open and
 * m_opening that an answer is awaited; both are false after unload() or a failed open.
 */
#include "player/player.h"

#include "services/locale.h"
#include "services/settings.h"

#include <QDir>

#include <algorithm>
#include <cmath>

const QList<double> Player::speeds = {1, 1.25, 1.5, 2};

Player::Player(QObject *parent)
    : Player(PlaybackBackend::make(), parent)
{
}

Player::Player(std::unique_ptr<PlaybackBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_ticker(this), m_rate(storedRate())
{
    m_ticker.setInterval(100);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &Player::tick);
    if (m_backend)
        connect(m_backend.get(), &PlaybackBackend::opened, this, &Player::opened);
}

Player::~Player()
{
    m_ticker.stop();
    // Cuts the link first, so a backend signal cannot reach a player that is being torn down.
    if (m_backend)
        m_backend->disconnect(this);
}

double Player::storedRate()
{
    const double stored = Settings::playbackRate().value_or(0);
    // A missing setting reads as 0, which is not in the list, so it ends at normal speed like any
    // other unlisted value.
    return speeds.contains(stored) ? stored : 1;
}

void Player::load(const QString &folder, const QList<double> &cues)
{
    if (cues != m_cues) {
        m_cues = cues;
        Q_EMIT cuesChanged();
    }
    // The cues above are updated even now, but a different folder is ignored until unload() has
    // been called.
    if (m_audio || m_opening)
        return;
    if (!m_backend) {
        setDuration(0);
        return;
    }
    m_opening = true;
    m_backend->open(QDir(folder).filePath(QStringLiteral("audio.m4a")));
}

void Player::opened(bool ok)
{
    // An answer that comes after unload() is dropped here.
    if (!m_opening)
        return;
    m_opening = false;
    // Taken out before the result is looked at, so a failed open leaves no old request for the
    // next file.
    const std::optional<double> seekTo = std::exchange(m_pendingSeek, std::nullopt);
    const bool playNow = std::exchange(m_pendingPlay, false);
    if (!ok) {
        setDuration(0);
        return;
    }
    m_audio = true;
    m_backend->setRate(m_rate);
    // Must come before the seek below, which limits its target to m_duration.
    setDuration(m_backend->duration());
    if (seekTo)
        seek(*seekTo, playNow);
    else if (playNow)
        play();
}

void Player::play()
{
    if (!m_audio) {
        if (m_opening)
            m_pendingPlay = true;
        return;
    }
    if (!m_backend->play())
        return;
    setPlaying(true);
    m_ticker.start();
}

void Player::pause()
{
    m_pendingPlay = false;
    if (m_audio)
        m_backend->pause();
    setPlaying(false);
    setSample(std::nullopt);
    m_sampleEnd.reset();
    m_ticker.stop();
    // Shows the final position. The sample end and the playing flag are already cleared, so this
    // tick cannot call pause() again.
    tick();
}

void Player::seek(double seconds, bool play)
{
    // While the file is opening, the latest position wins, but a wish to play stays until pause()
    // withdraws it.
    if (!m_audio) {
        if (m_opening) {
            m_pendingSeek = seconds;
            m_pendingPlay = m_pendingPlay || play;
        }
        return;
    }
    // NaN compares false both ways: it lands at 0.
    const double to = seconds > 0 ? std::min(seconds, m_duration) : 0.0;
    m_backend->setPosition(to);
    setSample(std::nullopt);
    m_sampleEnd.reset();
    tick();
    if (play && !m_playing)
        this->play();
}

// Unlike seek(), keeps a running sample and its end. From 5 s, skip(-15) gives -10 and lands at 0.
void Player::skip(double seconds)
{
    if (!m_audio)
        return;
    const double to = m_backend->position() + seconds;
    m_backend->setPosition(to > 0 ? std::min(to, m_duration) : 0.0);
    tick();
}

void Player::playSample(const QString &label, double from, double to)
{
    // Without audio there is nothing to hear, and a sample marked as playing would stay so.
    if (!m_audio)
        return;
    // Comes first because seek() clears the sample label and end set below.
    seek(from, false);
    setSample(label);
    // At most ten seconds: 30 to 50 stops at 40, while 30 to 34 stops at 34.
    m_sampleEnd = from + std::min(to - from, 10.0);
    play();
}

void Player::unload()
{
    // Runs while m_audio is still set, so the backend is paused and the last position read before
    // the file is closed.
    pause();
    m_audio = false;
    m_opening = false;
    m_pendingSeek.reset();
    if (m_backend)
        m_backend->close();
}

void Player::setRate(double rate)
{
    if (rate != m_rate) {
        m_rate = rate;
        Q_EMIT rateChanged(rate);
    }
    // Without an open file the rate is only kept; opened() passes it on.
    if (m_audio)
        m_backend->setRate(rate);
    Settings::setPlaybackRate(rate);
}

void Player::jump(int delta)
{
    // Before the first cue the index counts as -1, so a delta of 1 leads to cue 0 and a delta of
    // -1 is refused.
    const qsizetype index = m_cue.value_or(-1) + delta;
    if (index >= 0 && index < m_cues.size())
        seek(m_cues.at(index), true);
}

bool Player::canJump(int delta) const
{
    const qsizetype index = m_cue.value_or(-1) + delta;
    return index >= 0 && index < m_cues.size();
}

void Player::tick()
{
    if (!m_audio)
        return;
    setTime(m_backend->position());
    // The 0.05 s margin lets a position just short of a cue count as reached: 29.96 already
    // selects the cue at 30.
    setCue(cue(m_time + 0.05, m_cues));
    if (m_sampleEnd && m_time >= *m_sampleEnd) {
        pause();
        return;
    }
    // The backend has stopped by itself, so the player's state has to follow.
    if (m_playing && !m_backend->isPlaying())
        pause();
}

// Needs `starts` in ascending order, as it returns the last one not after `t`. With 0, 10 and 20,
// 12 gives index 1; a time before the first start gives none.
std::optional<qsizetype> Player::cue(double t, const QList<double> &starts)
{
    for (qsizetype i = starts.size() - 1; i >= 0; --i)
        if (starts.at(i) <= t)
            return i;
    return std::nullopt;
}

QString Player::speedLabel(double speed)
{
    // Rounded to two digits first, so the shortest form never shows more.
    const double rounded = std::round(speed * 100) / 100;
    return Locale::app().toString(rounded, 'g', QLocale::FloatingPointShortest) + QChar(0x00D7);
}

// Like the setters below, stores the value before emitting, so a slot reads the new one, and stays
// silent when nothing changed.
void Player::setTime(double value)
{
    if (value != m_time) {
        m_time = value;
        Q_EMIT timeChanged(value);
    }
}

void Player::setDuration(double value)
{
    if (value != m_duration) {
        m_duration = value;
        Q_EMIT durationChanged(value);
    }
}

void Player::setPlaying(bool value)
{
    if (value != m_playing) {
        m_playing = value;
        Q_EMIT playingChanged(value);
    }
}

void Player::setCue(std::optional<qsizetype> value)
{
    if (value != m_cue) {
        m_cue = value;
        Q_EMIT cueChanged(value);
    }
}

void Player::setSample(std::optional<QString> value)
{
    if (value != m_sample) {
        m_sample = std::move(value);
        Q_EMIT sampleChanged();
    }
}
