#pragma once
// Reads an audio file's first audio stream as 32-bit float samples, one array per channel, at
// the file's own sample rate, one decoded frame at a time, through the FFmpeg libraries. Only
// local files are opened. One object belongs to one thread at a time; reading may take long
// and belongs off the GUI thread.

#include <QString>

#include <memory>
#include <optional>

class AudioDecoder {
public:
    // The decoder of `path`; none when it is not a readable audio file.
    static std::unique_ptr<AudioDecoder> open(const QString &path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    int sampleRate() const;
    // The channels of the stream as it opened; a frame may have others (below).
    int channels() const;

    // The samples of the next decoded frame: `frames` values for each of its `channels`, in
    // `planes`, valid until the next call. A stream can change its layout between frames (an
    // AAC track that turns from stereo to mono half-way), so each frame says its own count.
    struct Frame {
        const float *const *planes = nullptr;
        int frames = 0;
        int channels = 0;
    };
    enum class Status { Frame, End, Error };
    Status next(Frame &frame);

private:
    struct Private;
    explicit AudioDecoder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
