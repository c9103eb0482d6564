#include "library/libraryscan.h"

#include "library/formats.h"
#include "library/media.h"
#include "library/rooms.h"
#include "library/searchsignature.h"
#include "services/log.h"
#include "services/outsidetext.h"
#include "services/parallel.h"
#include "services/quitting.h"
#include "services/regularfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace {

// A folder's record and contents, and what the cache is to keep of them when it did not hold
// them as they are.
struct Record {
    std::optional<LibraryScan::Entry> entry;
    std::optional<IndexCache::Record> kept;
};

// The bytes of `path` within `limit`, the cache's when the file is as it was then.
std::optional<QByteArray> bytesOf(const QString &path, qint64 limit, const QByteArray &key, const QByteArray *cachedKey,
                                  const QByteArray *cached)
{
    if (cachedKey && *cachedKey == key && !key.isEmpty())
        return *cached;
    RegularFile::Result file = RegularFile::read(path, limit);
    if (!file.ok())
        return std::nullopt;
    return std::move(file.bytes);
}

Record readRecord(const QString &folder, const std::optional<IndexCache::Record> &cached)
{
    Record out;
    // The keys are taken before the readings, so a file that changes meanwhile is read again
    // next time.
    const QString metaFile = folder + QLatin1Char('/') + MeetingFile::meta;
    const QByteArray metaKey = IndexCache::keyOf(metaFile);
    const std::optional<QByteArray> metaBytes =
        bytesOf(metaFile, RegularFile::metaLimit, metaKey, cached ? &cached->metaKey : nullptr, cached ? &cached->meta : nullptr);
    std::optional<Meta> meta = metaBytes ? Meta::fromJson(*metaBytes) : std::nullopt;
    const bool metaParsed = meta.has_value();
    if (!meta) {
        // A folder without meta.json is no meeting and passes unremarked (the recordings folder,
        // rooms.json, a stray folder); one whose meta.json is there but refused leaves a word.
        QString refusal;
        meta = Meta::read(metaFile, &refusal);
        if (!meta) {
            if (!refusal.isEmpty())
                Log::write(QStringLiteral("пропускаю папку «%1»: meta.json — %2")
                               .arg(OutsideText::loggable(QFileInfo(folder).fileName()), refusal));
            return out;
        }
    }
    Meeting::Contents contents = Meeting::readContentsButSummary(folder);
    const QString summaryFile = folder + QLatin1Char('/') + MeetingFile::summary;
    const QByteArray summaryKey = IndexCache::keyOf(summaryFile);
    const bool summaryKnown = cached && cached->summaryKey && *cached->summaryKey == summaryKey;
    std::optional<QByteArray> summaryBytes;
    if (summaryKnown)
        summaryBytes = cached->summary;
    else if (!summaryKey.isEmpty())
        summaryBytes = bytesOf(summaryFile, RegularFile::summaryLimit, summaryKey, nullptr, nullptr);
    if (summaryBytes && !summaryBytes->isEmpty())
        contents.summary = Summary::fromJson(*summaryBytes);
    const bool summaryParsed = contents.summary.has_value();
    // One that is there but gives none is read once more for why, which the page and the log tell.
    if (!summaryParsed && !summaryKey.isEmpty())
        contents.summary = Meeting::readSummary(folder, contents.summaryProblem);

    // What parsed is kept; a file that gave no record or summary is read again next time.
    const bool metaKnown = cached && cached->metaKey == metaKey;
    const bool summaryKept = summaryKey.isEmpty() || summaryParsed;
    if (metaParsed && !metaKey.isEmpty() && (!metaKnown || !summaryKnown) && summaryKept)
        out.kept = IndexCache::Record{metaKey, metaBytes ? *metaBytes : QByteArray(),
                                      summaryKey, summaryParsed ? summaryBytes.value_or(QByteArray()) : QByteArray()};
    out.entry = LibraryScan::Entry{folder, *meta, std::move(contents)};
    return out;
}

// What one meeting's folder gave the index, and what of it the cache is to keep.
struct Found {
    QString folder;
    std::optional<Meeting::Index> index;
    std::optional<double> duration;
    std::optional<QString> tile;
    std::optional<IndexCache::Change> change;
};

// The phrases of segments.json; none when it gives none. A reading that the system refused
// (an I/O error, no descriptor or memory left) says so in `refused`: it tells nothing of the file.
std::optional<QList<Phrase>> readPhrases(const QString &path, const LibraryScan::Indexing &indexing, bool &refused)
{
    RegularFile::Result file;
    if (const std::optional<int> fault = indexing.readFault ? indexing.readFault(path) : std::nullopt) {
        file.outcome = RegularFile::Outcome::Failed;
        file.reason = qt_error_string(*fault);
    } else {
        file = RegularFile::read(path, RegularFile::segmentsLimit);
    }
    refused = file.outcome == RegularFile::Outcome::Failed;
    if (refused) {
        Log::write(QStringLiteral("стенограмма не прочитана, попробую в следующий раз: %1: %2").arg(path, file.reason));
        return std::nullopt;
    }
    if (!file.ok())
        return std::nullopt;
    return Phrase::listFromJson(file.bytes, Quitting::token());
}

