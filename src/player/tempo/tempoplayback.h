#pragma once
// TempoPlayback: the program's PlaybackBackend. The GUI thread only posts to the audio thread
// (AudioOutput) and reads the snapshot it publishes, so no call waits. The position read is the
// snapshot carried forward by the time since it was taken (at most 50 ms, at the speed then
// heard), evened out between the sound server's timing reports (PositionClock), and never moves
// backwards unless the player is moved. The threads start with the first open().

#include "player/playbackbackend.h"
#include "player/tempo/positionclock.h"

#include <QThread>

#include <memory>
#include <optional>

class AudioOutput;
class PlaybackBoard;

class TempoPlayback : public PlaybackBackend {
    Q_OBJECT
public:
    explicit TempoPlayback(QObject *parent = nullptr);
    ~TempoPlayback() override;

    void open(const QString &file) override;
    void close() override;
    bool play() override;
    void pause() override;
    bool isPlaying() const override;
    double position() const override;
    void setPosition(double seconds) override;
    void setRate(double rate) override;
    double duration() const override;

    // Whether the open file has a sound output to play on.
    bool hasOutput() const { return m_output; }

    // Qt 6.4's PulseAudio engine tears its connection down at exit without its lock; a stream
    // event arriving then aborts the process. Once every player is gone, main() calls this: it
    // lets that traffic settle (about 150 ms) when a sink was ever made, and returns at once
    // otherwise.
    static void settleBeforeExit();

private:
    void start();
    void answered(qint64 serial, bool ok, double duration, bool output);
    template <typename Call> void post(Call &&call);

    QThread m_thread;
    AudioOutput *m_audio = nullptr; // lives on m_thread
    std::shared_ptr<PlaybackBoard> m_board;

    qint64 m_openSerial = 0;
    qint64 m_playSerial = 0;
    bool m_open = false;
    bool m_output = false;
    bool m_playing = false;
    double m_duration = 0;
    double m_rate = 1;
    mutable double m_floor = 0;
    mutable PositionClock m_clock;
    // Where pause() stopped it: the position stays exactly that until played or moved.
    std::optional<double> m_frozen;
};
