/*
 * Takes a file from the decode worker to the sound output and publishes the position being heard.
 * Opening posts the file to the worker, whose answer returns as a queued call that builds the sink
 * and its pull device. Playing waits until enough blocks are queued, then starts the sink, and a
 * timer publishes the position and notices the end. One counter names the open request, another
 * stamps the blocks and rises with each open or restart, so late results are recognised. m_held
 * carries the position while the sink gives none.
 */
#include "player/tempo/audiooutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

std::atomic<bool> g_sinkMade{false};

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PlaybackSnapshot PlaybackBoard::read() const
{
    std::lock_guard lock(m_mutex);
    return m_snapshot;
}

void PlaybackBoard::write(const PlaybackSnapshot &snapshot)
{
    std::lock_guard lock(m_mutex);
    m_snapshot = snapshot;
}

// Counts a seek as pending and shows its target at once. publish() writes nothing while the count
// is above zero: with two seeks posted, the first one done leaves 1, and only the second lets
// publishing go on.
void PlaybackBoard::expectSeek(double position, qint64 now)
{
    std::lock_guard lock(m_mutex);
    ++m_seeks;
    m_snapshot.position = position;
    m_snapshot.tempo = 0;
    m_snapshot.takenAt = now;
    m_snapshot.atEnd = false;
}

void PlaybackBoard::freeze(double position, qint64 now)
{
    std::lock_guard lock(m_mutex);
    m_snapshot.position = position;
    m_snapshot.tempo = 0;
    m_snapshot.takenAt = now;
}

AudioOutput::AudioOutput(std::shared_ptr<PlaybackBoard> board, QObject *parent)
    : QObject(parent), m_board(std::move(board)), m_poll(this)
{
    m_worker = std::make_unique<DecodeWorker>(m_queue, [this] {
        // From the decode thread; a call queued to an object that is gone is dropped.
        QMetaObject::invokeMethod(this, &AudioOutput::blockReady, Qt::QueuedConnection);
    });
    m_poll.setInterval(10);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &AudioOutput::poll);
}

AudioOutput::~AudioOutput()
{
    // No more calls from the decode thread, none waiting, then the sink, whose destructor runs
    // the event loop and must find nothing of ours left to call.
    m_worker.reset();
    QCoreApplication::removePostedEvents(this);
    destroySink();
}

bool AudioOutput::sinkMade()
{
    return g_sinkMade;
}

void AudioOutput::destroySink()
{
    // Stopped while sink and device both exist; the sink then goes before the device, because it
    // was started with a bare pointer to it.
    stopSink();
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink.reset();
    }
    m_device.reset();
}

void AudioOutput::open(const QString &path, qint64 serial, double rate)
{
    destroySink();
    m_openSerial = serial;
    m_state = State::Opening;
    m_wantPlay = false;
    m_atEnd = false;
    m_held = 0;
    m_rate = m_openedRate = rate;
    ++m_serial;
    m_queue.clear();
    m_worker->open(path, rate, m_serial, [this, serial](bool ok, StreamInfo info) {
        QMetaObject::invokeMethod(this, [this, serial, ok, info] { openedFile(serial, ok, info); },
                                  Qt::QueuedConnection);
    });
    publish();
}

