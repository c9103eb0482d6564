/*
 * Capture calls push begin, sound and end items into one queue under a mutex, and a single thread
 * swaps out the whole queue once per period. It replays the items through the mixer in the order
 * they came with the lock released, then locks again to return the used sample vectors and publish
 * the counters. Once started, that thread alone touches the mixer and the output, so neither needs
 * a lock. finish() raises a flag, and the thread makes one last pass.
 */
#include "recording/capture/trackwriter.h"

#include <chrono>

namespace {

// Used buffers kept for the capture threads: a few tenths of a second's worth.
constexpr std::size_t spareBuffers = 32;

} // namespace

// The capacity is counted in frames, not buffers: 10 seconds at 48000 Hz allow 480000 frames.
TrackWriter::TrackWriter(std::unique_ptr<TrackOutput> output, const Options &options)
    : m_output(std::move(output))
    , m_mixer(*m_output, options.rate, options.channels, options.origin, options.meter)
    , m_channels(options.channels)
    , m_capacity(qint64(options.queueSeconds * options.rate))
    , m_flushEvery(options.flushEvery)
    , m_idleFlush(options.idleFlush)
    , m_period(options.period)
{
    m_mixer.placed = options.placed;
    // Started last: run() uses the mixer at once, so its callback must be set by then.
    m_thread = std::thread([this] { run(); });
}

TrackWriter::~TrackWriter()
{
    finish();
}

void TrackWriter::begin(int stream)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        m_queue.push_back({Item::Kind::Begin, stream, 0, 0, {}});
    }
}

bool TrackWriter::write(int stream, double time, const float *samples, qint64 frames)
{
    if (frames <= 0 || !samples)
        return true;
    // Copied between the two holds of the lock, so a capture thread holds it only to take a
    // used buffer and to push; the writer hands its used buffers back, so that steady
    // capturing allocates nothing.
    Item item{Item::Kind::Sound, stream, time, frames, {}};
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            item.samples = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    item.samples.assign(samples, samples + std::size_t(frames) * std::size_t(m_channels));
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return false;
        // m_queued still includes the batch the writer is working on, so the limit covers that
        // too. With 479800 of 480000 frames taken, a buffer of 480 is refused while one of 200
        // still fits.
        if (m_queued + frames > m_capacity) {
            ++m_dropped;
            return false;
        }
        m_queued += frames;
        m_queue.push_back(std::move(item));
    }
    // No wake-up: the writer comes round by itself, which spares the capture thread a
    // system call and the writer a thread switch for every buffer.
    return true;
}

void TrackWriter::end(int stream)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        m_queue.push_back({Item::Kind::End, stream, 0, 0, {}});
    }
}

void TrackWriter::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_one();
    // After the first join the thread is no longer joinable, so the destructor may call this
    // again.
    if (m_thread.joinable())
        m_thread.join();
}

qint64 TrackWriter::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_queued;
}

qint64 TrackWriter::length() const
{
    std::lock_guard lock(m_mutex);
    return m_length;
}

qint64 TrackWriter::dropped() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void TrackWriter::run()
{
    using Clock = std::chrono::steady_clock;
    qint64 flushedAt = 0;
    auto lastSound = Clock::now();
    std::deque<Item> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_for(lock, m_period, [this] { return m_finishing; });
        // Read under the same hold of the lock as the swap. Items pushed before the flag was
        // raised are thus in this batch and later ones are refused, so the last pass misses
        // nothing.
        const bool finishing = m_finishing;
        batch.swap(m_queue);
        lock.unlock();

        qint64 frames = 0;
        for (Item &item : batch) {
            switch (item.kind) {
            case Item::Kind::Begin:
                m_mixer.begin(item.stream);
                break;
            case Item::Kind::Sound:
                m_mixer.add(item.stream, item.time, item.samples.data(), item.frames);
                frames += item.frames;
                break;
            case Item::Kind::End:
                m_mixer.end(item.stream);
                break;
            }
        }
        const auto now = Clock::now();
        if (frames > 0)
            lastSound = now;
        // At 48000 Hz and 500 ms the first flush test below asks for 24000 new frames, silence
        // included.
        if (finishing) {
            m_mixer.finish();
            m_output->close();
        } else if (m_mixer.length() - flushedAt >= m_mixer.rate() * m_flushEvery.count() / 1000
                   || (m_mixer.length() > flushedAt && now - lastSound >= m_idleFlush)) {
            m_output->flush();
            flushedAt = m_mixer.length();
        }

        lock.lock();
        for (Item &item : batch) {
            // Begin and End items own no sample storage, so they are not worth keeping.
            if (item.samples.capacity() > 0 && m_spare.size() < spareBuffers)
                m_spare.push_back(std::move(item.samples));
        }
        batch.clear();
        // Subtracts just this batch, since write() may have queued more meanwhile.
        m_queued -= frames;
        m_length = m_mixer.length();
        if (finishing)
            return;
    }
}
