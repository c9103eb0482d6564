#pragma once
// StretchPipeline: the decoder feeding SoundTouch, which changes the speed and keeps the pitch.
// Every block it gives out carries the media frame its first output frame stands for, so the
// position can be followed exactly across seeks and any number of speed changes. Synchronous:
// the decode thread runs it for playback, tests and benchmarks run it directly. Owned and used
// by one thread.

#include "player/tempo/playbackdecoder.h"

#include <QString>

#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

// One block of output, stretched and ready to play.
struct PcmChunk {
    std::vector<float> pcm;  // interleaved
    int frames = 0;
    qint64 serial = 0;       // the seek it belongs to; blocks of an older one are dropped
    double mediaStart = 0;   // media frame (fractional) heard at the block's first frame
    double tempo = 1;        // media frames per output frame within the block
    bool eof = false;        // nothing follows
};

struct StreamInfo {
    int sampleRate = 0;
    int channels = 0;
    qint64 durationFrames = -1;
};

class StretchPipeline {
public:
    StretchPipeline();
    ~StretchPipeline();

    bool open(const QString &path, double tempo);
    void close();
    bool isOpen() const { return m_decoder.isOpen(); }
    StreamInfo info() const { return m_info; }

    // From media frame `frame` on, with a short fade-in, since the sound restarts mid-wave.
    void seek(qint64 frame);
    // Takes effect from the next output on; the stretcher keeps its state, so there is no gap.
    void setTempo(double tempo);
    double tempo() const { return m_tempo; }
    // Decodes and stretches until some output is ready; false once the stream is used up (the
    // last block then has `eof` set and may still hold frames).
    bool produce(PcmChunk &chunk);

private:
    // The media frames by which the stretcher's output lags the straight line on average: each
    // output sequence copies input at 1× from where the line puts it, so the content is a
    // sawtooth around the line, (tempo − 1) × half a sequence behind.
    double lagFrames() const;

    PlaybackDecoder m_decoder;
    std::unique_ptr<soundtouch::SoundTouch> m_stretch;
    StreamInfo m_info;
    double m_tempo = 1;
    // media(output frame) = m_anchorMedia + (output frame − m_anchorOut) × m_tempo
    double m_anchorMedia = 0;
    qint64 m_anchorOut = 0;
    qint64 m_produced = 0;
    bool m_inputDone = false;
    int m_fadeLeft = 0;
    std::vector<float> m_input;
    std::vector<float> m_output;
};