// The index of a meeting whose segments.json gives `phrases`: its search text among it.
Meeting::Index indexOf(const QList<Phrase> &phrases)
{
    QList<Segment> segments;
    segments.reserve(phrases.size());
    for (const Phrase &p : phrases)
        segments << Segment::fromPhrase(p);
    return Meeting::indexOf(segments);
}

Found readIndex(const LibraryScan::Job &job, const LibraryScan::Indexing &indexing,
                const std::optional<QHash<QString, IndexCache::Entry>> &known)
{
    const QDir dir(job.folder);
    Found found;
    found.folder = job.folder;
    // Once the program quits nobody takes the index.
    if (Quitting::hasBegun())
        return found;
    const QString name = dir.dirName();
    const IndexCache::Entry *cached = nullptr;
    if (known)
        if (const auto it = known->constFind(name); it != known->cend())
            cached = &*it;
    IndexCache::Entry entry = cached ? *cached : IndexCache::Entry{};
    bool changed = !cached || entry.date != job.date;
    entry.date = job.date;

    // The phrases: the cache's when segments.json is as it was, else the file's. The key is
    // taken before the reading, so a file that changes meanwhile is read again next time.
    const QString segmentsFile = dir.filePath(MeetingFile::segments);
    const QByteArray segmentsKey = IndexCache::keyOf(segmentsFile);
    if (cached && cached->segmentsKey == segmentsKey) {
        if (cached->transcript && !job.indexed)
            found.index = Meeting::Index{TranscriptText::stored(cached->textLength), cached->speakers,
                                         Speakers::labels(cached->speakers)};
    } else {
        bool refused = false;
        const std::optional<QList<Phrase>> phrases = readPhrases(segmentsFile, indexing, refused);
        // A reading stopped by the quit is no answer to keep.
        if (Quitting::hasBegun())
            return found;
        // Nor is one the system refused for a passing reason: the meeting goes without its
        // transcript in this run, and the cache keeps what it knew of the file before, so the
        // next launch reads it again.
        if (!refused) {
            IndexCache::Change change;
            change.segmentsRead = true;
            entry.segmentsKey = segmentsKey;
            entry.transcript = phrases.has_value();
            entry.speakers.clear();
            entry.textLength = 0;
            entry.lastEnd = phrases && !phrases->isEmpty() ? std::optional<double>(phrases->last().end) : std::nullopt;
            if (phrases) {
                Meeting::Index index = indexOf(*phrases);
                // A voice sample is played by its times; its words, a long phrase for each speaker
                // of each of thousands of meetings, are kept by the page that opens the meeting.
                for (SpeakerStat &speaker : index.speakers)
                    speaker.sample.text.clear();
                const QString text = index.transcriptText ? index.transcriptText->text() : QString();
                entry.speakers = index.speakers;
                entry.textLength = text.size();
                change.text = text;
                change.signature = SearchSignature::of(text);
                // Compressed here, on the pool's threads, rather than under the cache's lock.
                change.parts = IndexCache::partsOf(text);
                if (!job.indexed)
                    found.index = index;
            }
            found.change = change;
            changed = true;
        }
    }

    // The length: the audio's as probed before when the file is as it was, else probed now;
    // without audio, the end of the last phrase.
    const QString audio = dir.filePath(MeetingFile::audio);
    const QByteArray playbackKey = IndexCache::keyOf(audio);
    const QString probedFile = playbackKey.isEmpty() ? job.source : audio;
    const QByteArray audioKey =
        probedFile.toUtf8() + '\0' + (playbackKey.isEmpty() ? IndexCache::keyOf(job.source) : playbackKey);
    if (!cached || cached->audioKey != audioKey) {
        entry.audioKey = audioKey;
        entry.probed = Media::probeDuration(probedFile);
        changed = true;
    }
    found.duration = entry.probed ? entry.probed : entry.lastEnd;

    const QString tileFile = dir.filePath(MeetingFile::speakers);
    const QByteArray tileKey = IndexCache::keyOf(tileFile);
    if (!cached || cached->tileKey != tileKey) {
        entry.tileKey = tileKey;
        const std::optional<Tile> tile = Tile::read(tileFile);
        entry.me = tile ? tile->me : std::nullopt;
        changed = true;
    }
    found.tile = entry.me;

    if (changed) {
        if (!found.change)
            found.change = IndexCache::Change{};
        found.change->folder = name;
        found.change->entry = entry;
    }
    return found;
}

} // namespace

