/*
 * Pulls decoded blocks through SoundTouch and labels each block of output with the media frame it
 * starts at. The label comes from a straight line through an anchor, a pair of media frame and
 * output frame, with the tempo as its slope. seek() starts a new line at output frame 0,
 * setTempo() bends the current one where output stands, and produce() advances the output count
 * that both lines are measured by.
 */
#include "player/tempo/stretchpipeline.h"

#include <soundtouch/SoundTouch.h>

StretchPipeline::StretchPipeline() = default;
StretchPipeline::~StretchPipeline() = default;

bool StretchPipeline::open(const QString &path, double tempo)
{
    close();
    if (!m_decoder.open(path))
        return false;
    m_info = {m_decoder.sampleRate(), m_decoder.channels(), m_decoder.durationFrames()};
    m_stretch = std::make_unique<soundtouch::SoundTouch>();
    m_stretch->setSampleRate(uint(m_info.sampleRate));
    m_stretch->setChannels(uint(m_info.channels));
    // The slower, exact search sounds cleaner on speech, and the cost is small.
    m_stretch->setSetting(SETTING_USE_QUICKSEEK, 0);
    m_tempo = tempo;
    m_stretch->setTempo(tempo);
    m_anchorMedia = 0;
    m_anchorOut = m_produced = 0;
    m_inputDone = false;
    m_fadeLeft = 0;
    return true;
}

void StretchPipeline::close()
{
    m_decoder.close();
    m_stretch.reset();
    m_info = {};
}

void StretchPipeline::seek(qint64 frame)
{
    if (!m_stretch)
        return;
    m_decoder.seek(frame);
    // Samples from before the jump would otherwise come out ahead of the new position.
    m_stretch->clear();
    m_stretch->setTempo(m_tempo);
    m_anchorMedia = double(frame);
    m_anchorOut = m_produced = 0;
    m_inputDone = false;
    // A 5 ms ramp: 240 frames at 48000 Hz.
    m_fadeLeft = m_info.sampleRate / 200;
}

void StretchPipeline::setTempo(double tempo)
{
    if (tempo == m_tempo)
        return;
    // Output so far keeps the old slope; what comes next takes the new one.
    m_anchorMedia += double(m_produced - m_anchorOut) * m_tempo;
    // With 1000 frames made at 1.5 from anchor 0, the anchor is now media 1500 at output 1000.
    m_anchorOut = m_produced;
    m_tempo = tempo;
    if (m_stretch)
        m_stretch->setTempo(tempo);
}

double StretchPipeline::lagFrames() const
{
    // At 1.5 and a sequence of 4000 frames this gives 1000; below 1.0 it is negative.
    return (m_tempo - 1.0) * m_stretch->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE) / 2.0;
}

bool StretchPipeline::produce(PcmChunk &chunk)
{
    chunk.frames = 0;
    chunk.pcm.clear();
    chunk.eof = m_inputDone;
    if (!m_stretch)
        return false;
    const int channels = m_info.channels;
    m_output.clear();
    // A decoded block may be too short for SoundTouch to return anything, so reading goes on until
    // output appears or the input ends.
    while (m_output.empty() && !m_inputDone) {
        m_input.clear();
        qint64 first = 0;
        if (m_decoder.read(m_input, first)) {
            m_stretch->putSamples(m_input.data(), uint(m_input.size() / size_t(channels)));
        } else {
            m_stretch->flush();
            m_inputDone = true;
        }
        while (const uint ready = m_stretch->numSamples()) {
            const size_t old = m_output.size();
            m_output.resize(old + size_t(ready) * size_t(channels));
            const uint got = m_stretch->receiveSamples(m_output.data() + old, ready);
            m_output.resize(old + size_t(got) * size_t(channels));
            if (got == 0)
                break;
        }
    }
    chunk.frames = int(m_output.size() / size_t(channels));
    const int fadeLength = m_info.sampleRate / 200;
    for (int i = 0; i < chunk.frames && m_fadeLeft > 0; ++i, --m_fadeLeft) {
        // The gain starts at 0; m_fadeLeft outlives the block, so a short one leaves the rest of
        // the ramp to the next.
        const float gain = float(fadeLength - m_fadeLeft) / float(fadeLength);
        for (int c = 0; c < channels; ++c)
            m_output[size_t(i) * size_t(channels) + size_t(c)] *= gain;
    }
    chunk.pcm.swap(m_output);
    // Has to come before m_produced grows, since it describes the block's first frame.
    chunk.mediaStart = m_anchorMedia + double(m_produced - m_anchorOut) * m_tempo - lagFrames();
    chunk.tempo = m_tempo;
    chunk.eof = m_inputDone;
    m_produced += chunk.frames;
    return !m_inputDone;
}
