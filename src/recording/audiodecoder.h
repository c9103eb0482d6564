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
    int channels() const;

    // The samples of the next decoded frame: `frames` values per channel, in `planes`, valid
    // until the next call.
    struct Frame {
        const float *const *planes = nullptr;
        int frames = 0;
    };
    enum class Status { Frame, End, Error };
    Status next(Frame &frame);

private:
    struct Private;
    explicit AudioDecoder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
