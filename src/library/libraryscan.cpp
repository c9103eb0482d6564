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

namespace {

std::optional<LibraryScan::Entry> readEntry(const QString &folder)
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
    return LibraryScan::Entry{folder, *meta, Meeting::readContents(folder)};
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

Listing read(const QString &root)
{
    QDir().mkpath(root);
    const QFileInfoList entries = QDir(root).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList folders;
    folders.reserve(entries.size());
    for (const QFileInfo &entry : entries)
        folders << entry.absoluteFilePath();

    Listing listing;
    for (const std::optional<Entry> &entry : Parallel::mapped(folders, readEntry))
        if (entry)
            listing.meetings << *entry;
    const QString roomsFile = Rooms::file(root);
    listing.rooms = Rooms::read(roomsFile, &listing.roomsProblem);
    if (listing.roomsProblem)
        Log::write(QStringLiteral("названия комнат не прочитаны: %1: %2").arg(roomsFile, *listing.roomsProblem));
    return listing;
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
