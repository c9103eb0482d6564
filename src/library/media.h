#pragma once
// What the FFmpeg libraries tell about a meeting's audio. Every call reads files and blocks:
// call it off the GUI thread. Any thread.

#include <QString>

#include <optional>

namespace Media {

// The length of an audio file as the FFmpeg libraries read it; none when it cannot be opened
// or has no finite length.
std::optional<double> probeDuration(const QString &path);

// A meeting's length: the playback audio's when it exists, else the source file's, else the
// end of the last phrase in `segments`; none when none of them can be read.
std::optional<double> duration(const QString &audio, const QString &source, const QString &segments);

} // namespace Media
