/*
 * Makes sound blocks on a worker thread and passes them on through a bounded queue. Callers leave
 * requests in fields under the worker's mutex; run() takes them in one go, carries them out
 * without holding the lock and then makes one block per round. Opening and seeking bring a new
 * serial, and push() refuses a block whose serial is no longer current. Whoever changes the serial
 * or the abort flag must wake the queue too, since a full one keeps the worker waiting there.
 */
#include "player/tempo/decodeworker.h"

#include <utility>

void ChunkQueue::setCapacity(int frames)
{
    std::lock_guard lock(m_mutex);
    m_capacity = frames;
    m_space.notify_all();
}

bool ChunkQueue::push(PcmChunk &&chunk, const std::atomic<bool> &abort, const std::atomic<qint64> &serial)
{
    std::unique_lock lock(m_mutex);
    // The bound is checked before adding, so one block may overshoot it: at capacity 4320 with
    // 4000 frames queued, a block of 1000 still goes in and makes 5000.
    m_space.wait(lock, [&] { return m_frames < m_capacity || abort || serial != chunk.serial; });
    if (abort || serial != chunk.serial)
        return false;
    m_frames += chunk.frames;
    m_endQueued = m_endQueued || chunk.eof;
    m_chunks.push_back(std::move(chunk));
    return true;
}

std::optional<PcmChunk> ChunkQueue::tryPop()
{
    std::lock_guard lock(m_mutex);
    if (m_chunks.empty())
        return std::nullopt;
    PcmChunk chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_frames -= chunk.frames;
    if (chunk.eof)
        m_endQueued = false;
    m_space.notify_one();
    return chunk;
}

bool ChunkQueue::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_chunks.empty();
}

bool ChunkQueue::endQueued() const
{
    std::lock_guard lock(m_mutex);
    return m_endQueued;
}

int ChunkQueue::queuedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void ChunkQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_chunks.clear();
    m_frames = 0;
    m_endQueued = false;
    m_space.notify_all();
}

void ChunkQueue::wake()
{
    // The values push() watches change outside this mutex. Taking it here keeps the notification
    // from falling between the producer's check and its sleep, where it would be lost.
    std::lock_guard lock(m_mutex);
    m_space.notify_all();
}

DecodeWorker::DecodeWorker(ChunkQueue &queue, std::function<void()> ready)
    : m_queue(queue), m_ready(std::move(ready))
{
    m_thread = std::thread([this] { run(); });
}

DecodeWorker::~DecodeWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_abort = true;
    }
    m_wake.notify_all();
    m_queue.wake();
    m_thread.join();
}

void DecodeWorker::open(const QString &path, double tempo, qint64 serial,
                        std::function<void(bool, StreamInfo)> done)
{
    {
        std::lock_guard lock(m_mutex);
        m_serial = serial;
        // A seek or speed still waiting was meant for the previous file and must not reach the new
        // one.
        m_seek.reset();
        m_tempo.reset();
        m_close = false;
        m_open = [this, path, tempo, done = std::move(done)] {
            const bool ok = m_pipeline.open(path, tempo);
            {
                std::lock_guard lock(m_mutex);
                m_opened = ok;
                m_finished = false;
            }
            done(ok, m_pipeline.info());
        };
    }
    m_wake.notify_all();
    m_queue.wake();
}

void DecodeWorker::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_open = nullptr;
        m_seek.reset();
        m_close = true;
        m_opened = false;
        ++m_serial;
    }
    m_wake.notify_all();
    m_queue.wake();
}

void DecodeWorker::seek(qint64 frame, qint64 serial)
{
    {
        std::lock_guard lock(m_mutex);
        m_seek = frame;
        m_serial = serial;
    }
    m_wake.notify_all();
    // A producer waiting on the full queue must see that its block is stale.
    m_queue.wake();
}

void DecodeWorker::setTempo(double tempo)
{
    {
        std::lock_guard lock(m_mutex);
        m_tempo = tempo;
    }
    m_wake.notify_all();
}

void DecodeWorker::run()
{
    for (;;) {
        std::function<void()> open;
        std::optional<qint64> seek;
        std::optional<double> tempo;
        bool close = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] {
                return m_abort || m_open || m_close || m_seek || m_tempo || (m_opened && !m_finished);
            });
            if (m_abort)
                return;
            open = std::exchange(m_open, nullptr);
            close = std::exchange(m_close, false);
            seek = std::exchange(m_seek, std::nullopt);
            tempo = std::exchange(m_tempo, std::nullopt);
            if (open || seek) {
                // Taken under the same lock as the request, so blocks carry the serial of the
                // position they come from. If a seek raises it from 7 to 8 during produce(), the
                // block still carries 7 and push() drops it.
                m_producing = m_serial;
                m_finished = false;
            }
        }
        if (close)
            m_pipeline.close();
        if (open)
            open();
        if (tempo)
            m_pipeline.setTempo(*tempo);
        if (seek)
            m_pipeline.seek(*seek);
        {
            std::lock_guard lock(m_mutex);
            if (!m_opened || m_finished)
                continue;
        }
        PcmChunk chunk;
        const bool more = m_pipeline.produce(chunk);
        chunk.serial = m_producing;
        // The last block is still offered to the queue below; m_finished only keeps the worker
        // from making more until an open or a seek clears it.
        if (!more) {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        if (m_queue.push(std::move(chunk), m_abort, m_serial))
            m_ready();
    }
}
