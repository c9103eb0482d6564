#pragma once
// A track written as AAC in ADTS frames: every frame carries its own header, so a file cut
// short by a crash or a kill is readable up to its last whole frame. 48,000 bit/s per channel.
//
// The encoder's priming (the samples of silence every AAC stream begins with) is taken out of
// the start of the track, so a decoder's sample n is the track's frame n at any rate: the two
// tracks of a recording stay aligned however their rates differ.
//
// Writes go straight to the file descriptor when the 32 KiB buffer fills or on flush(). A write
// the disk refuses loses that piece and nothing else: the next piece is tried again, and ADTS
// readers find the next whole frame. Not thread-safe: the track writer's thread owns it.

#include "recording/capture/trackmixer.h"

#include <QString>

#include <memory>

class AacFile : public TrackOutput {
public:
    // Creates (or empties) the file. Throws `CaptureError` with the system's or the encoder's
    // own text.
    AacFile(const QString &path, int rate, int channels);
    ~AacFile() override;

    void write(const float *samples, qint64 frames) override;
    void writeSilence(qint64 frames) override;
    void flush() override;
    void close() override;

    // Bytes the disk refused so far.
    qint64 lostBytes() const;

    // The AAC rates; a device at another rate is recorded at 48 kHz.
    static bool encodes(int rate);

private:
    struct State;
    std::unique_ptr<State> d;
};
