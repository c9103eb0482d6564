#include "recording/capture/trackmixer.h"

#include <algorithm>
#include <cmath>

TrackMixer::Fit TrackMixer::fit(qint64 expected, qint64 length, int rate)
{
    const qint64 threshold = rate / 10;
    const qint64 limit = qint64(rate) * 3600;
    const qint64 missing = expected - length;
    if (missing > threshold && missing < limit)
        return {missing, 0};
    if (-missing > threshold && -missing < limit)
        return {0, -missing};
    return {};
}

TrackMixer::TrackMixer(TrackOutput &output, int rate, int channels, std::optional<double> origin, LevelMeter *meter)
    : m_output(output)
    , m_rate(rate)
    , m_channels(channels)
    , m_origin(origin)
    , m_meter(meter)
    , m_holdBack(rate / 4)
{
}

void TrackMixer::begin(int stream)
{
    m_streams[stream] = Stream{};
}

void TrackMixer::add(int stream, double time, const float *samples, qint64 frames)
{
    if (frames <= 0)
        return;
    if (!m_origin)
        m_origin = time;
    Stream &s = m_streams[stream];
    const auto expected = qint64(std::trunc((time - *m_origin) * m_rate));
    std::optional<qint64> length = s.next;
    if (!length) {
        const bool othersSound = std::any_of(m_streams.begin(), m_streams.end(), [&](const auto &other) {
            return other.first != stream && other.second.live && other.second.next;
        });
        // Alone, a stream's first buffer continues the track where it ends, by the silence rule
        // (after a restart, say); beside others it goes where its time says, in step with them.
        // So does the track's very first buffer: streams take a few hundredths of a second to
        // start, and a track that began at its first buffer would start that much early,
        // differently for each track.
        const bool first = m_end == 0 && m_committed == 0;
        if (!othersSound && !first)
            length = std::max(m_end, m_committed);
    }
    const Fit f = length ? fit(expected, *length, m_rate) : Fit{};

    Placement p{stream, time, expected, length ? *length + f.silence : expected, f.silence,
                std::min(f.skip, frames), 0};
    p.kept = frames - p.skipped;
    if (p.kept > 0) {
        qint64 position = p.position;
        const float *from = samples + p.skipped * m_channels;
        qint64 count = p.kept;
        const qint64 end = position + count;
        // Far ahead of what is held (silence in front): hand the gap over first, so that what is
        // held stays short.
        const qint64 early = std::min(position, std::max(m_end, end) - m_holdBack);
        if (early > m_committed)
            commit(early);
        if (position < m_committed) { // behind what was already handed over: that part is lost
            const qint64 late = m_committed - position;
            position += late;
            from += late * m_channels;
            count -= late;
        }
        if (count > 0 && m_pending.empty() && position == m_committed && alone(stream)) {
            // The usual case, one stream on time: straight to the output, nothing held back.
            m_output.write(from, count);
            if (m_meter)
                m_meter->feed(from, std::size_t(count) * std::size_t(m_channels), m_channels, m_rate);
            m_committed = position + count;
        } else if (count > 0) {
            const std::size_t offset = std::size_t(position - m_committed) * std::size_t(m_channels);
            const std::size_t needed = offset + std::size_t(count) * std::size_t(m_channels);
            if (m_pending.size() < needed)
                m_pending.resize(needed, 0.0f);
            float *into = m_pending.data() + offset;
            for (std::size_t i = 0, n = std::size_t(count) * std::size_t(m_channels); i < n; ++i)
                into[i] += from[i];
        }
        s.next = end;
        m_end = std::max(m_end, end);
    }
    if (placed)
        placed(p);
    commit(target());
}

void TrackMixer::end(int stream)
{
    if (auto it = m_streams.find(stream); it != m_streams.end())
        it->second.live = false;
    commit(target());
}

void TrackMixer::finish()
{
    commit(m_end);
}

bool TrackMixer::alone(int stream) const
{
    for (const auto &[id, other] : m_streams) {
        if (other.live != (id == stream))
            return false;
    }
    return true;
}

qint64 TrackMixer::target() const
{
    std::optional<qint64> low;
    int live = 0;
    bool waiting = false;
    for (const auto &[id, stream] : m_streams) {
        if (!stream.live)
            continue;
        ++live;
        if (stream.next)
            low = std::min(low.value_or(*stream.next), *stream.next);
        else
            waiting = true; // its first buffer may come any moment, a little in the past
    }
    if (!low)
        return m_end;
    if (live == 1)
        return *low;
    return waiting ? m_end - m_holdBack : std::max(*low, m_end - m_holdBack);
}

void TrackMixer::commit(qint64 to)
{
    if (to <= m_committed)
        return;
    const qint64 wanted = to - m_committed;
    const qint64 held = qint64(m_pending.size()) / m_channels;
    const qint64 sound = std::min(wanted, held);
    if (sound > 0) {
        m_output.write(m_pending.data(), sound);
        if (m_meter)
            m_meter->feed(m_pending.data(), std::size_t(sound * m_channels), m_channels, m_rate);
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(sound * m_channels));
    }
    if (wanted > sound)
        m_output.writeSilence(wanted - sound);
    m_committed = to;
    m_end = std::max(m_end, m_committed);
}
