#include "recording/capture/miccapture.h"

#include "recording/capture/aacfile.h"
#include "recording/capture/captureerror.h"
#include "services/log.h"

MicCapture::MicCapture(std::unique_ptr<MicrophoneSource> source, std::shared_ptr<CaptureClock> clock)
    : m_source(std::move(source))
    , m_clock(std::move(clock))
{
}

MicCapture::~MicCapture()
{
    stop();
}

SoundFormat MicCapture::fileFormat() const
{
    std::lock_guard lock(m_control);
    return m_format;
}

void MicCapture::start(const QString &file, std::optional<double> origin)
{
    {
        std::lock_guard lock(m_control);
        const SoundFormat own = m_source->microphone();
        // A device at a rate AAC has no place for is recorded at 48 kHz; the server converts.
        m_format = {AacFile::encodes(own.rate) ? own.rate : 48000, own.channels};
        TrackWriter::Options options;
        options.rate = m_format.rate;
        options.channels = m_format.channels;
        options.origin = origin;
        options.meter = &m_meter;
        m_writer = std::make_unique<TrackWriter>(std::make_unique<AacFile>(file, m_format.rate, m_format.channels),
                                                 options);
        listen();
    }
    auto watchdog = m_clock->every(watchdogPeriod, [this] { tick(); });
    std::lock_guard lock(m_watchdogLock);
    m_watchdog = std::move(watchdog);
}

void MicCapture::stop()
{
    std::unique_ptr<Ticker> watchdog;
    {
        std::lock_guard lock(m_control);
        {
            std::lock_guard watchdogLock(m_watchdogLock);
            watchdog = std::move(m_watchdog);
        }
        m_source->stopListening();
        if (m_writer) {
            m_writer->finish();
            m_writer.reset();
        }
    }
    // Outside the lock: a tick waiting for it finds the capture stopped and returns, and only
    // then can the watchdog's thread end.
    watchdog.reset();
}

void MicCapture::heard(double time, const float *samples, qint64 frames)
{
    m_heard.store(m_clock->now().count(), std::memory_order_relaxed);
    m_writer->write(m_stream.load(std::memory_order_relaxed), time, samples, frames);
}

void MicCapture::changed()
{
    m_changed.store(true);
    std::lock_guard lock(m_watchdogLock);
    if (m_watchdog)
        m_watchdog->poke();
}

void MicCapture::tick()
{
    if (m_changed.exchange(false)) {
        restart(QStringLiteral("сменился микрофон"));
        return;
    }
    const auto silent = m_clock->now() - std::chrono::nanoseconds(m_heard.load(std::memory_order_relaxed));
    if (silent > silenceLimit)
        restart(QStringLiteral("микрофон молчит 3 с"));
}

void MicCapture::restart(const QString &reason)
{
    std::lock_guard lock(m_control);
    if (!m_writer)
        return;
    m_source->stopListening();
    try {
        listen();
        if (m_failing)
            Log::write(QStringLiteral("микрофон снова пишется"));
        m_failing = false;
    } catch (const CaptureError &error) {
        if (!m_failing)
            Log::write(QStringLiteral("микрофон не перезапустился (%1): %2").arg(reason, error.description()));
        m_failing = true;
    }
}

void MicCapture::listen()
{
    // Each listening is its own stream of the track: its first buffer is placed by its time
    // against where the track ends, which fills the gap of a restart with silence.
    const int stream = ++m_listening;
    if (stream > 1)
        m_writer->end(stream - 1);
    m_stream.store(stream, std::memory_order_relaxed);
    m_writer->begin(stream);
    const SoundFormat own = m_source->listen(m_format, *this);
    m_heard.store(m_clock->now().count(), std::memory_order_relaxed);
    if (own.rate != m_format.rate)
        Log::write(QStringLiteral("микрофон теперь на %1 Гц, в файл — на %2 Гц").arg(own.rate).arg(m_format.rate));
}
