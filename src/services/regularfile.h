#pragma once
// Reading a file that someone else may have put there: a meeting folder, the recordings folder,
// the library root, an imported path. Only a regular file is read; a FIFO, a socket, a device
// or a folder in its place is refused without ever waiting on it, because every open is
// non-blocking and checked with fstat before a byte is read. Every kind of file has a size
// limit, so a huge or sparse file cannot swell the program: a larger one is refused before it
// is read. A refusal says why, in words for the log. Any thread; no state.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace RegularFile {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// Read limits by kind, each far above what a ten-hour meeting writes.
// meta.json: a handful of members, a few paths and names.
constexpr qint64 metaLimit = 1 * MiB;
// rooms.json: one short name per call link the user renamed.
constexpr qint64 roomsLimit = 1 * MiB;
// summary.json: a few dozen points, tasks and guesses.
constexpr qint64 summaryLimit = 4 * MiB;
// notes.md: what a person types during a meeting.
constexpr qint64 notesLimit = 4 * MiB;
// glossary.txt: a few thousand terms with their variants.
constexpr qint64 glossaryLimit = 4 * MiB;
// speakers.json: turns and voice spans of ten hours, tens of thousands of them.
constexpr qint64 speakersLimit = 32 * MiB;
// segments.json: ten hours of speech with a time for every word.
constexpr qint64 segmentsLimit = 64 * MiB;
// call.jsonl: a 50-person call posting every second for about ten hours; the recorder stops
// writing a recording's log at this size.
constexpr qint64 callLogLimit = 256 * MiB;

// Whether a symbolic link at the path is followed. Readers that pass over links refuse them.
enum class Links { Follow, Refuse };

enum class Outcome {
    Read,       // the bytes are all there
    Missing,    // nothing at the path (or a part of it is no folder)
    NotRegular, // a FIFO, socket, device, folder, or a refused link
    TooLarge,   // over the limit
    Failed,     // the system refused to open or read it
};

struct Result {
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    // Why it was not read, for the log ("не обычный файл", "больше 1 МБ", the system's text);
    // empty when it was read or is missing.
    QString reason;

    bool ok() const { return outcome == Outcome::Read; }
    // Something is at the path, read or not.
    bool exists() const { return outcome != Outcome::Missing; }
};

// The whole file when it is a regular file of at most `limit` bytes.
Result read(const QString &path, qint64 limit, Links links = Links::Follow);

// Whether `path` names a regular file (after links); false for anything else and for nothing.
bool isRegular(const QString &path);

// Reads the file line by line (lines end at a line feed, which is not passed on; the last line
// may lack it) and calls `line` for each, never holding more than one line. A line longer than
// `longestLine` bytes is passed over whole and counted in `skipped`. `line` returns false to
// stop early. The result tells whether the file could be read; a file refused when it was opened
// gave no line, one whose reading failed half-way gave the lines before.
Result forEachLine(const QString &path, qint64 limit, qsizetype longestLine,
                   const std::function<bool(const QByteArray &line)> &line, Links links = Links::Follow,
                   qint64 *skipped = nullptr);

} // namespace RegularFile
