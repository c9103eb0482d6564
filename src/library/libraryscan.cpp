#include "library/libraryscan.h"

#include "library/formats.h"
#include "library/media.h"
#include "library/rooms.h"
#include "services/log.h"
#include "services/memory.h"
#include "services/outsidetext.h"
#include "services/parallel.h"
#include "services/quitting.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

std::optional<LibraryScan::Entry> readRecord(const QString &folder)
{
    // A folder without meta.json is no meeting and passes unremarked (the recordings folder,
    // rooms.json, a stray folder); one whose meta.json is there but refused leaves a word.
    QString refusal;
    auto meta = Meta::read(folder + QLatin1Char('/') + MeetingFile::meta, &refusal);
    if (!meta) {
        if (!refusal.isEmpty())
            Log::write(QStringLiteral("пропускаю папку «%1»: meta.json — %2")
                           .arg(OutsideText::loggable(QFileInfo(folder).fileName()), refusal));
        return std::nullopt;
    }
    return LibraryScan::Entry{folder, *meta, {}};
}

// `entries` newest first, as the list shows them; each moment is worked out once.
QList<LibraryScan::Entry> newestFirst(QList<LibraryScan::Entry> entries)
{
    QList<qint64> moments;
    moments.reserve(entries.size());
    QList<qsizetype> order;
    order.reserve(entries.size());
    for (const LibraryScan::Entry &entry : std::as_const(entries)) {
        order << moments.size();
        moments << Meeting::listedAt(entry.meta);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&moments](qsizetype a, qsizetype b) { return moments.at(a) > moments.at(b); });
    QList<LibraryScan::Entry> sorted;
    sorted.reserve(order.size());
    for (qsizetype i : std::as_const(order))
        sorted << std::move(entries[i]);
    return sorted;
}

struct Found {
    QString folder;
    std::optional<Meeting::Index> index;
    std::optional<double> duration;
    std::optional<QString> tile;
    bool largeReading = false;
};

Found readIndex(const LibraryScan::Job &job)
{
    const QDir dir(job.folder);
    Found found{job.folder, std::nullopt, std::nullopt, std::nullopt, false};
    // Once the program quits nobody takes the index.
    if (Quitting::hasBegun())
        return found;
    const QString segmentsFile = dir.filePath(MeetingFile::segments);
    found.largeReading = QFileInfo(segmentsFile).size() >= Memory::largeReading;
    const std::optional<QList<Phrase>> phrases = Phrase::read(segmentsFile, Quitting::token());
    if (phrases && !job.indexed) {
        QList<Segment> segments;
        segments.reserve(phrases->size());
        for (const Phrase &p : *phrases)
            segments << Segment::fromPhrase(p);
        found.index = Meeting::indexOf(segments);
    }
    const QString audio = dir.filePath(MeetingFile::audio);
    found.duration = Media::probeDuration(QFileInfo::exists(audio) ? audio : job.source);
    if (!found.duration && phrases && !phrases->isEmpty())
        found.duration = phrases->last().end;
    if (auto tile = Tile::read(dir.filePath(MeetingFile::speakers)); tile && tile->me)
        found.tile = *tile->me;
    return found;
}

} // namespace

namespace LibraryScan {

Listing list(const QString &root, QThreadPool *pool)
{
    QDir().mkpath(root);
    // Names only: whether an entry is a meeting's folder shows when its meta.json is read.
    const QDir dir(root);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList folders;
    folders.reserve(names.size());
    for (const QString &name : names)
        folders << dir.absoluteFilePath(name);

    Listing listing;
    QList<Entry> found;
    found.reserve(folders.size());
    for (std::optional<Entry> &entry : Parallel::mapped(folders, readRecord, pool))
        if (entry)
            found << std::move(*entry);
    listing.meetings = newestFirst(std::move(found));
    const QString roomsFile = Rooms::file(root);
    listing.rooms = Rooms::read(roomsFile, &listing.roomsProblem);
    if (listing.roomsProblem)
        Log::write(QStringLiteral("названия комнат не прочитаны: %1: %2").arg(roomsFile, *listing.roomsProblem));
    return listing;
}

void readContents(QList<Entry> &entries, QThreadPool *pool)
{
    QStringList folders;
    folders.reserve(entries.size());
    for (const Entry &entry : std::as_const(entries))
        folders << entry.folder;
    QList<Meeting::Contents> contents = Parallel::mapped(folders, &Meeting::readContents, pool);
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i].contents = std::move(contents[i]);
}

Index index(const QList<Job> &jobs, QThreadPool *pool)
{
    Index index;
    bool largeReading = false;
    for (const Found &found : Parallel::mapped(jobs, readIndex, pool)) {
        largeReading = largeReading || found.largeReading;
        if (found.index)
            index.indexes.insert(found.folder, *found.index);
        if (found.duration)
            index.durations.insert(found.folder, *found.duration);
        if (found.tile)
            index.tiles << *found.tile;
    }
    // The phrases of a long transcript were parsed and dropped on the pool's threads.
    if (largeReading)
        Memory::release();
    return index;
}

} // namespace LibraryScan
