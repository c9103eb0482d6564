#pragma once
// What the library's start-up scan and index learnt from each meeting folder, kept between
// launches so that a launch reads only what changed: for each meeting (by its folder's name) the
// bytes of its meta.json and summary.json, each keyed by the file they came from; the search text
// of its transcript with the text's signature (searchsignature.h), its speaker statistics and
// the end of its last phrase, each keyed by the size and times of the segments.json they came
// from; the length of its audio, keyed by the file it was probed from; the speaker tile's own
// name, keyed by speakers.json; and its date, for the order of the next launch's first rows.
//
// One SQLite file per library root in the program's cache folder ($XDG_CACHE_HOME/Talvoren/
// index/); nothing of it goes into the library. The cache is never the truth: a file that is
// missing, broken, of another format or of another library is made anew (one line in the log),
// a key that differs from the file's reads the file again, and a cache that cannot be written
// leaves the search its texts in memory. Any thread: each of its two connections (one writes,
// one reads, so a search never waits for the index's writing) is used by one thread at a time.

#include "library/speakers.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
namespace SearchSignature { struct Query; }

class IndexCache {
public:
    // What tells a change of a file: its size and its modification and status-change times in
    // nanoseconds, as bytes to compare; empty for a file that is not there.
    static QByteArray keyOf(const QString &path);

    // The cache of the library at `root`, kept in `folder`, opened or made anew. Reads and
    // writes files: off the GUI thread. Never fails: a cache that can be neither opened nor made
    // is not usable(), and every call then does nothing.
    static std::shared_ptr<IndexCache> open(const QString &root, const QString &folder);
    // $XDG_CACHE_HOME/Talvoren/index
    static QString defaultFolder();
    // The file of the cache of the library at `root` kept in `folder`.
    static QString fileOf(const QString &root, const QString &folder = defaultFolder());
    // Deletes that file, for a library that has gone elsewhere.
    static void remove(const QString &root, const QString &folder = defaultFolder());
    ~IndexCache();

    bool usable() const;
    // Closes the cache for good and deletes its file: the library has gone elsewhere. Waits for
    // whatever reads or writes it meanwhile.
    void discard();
    // Whether the file was made anew at this launch.
    bool isNew() const { return m_new; }
    // The file, for the tests.
    QString path() const { return m_path; }

    // One meeting's row, without its text and signature.
    struct Entry {
        std::optional<qint64> date;
        // segments.json: its key when read, whether it gave phrases, and what they gave.
        QByteArray segmentsKey;
        bool transcript = false;
        QList<SpeakerStat> speakers;
        qsizetype textLength = 0;
        std::optional<double> lastEnd;
        // The length of the audio: the file's path and key, and what was probed (none: nothing).
        QByteArray audioKey;
        std::optional<double> probed;
        // speakers.json: its key, and its own name (none: no tile or no name in it).
        QByteArray tileKey;
        std::optional<QString> me;
    };
    // What the cache knows of `folders` (folder names), by folder name; a folder it does not know
    // is left out. None when the cache cannot be read.
    std::optional<QHash<QString, Entry>> entries(const QStringList &folders);
    // The dates the cache knows, by folder name, for ordering the folders before their records
    // are read.
    QHash<QString, qint64> dates();

    // A meeting's row as the index worked it out: with its text and signature when segments.json
    // was read again (`text` then holds the search text, or none without phrases), else only the
    // other facts of `entry` change.
    struct Change {
        QString folder;
        Entry entry;
        bool segmentsRead = false;
        std::optional<QString> text;
        QByteArray signature;
        // partsOf(*text), when the caller made them already (off the writer's lock).
        QList<QByteArray> parts;
    };
    // Writes the changes in one transaction; false when the cache did not take them (its
    // meetings then keep their texts in memory).
    bool store(const QList<Change> &changes);
    // The bytes of meta.json and summary.json as last read, each with the key of its file (a
    // summary's key is empty when there was none).
    struct Record {
        QByteArray metaKey;
        QByteArray meta;
        std::optional<QByteArray> summaryKey;
        QByteArray summary;
    };
    // The records the cache holds of `folders`, by folder name.
    QHash<QString, Record> records(const QStringList &folders);
    bool storeRecords(const QHash<QString, Record> &records);

    // Forgets every meeting but those of `folders` (the library as it was listed).
    bool keepOnly(const QSet<QString> &folders);

    // Those of `folders` whose transcript may hold `query` by its signature (searchsignature.h),
    // and those the cache cannot tell of, whose texts are then read from their files.
    QSet<QString> mayHold(const QStringList &folders, const SearchSignature::Query &query);
    // The same for every signature the cache holds, in one pass: the folders that may hold it,
    // and all the folders it knows (any other is to be read from its files).
    struct Narrowed {
        QSet<QString> mayHold;
        QSet<QString> known;
    };
    Narrowed narrow(const SearchSignature::Query &query);
    // A meeting's search text; none when the cache has no text of it or cannot read it.
    std::optional<QString> text(const QString &folder);
    // The text is kept in parts of at least this many UTF-16 units, each cut where no match
    // spans the cut; the first is short, as a word most texts hold is found early in them.
    static constexpr qsizetype firstPartLength = 1024;
    static constexpr qsizetype partLength = 8192;
    // The parts of `text` as the cache keeps them, compressed.
    static QList<QByteArray> partsOf(const QString &text);
    // Up to `count` parts of a meeting's search text from part `from` (0 the first), as kept,
    // and whether the last of them ends the text. None when the cache has no such part or
    // cannot read them.
    struct StoredParts {
        QList<QByteArray> parts;
        bool last = false;
    };
    std::optional<StoredParts> textParts(const QString &folder, int from, int count);
    // One part as it reads: none when it is broken. Any thread, without the cache.
    static std::optional<QString> uncompress(const QByteArray &part);

private:
    IndexCache(const QString &root, const QString &path);
    static void removeFiles(const QString &path);
    // What opening an existing file found.
    enum class Opening {
        Opened,
        // Not an SQLite file, or one SQLite finds broken: it goes and is made anew.
        Corrupt,
        // A sound file of another layout or another library: emptied and made anew in place.
        Foreign,
        // Not to be had now (locked by another copy, refused by the disk): left as it is.
        Unavailable,
    };
    // Opens the file; a `fresh` one is about to get its tables. `why` gets the reason when an
    // existing file is not this library's cache as this program keeps it, or cannot be opened.
    Opening openFile(QString *why, bool fresh);
    void setBusyTimeout();
    // Drops whatever the file holds.
    bool empty();
    bool makeSchema();
    void close();
    // Called with an SQLite error: a broken file is not used again in this run and goes before
    // the next one.
    void failed(int code, const char *what);

    QString m_root;
    QString m_path;
    QMutex m_writing;
    QMutex m_reading;
    sqlite3 *m_writer = nullptr;
    sqlite3 *m_reader = nullptr;
    // The reader's statement for textParts(), made at its first use.
    sqlite3_stmt *m_partsRows = nullptr;
    // Set by whichever connection finds the file broken, read by both and by any thread that
    // asks whether the cache is usable.
    std::atomic<bool> m_broken = false;
    std::atomic<bool> m_open = false;
    bool m_new = false;
};
