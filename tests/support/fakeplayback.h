#pragma once
// A playback back end without sound whose position runs on a clock the test moves: open()
// waits for the test's answer (answerOpen()), the position advances by rate × elapsed time
// while playing, and playing stops by itself at the end. A refused play() is one setting away.

#include "player/playbackbackend.h"

#include <QStringList>

#include <chrono>
#include <memory>

class ManualClock;

class FakePlayback : public PlaybackBackend {
    Q_OBJECT
public:
    explicit FakePlayback(std::shared_ptr<ManualClock> clock, QObject *parent = nullptr);

    void open(const QString &file) override;
    void close() override;
    bool play() override;
    void pause() override;
    bool isPlaying() const override;
    double position() const override;
    void setPosition(double seconds) override;
    void setRate(double rate) override;
    double duration() const override;

    // Answers the pending open(): a file of `duration` seconds, or none when it failed.
    void answerOpen(bool ok, double duration = 0);

    bool pendingOpen() const { return m_pending; }
    bool isOpen() const { return m_open; }
    double backendRate() const { return m_rate; }
    // Every file asked for, in order.
    QStringList opens;
    // play() answers false while set, as with no sound output.
    bool refusePlay = false;

private:
    double elapsed() const;

    std::shared_ptr<ManualClock> m_clock;
    bool m_pending = false;
    bool m_open = false;
    bool m_playing = false;
    double m_duration = 0;
    double m_rate = 1;
    double m_base = 0;                     // position when playing last (re)started
    std::chrono::nanoseconds m_startedAt{}; // clock time of that start
};
