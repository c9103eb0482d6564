#pragma once
// A clip as media: its sound (the meeting's own audio from just before the first word, the
// cut pauses taken out and faded, levelled and placed after the video's 1 s lead-in), the
// same sound as an in-memory WAV for the sheet's preview, and the MPEG-4 file (H.264 High
// 1080×1350 at 30 frames a second, BT.709, AAC mono at 44,100 Hz) that is saved and copied.
//
// Stateless. sound() and soundData() run where they are called and read only the clip's span of
// the meeting's audio, however long the meeting. write() blocks for the whole export, so the
// caller runs it on a worker thread of its own (never one that the caller's own waiting could
// need); it draws frames on threads it starts and joins before it returns, and calls
// `progress` on the calling thread. Failures are thrown as ClipExport::Failure, whose
// description is the user's sentence.

#include "clips/clip.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>
#include <stop_token>
#include <vector>

class ClipFrame;

namespace ClipExport {

class Failure : public std::runtime_error {
public:
    enum class Kind {
        Canvas,     // the video side failed without an error of its own
        Sound,      // the sound cannot be made or written
        Cancelled,  // the caller asked to stop
        Audio,      // the meeting's audio cannot be read
        File,       // the file system refused
        Encoder,    // the encoder or the file format refused
    };

    Failure(Kind kind, const QString &description);

    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    bool operator==(const Failure &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    QString m_description;
};

// Mono 32-bit float samples at the meeting audio's rate, as long as the clip's running time.
struct Sound {
    int rate = 0;
    std::vector<float> samples;
};

// What an export cost, for the benchmark: seconds summed over all frames.
struct Report {
    int frames = 0;
    int drawThreads = 0;
    double draw = 0;     // drawing, over all drawing threads
    double convert = 0;  // BGRA to the encoder's YUV
    double encode = 0;   // video and sound encoding and writing
};

// The file name a meeting's clip is offered under: the meeting's export name ("2025-03-05 14-07
// Title") with ".mp4"; one path component, never "." or "..", whatever the title holds.
QString fileName(const QString &title, const QDateTime &date);

// The clip's sound. Fails with Audio when audio.m4a is missing or unreadable, with Sound when
// no sample of the clip's span can be read.
Sound sound(const Clip &clip);

// The clip's sound as the bytes of a WAV file (32-bit float, mono, the audio's own rate), made
// in memory.
QByteArray soundData(const Clip &clip);
// The same of a sound already made, from `from` seconds on (to start it where a picture stands);
// empty of samples from its end on.
QByteArray soundData(const Sound &sound, double from = 0);

// Writes the video of `frame`'s clip to `destination`, whose folder must exist. A regular file
// (or a link) already there is replaced; a folder or anything else there is refused. The file
// is written beside it under a temporary name and put in place only once it is complete, so a
// failed or cancelled export leaves nothing at `destination`. `progress` gets the fraction of
// frames written after each frame; `cancel` is checked at every frame and every wait and ends
// the export with Cancelled. The sound is made before any frame is drawn.
void write(const ClipFrame &frame, const QString &destination, const std::function<void(double)> &progress,
           std::stop_token cancel = {}, Report *report = nullptr);

} // namespace ClipExport
