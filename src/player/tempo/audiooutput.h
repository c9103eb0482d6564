#pragma once
// AudioOutput: the audio thread's half of the player's sound. It owns the Qt audio sink in pull
// mode, the device the sink pulls from and the decode worker behind it, and works out the media
// time of the frame being heard: the sink's processed time gives the output frame, the device's
// timeline gives the media frame it stood for. That is published as a snapshot, ten times as
// often as the player reads it, because the sink may be asked only on its own thread.
//
// The sink runs on a thread of its own so that a busy GUI thread never starves it. Seeks restart
// the sink with a fresh buffer (Qt 6.4's PulseAudio sink shrinks the buffer on every start unless
// it is set again); pausing suspends it; the end is when the last frame handed over is heard, not
// when the sink goes idle with a buffer still queued. Lives on the audio thread: every slot is
// called there through a queued call.

#include "player/tempo/decodeworker.h"
#include "player/tempo/pcmqueuedevice.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

class QAudioSink;

// What the GUI thread may read of the audio thread's state.
struct PlaybackSnapshot {
    double position = 0;     // seconds of media heard when it was taken
    double tempo = 0;        // how fast the position runs on; 0 while it stands still
    qint64 takenAt = 0;      // steady clock, nanoseconds
    qint64 endedPlay = 0;    // the play() that ended by itself (end of file, lost output)
    bool atEnd = false;      // the file was played to its end
};

class PlaybackBoard {
public:
    PlaybackSnapshot read() const;
    void write(const PlaybackSnapshot &snapshot);
    // The GUI thread's own idea until the audio thread has done the seek it posted.
    void expectSeek(double position, qint64 now);
    void seekDone() { --m_seeks; }
    bool seeking() const { return m_seeks > 0; }
    void freeze(double position, qint64 now);

private:
    mutable std::mutex m_mutex;
    PlaybackSnapshot m_snapshot;
    std::atomic<int> m_seeks{0};
};

class AudioOutput : public QObject {
    Q_OBJECT
public:
    static constexpr int sinkBufferMs = 100;
    static constexpr int queueMs = 90;
    static constexpr int prefillMs = 60;

    explicit AudioOutput(std::shared_ptr<PlaybackBoard> board, QObject *parent = nullptr);
    ~AudioOutput() override;

    void open(const QString &path, qint64 serial, double rate);
    void close();
    void play(qint64 playSerial);
    void pause();
    void seek(double seconds);
    void setRate(double rate);

    // Whether any sink was ever made in this process (see TempoPlayback::settleBeforeExit()).
    static bool sinkMade();

Q_SIGNALS:
    // The answer to open(serial): the file's length, and whether there is a sound output to
    // play it on.
    void opened(qint64 serial, bool ok, double duration, bool output);

private:
    enum class State { Closed, Opening, Paused, Playing, Finished };

    void openedFile(qint64 serial, bool ok, const StreamInfo &info);
    void blockReady();
    void poll();
    void startSinkIfReady();
    void stopSink();
    void destroySink();
    void restartAt(double frame);
    void outputLost();
    void endOfFile();
    // Media frame heard now, and the speed it runs at (0 when nothing plays).
    double heardFrame(double *tempo = nullptr) const;
    qint64 audibleOutputFrame() const;
    void publish();

    std::shared_ptr<PlaybackBoard> m_board;
    ChunkQueue m_queue;
    std::unique_ptr<DecodeWorker> m_worker;
    std::unique_ptr<PcmQueueDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
    QTimer m_poll;

    State m_state = State::Closed;
    StreamInfo m_info;
    double m_rate = 1;
    double m_openedRate = 1;
    qint64 m_openSerial = 0;
    qint64 m_serial = 0;
    qint64 m_playSerial = 0;
    qint64 m_endedPlay = 0;
    bool m_sinkRunning = false;
    bool m_wantPlay = false;
    bool m_atEnd = false;
    double m_held = 0; // media frame while nothing is heard
};