void AudioOutput::openedFile(qint64 serial, bool ok, const StreamInfo &info)
{
    if (serial != m_openSerial || m_state != State::Opening)
        return;
    if (!ok || info.sampleRate <= 0) {
        m_state = State::Closed;
        Q_EMIT opened(serial, false, 0, false);
        return;
    }
    m_info = info;
    // Capacity in frames: 90 ms at 48000 Hz gives 4320. Before the first file it is 0, so the
    // worker's first block waits in push() until this call.
    m_queue.setCapacity(queueMs * info.sampleRate / 1000);
    const double duration = info.durationFrames > 0 ? double(info.durationFrames) / info.sampleRate : 0;

    // The sink takes the file's own rate and channels: the sound server converts, so a media
    // frame stays an output frame apart from the stretch.
    QAudioFormat format;
    format.setSampleRate(info.sampleRate);
    format.setChannelCount(info.channels);
    format.setSampleFormat(QAudioFormat::Float);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    const bool output = !device.isNull() && device.isFormatSupported(format);
    if (output) {
        m_sink = std::make_unique<QAudioSink>(device, format);
        g_sinkMade = true;
        // stopSink() clears m_sinkRunning before it stops the sink, so a deliberate stop is not
        // taken for a lost output. An underrun is let pass too.
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_sinkRunning && m_sink && m_sink->error() != QAudio::NoError
                && m_sink->error() != QAudio::UnderrunError)
                outputLost();
        });
        m_device = std::make_unique<PcmQueueDevice>(m_queue, info.channels);
        m_device->setSerial(m_serial);
        m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    m_state = State::Paused;
    // The speed changed while the file was opening, so blocks may already exist at the old one;
    // they are dropped and made again from the start.
    if (m_rate != m_openedRate)
        restartAt(0);
    publish();
    Q_EMIT opened(serial, true, duration, output);
}

void AudioOutput::close()
{
    destroySink();
    m_worker->close();
    m_queue.clear();
    m_state = State::Closed;
    m_wantPlay = false;
    m_openSerial = 0;
}

void AudioOutput::play(qint64 playSerial)
{
    m_playSerial = playSerial;
    if (m_state == State::Closed || m_state == State::Opening)
        return;
    if (!m_sink) {
        m_endedPlay = playSerial;
        publish();
        return;
    }
    if (m_state == State::Finished)
        restartAt(0);
    m_atEnd = false;
    m_wantPlay = true;
    m_state = State::Playing;
    // A suspended sink keeps its buffer and only needs resuming. After a seek or a speed change
    // while paused it was stopped, so it must start afresh, now or when blockReady() finds enough
    // sound.
    if (m_sinkRunning && m_sink->state() == QAudio::SuspendedState) {
        m_sink->resume();
        m_poll.start();
    } else {
        startSinkIfReady();
    }
    publish();
}

void AudioOutput::pause()
{
    m_wantPlay = false;
    if (m_state != State::Playing)
        return;
    if (m_sinkRunning) {
        // Read before the suspend and the state change, since heardFrame() asks the sink only in
        // state Playing.
        m_held = heardFrame();
        // Keeps the buffered sound, so resuming is seamless and the position stays exact.
        m_sink->suspend();
    }
    m_poll.stop();
    m_state = State::Paused;
    publish();
}

void AudioOutput::seek(double seconds)
{
    if (m_state != State::Closed && m_state != State::Opening && m_info.sampleRate > 0) {
        // Seconds become a media frame: 2.5 s at 48000 Hz is frame 120000. m_wantPlay is left
        // alone, so sound that was playing starts again once the queue has refilled.
        restartAt(std::max(0.0, seconds) * m_info.sampleRate);
        if (m_state == State::Finished)
            m_state = State::Paused;
        m_atEnd = false;
        startSinkIfReady();
    }
    // Counted down even when no file is open, to balance expectSeek(), and before publish(), which
    // would otherwise return without writing.
    m_board->seekDone();
    publish();
}

void AudioOutput::setRate(double rate)
{
    rate = std::clamp(rate, 0.25, 4.0);
    if (rate == m_rate)
        return;
    m_rate = rate;
    if (m_state == State::Closed || m_state == State::Opening) {
        m_worker->setTempo(rate);
        return;
    }
    m_worker->setTempo(rate);
    // Heard only after the queue and the sink's buffer while playing; with nothing heard, the
    // sound from the held position is made again at the new speed at once.
    if (!(m_state == State::Playing && m_sinkRunning)) {
        restartAt(m_held);
        startSinkIfReady();
    }
    publish();
}

void AudioOutput::restartAt(double frame)
{
    stopSink();
    ++m_serial;
    // The worker's serial first, so a block it is about to queue is refused; then the queue.
    m_worker->seek(qint64(std::llround(frame)), m_serial);
    m_queue.clear();
    if (m_device)
        m_device->setSerial(m_serial);
    // Answers heardFrame() until the new sound has a timeline, so the published position stands at
    // the target meanwhile.
    m_held = frame;
}