namespace LibraryScan {

QStringList order(const QString &root, const QHash<QString, qint64> &dates)
{
    QDir().mkpath(root);
    // Names only: whether an entry is a meeting's folder shows when its meta.json is read.
    const QDir dir(root);
    QStringList names;
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        names << entries.fileName();
    }
    // In the order of their names, as the root lists them by name.
    std::sort(names.begin(), names.end());
    QList<qint64> guessed;
    guessed.reserve(names.size());
    for (const QString &name : names) {
        if (const auto known = dates.constFind(name); known != dates.cend())
            guessed << *known;
        else if (const std::optional<qint64> named = Meeting::listedAt(name))
            guessed << *named;
        else
            guessed << QFileInfo(dir.filePath(name)).lastModified().toMSecsSinceEpoch();
    }
    QList<qsizetype> order(names.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&guessed](qsizetype a, qsizetype b) { return guessed.at(a) > guessed.at(b); });
    QStringList folders;
    folders.reserve(names.size());
    for (const qsizetype i : std::as_const(order))
        folders << dir.absoluteFilePath(names.at(i));
    return folders;
}

QList<Entry> read(const QStringList &folders, QThreadPool *pool, IndexCache *cache)
{
    QStringList names;
    names.reserve(folders.size());
    for (const QString &folder : folders)
        names << QFileInfo(folder).fileName();
    const QHash<QString, IndexCache::Record> cached = cache ? cache->records(names) : QHash<QString, IndexCache::Record>();
    const auto readOne = [&cached](const QString &folder) {
        const auto known = cached.constFind(QFileInfo(folder).fileName());
        return readRecord(folder, known == cached.cend() ? std::nullopt : std::optional(*known));
    };
    QList<Entry> found;
    found.reserve(folders.size());
    QList<qint64> moments;
    moments.reserve(folders.size());
    QHash<QString, IndexCache::Record> kept;
    for (Record &record : Parallel::mapped(folders, readOne, pool)) {
        if (!record.entry)
            continue;
        if (record.kept)
            kept.insert(QFileInfo(record.entry->folder).fileName(), std::move(*record.kept));
        moments << Meeting::listedAt(record.entry->meta);
        found << std::move(*record.entry);
    }
    if (cache)
        cache->storeRecords(kept);
    // Each moment worked out once. Meetings of one moment keep the order of their names, as the
    // root lists them.
    QList<qsizetype> order(found.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&moments, &found](qsizetype a, qsizetype b) {
        if (moments.at(a) != moments.at(b))
            return moments.at(a) > moments.at(b);
        return found.at(a).folder < found.at(b).folder;
    });
    QList<Entry> sorted;
    sorted.reserve(order.size());
    for (const qsizetype i : std::as_const(order))
        sorted << std::move(found[i]);
    return sorted;
}

RoomNames rooms(const QString &root)
{
    RoomNames out;
    const QString file = Rooms::file(root);
    out.names = Rooms::read(file, &out.problem);
    if (out.problem)
        Log::write(QStringLiteral("названия комнат не прочитаны: %1: %2").arg(file, *out.problem));
    return out;
}

std::optional<QString> searchText(const QString &folder)
{
    bool refused = false;
    const std::optional<QList<Phrase>> phrases = readPhrases(QDir(folder).filePath(MeetingFile::segments), {}, refused);
    if (!phrases)
        return std::nullopt;
    const Meeting::Index index = indexOf(*phrases);
    return index.transcriptText ? index.transcriptText->text() : QString();
}

Index index(const QList<Job> &jobs, Indexing &indexing, QThreadPool *pool)
{
    // What the cache knows of this part alone: a library of years is not held whole meanwhile.
    // Each meeting is in one part, and the parts before wrote only their own.
    std::optional<QHash<QString, IndexCache::Entry>> known;
    if (indexing.cache) {
        QStringList names;
        names.reserve(jobs.size());
        for (const Job &job : jobs)
            names << QFileInfo(job.folder).fileName();
        known = indexing.cache->entries(names);
    }
    QList<Found> found =
        Parallel::mapped(jobs, [&known, &indexing](const Job &job) { return readIndex(job, indexing, known); }, pool);

    QList<IndexCache::Change> changes;
    for (const Found &f : std::as_const(found))
        if (f.change)
            changes << *f.change;
    // What the cache took is read from it when a search needs it; what it did not take stays
    // with the meeting.
    const bool kept = indexing.cache && indexing.cache->store(changes);

    Index index;
    for (Found &f : found) {
        indexing.seen.insert(QFileInfo(f.folder).fileName());
        if (f.change && f.change->segmentsRead)
            ++indexing.reread;
        if (f.index) {
            if (kept && f.index->transcriptText && f.index->transcriptText->isHeld())
                f.index->transcriptText = TranscriptText::stored(f.index->transcriptText->length());
            index.indexes.insert(f.folder, *f.index);
        }
        if (f.duration)
            index.durations.insert(f.folder, *f.duration);
        if (f.tile)
            index.tiles << *f.tile;
    }
    // What a long transcript's phrases took goes back to the system once the whole library is
    // indexed, not here: handing it back holds the allocator's heaps, the GUI thread's among them,
    // for as long as it walks them, and the window is still taking the meetings in meanwhile.
    return index;
}

} // namespace LibraryScan
