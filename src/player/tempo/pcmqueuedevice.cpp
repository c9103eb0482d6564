/*
 * Feeds the sink from the queue and remembers which media frame each output frame stood for. A
 * read copies frames out of the current block, fetches the next one when it is used up and skips
 * blocks with an old serial. What it hands over is noted in a timeline of spans, each at one
 * speed, in which the heard position is later looked up.
 */
#include "player/tempo/pcmqueuedevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PcmQueueDevice::PcmQueueDevice(ChunkQueue &queue, int channels, QObject *parent)
    : QIODevice(parent), m_queue(queue), m_channels(channels)
{
}

void PcmQueueDevice::restartSession()
{
    // Output frames count from 0 again with the newly started sink. The current block is kept, so
    // its remaining frames are still played.
    m_handedOver = 0;
    m_timeline.clear();
    m_dry = false;
}

void PcmQueueDevice::setSerial(qint64 serial)
{
    m_serial = serial;
    m_current = {};
    m_offset = 0;
    m_lastSeen = false;
}

bool PcmQueueDevice::endReached() const
{
    return m_lastSeen && m_offset >= m_current.frames && m_queue.empty();
}

qint64 PcmQueueDevice::bytesAvailable() const
{
    const qint64 frames = qint64(m_current.frames - m_offset) + m_queue.queuedFrames();
    return frames * m_channels * qint64(sizeof(float)) + QIODevice::bytesAvailable();
}

void PcmQueueDevice::blockQueued()
{
    if (m_dry) {
        m_dry = false;
        Q_EMIT readyRead();
    }
}

qint64 PcmQueueDevice::readData(char *data, qint64 maxSize)
{
    const qint64 frameBytes = m_channels * qint64(sizeof(float));
    const qint64 wanted = maxSize / frameBytes;
    qint64 given = 0;
    while (given < wanted) {
        if (m_offset >= m_current.frames) {
            std::optional<PcmChunk> next = m_queue.tryPop();
            if (!next)
                break;
            if (next->serial != m_serial)
                continue;
            m_lastSeen = next->eof;
            m_current = std::move(*next);
            m_offset = 0;
            continue;
        }
        const int count = int(std::min<qint64>(wanted - given, m_current.frames - m_offset));
        std::memcpy(data + given * frameBytes, m_current.pcm.data() + size_t(m_offset) * size_t(m_channels),
                    size_t(count) * size_t(frameBytes));
        // Media advances by the tempo for each output frame: 100 frames into a block that starts
        // at media frame 48000 with tempo 1.5, it stands at 48150.
        const double media = m_current.mediaStart + m_offset * m_current.tempo;
        Span *last = m_timeline.empty() ? nullptr : &m_timeline.back();
        const bool continues = last && last->outEnd == m_handedOver && last->tempo == m_current.tempo
            && std::abs(last->mediaStart + double(m_handedOver - last->outStart) * last->tempo - media) < 0.5;
        if (continues)
            last->outEnd += count;
        else
            m_timeline.push_back({m_handedOver, m_handedOver + count, media, m_current.tempo});
        m_offset += count;
        m_handedOver += count;
        given += count;
    }
    // An empty read before the end is remembered, so that blockQueued() can tell the sink when
    // sound arrives.
    if (given == 0 && !endReached())
        m_dry = true;
    return given * frameBytes;
}

bool PcmQueueDevice::mediaFrameAt(qint64 frame, double *media, double *tempo) const
{
    if (m_timeline.empty())
        return false;
    auto after = std::upper_bound(m_timeline.begin(), m_timeline.end(), frame,
                                  [](qint64 f, const Span &span) { return f < span.outStart; });
    if (after == m_timeline.begin())
        return false;
    const Span &span = *std::prev(after);
    // Held to the span, so a frame beyond the last sound handed over gives the end of that sound
    // and not a position further on.
    const qint64 within = std::clamp(frame, span.outStart, span.outEnd);
    *media = span.mediaStart + double(within - span.outStart) * span.tempo;
    if (tempo)
        *tempo = span.tempo;
    return true;
}

void PcmQueueDevice::forgetBefore(qint64 frame)
{
    // The last span starting at or before the frame stays, since mediaFrameAt() still needs it for
    // that frame.
    while (m_timeline.size() > 1 && m_timeline[1].outStart <= frame)
        m_timeline.pop_front();
}