void AudioOutput::blockReady()
{
    if (!m_device)
        return;
    m_device->blockQueued();
    startSinkIfReady();
}

void AudioOutput::startSinkIfReady()
{
    if (!m_wantPlay || m_sinkRunning || !m_sink || !m_device)
        return;
    // Waits for 60 ms of sound, 2880 frames at 48000 Hz, before starting. Near the end of the file
    // there may be less than that left, so a queued last block is enough.
    if (m_queue.queuedFrames() < prefillMs * m_info.sampleRate / 1000 && !m_queue.endQueued())
        return;
    // The timeline must be empty before start(), because the sink counts its processed time from
    // zero again and the device's output frames have to match it.
    m_device->restartSession();
    m_sink->setBufferSize(m_sink->format().bytesForDuration(qint64(sinkBufferMs) * 1000));
    m_sink->start(m_device.get());
    m_sinkRunning = m_sink->state() != QAudio::StoppedState;
    if (!m_sinkRunning) {
        outputLost();
        return;
    }
    m_poll.start();
}

void AudioOutput::stopSink()
{
    m_poll.stop();
    const bool running = std::exchange(m_sinkRunning, false);
    if (running && m_sink)
        m_sink->stop();
}

void AudioOutput::outputLost()
{
    // Read before stopSink(), which clears the flag heardFrame() depends on; the position would
    // otherwise fall back to an older m_held.
    m_held = heardFrame();
    stopSink();
    m_wantPlay = false;
    m_state = State::Paused;
    m_endedPlay = m_playSerial;
    publish();
}

void AudioOutput::endOfFile()
{
    const double end = m_info.durationFrames > 0 ? double(m_info.durationFrames) : heardFrame();
    stopSink();
    m_held = end;
    m_wantPlay = false;
    m_state = State::Finished;
    m_atEnd = true;
    m_endedPlay = m_playSerial;
    publish();
}

qint64 AudioOutput::audibleOutputFrame() const
{
    // Qt 6.4 with PulseAudio: the sink's read position less its latency, advanced by the time
    // since the server's last timing report: the frame heard now.
    return std::llround(double(m_sink->processedUSecs()) * 1e-6 * m_info.sampleRate);
}

double AudioOutput::heardFrame(double *tempo) const
{
    if (tempo)
        *tempo = 0;
    if (!m_sinkRunning || m_state != State::Playing || !m_sink || !m_device)
        return m_held;
    double media = 0;
    // Right after a start nothing may have been handed over yet, so there is no span to look up
    // and the held position stands.
    if (!m_device->mediaFrameAt(audibleOutputFrame(), &media, tempo))
        return m_held;
    return media;
}

void AudioOutput::poll()
{
    if (!m_sinkRunning || m_state != State::Playing)
        return;
    const qint64 audible = audibleOutputFrame();
    m_device->forgetBefore(audible);
    // The end counts one millisecond early, so an estimate that stops just short still finishes
    // the file: with 96000 frames handed over at 48000 Hz, frame 95952 is enough.
    if (m_device->endReached() && audible >= m_device->framesHandedOver() - m_info.sampleRate / 1000) {
        endOfFile();
        return;
    }
    publish();
}

void AudioOutput::publish()
{
    if (m_board->seeking())
        return;
    PlaybackSnapshot snapshot;
    double tempo = 0;
    const double frame = heardFrame(&tempo);
    const double rate = m_info.sampleRate > 0 ? m_info.sampleRate : 1;
    const double duration = m_info.durationFrames > 0 ? double(m_info.durationFrames) / rate : 0;
    snapshot.position = std::max(0.0, frame / rate);
    if (duration > 0)
        snapshot.position = std::min(snapshot.position, duration);
    snapshot.tempo = tempo;
    snapshot.takenAt = steadyNow();
    snapshot.endedPlay = m_endedPlay;
    snapshot.atEnd = m_atEnd;
    m_board->write(snapshot);
}
