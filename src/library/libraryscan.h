#pragma once
// The reading behind the library's start-up: the meeting folders in the order the list shows
// them, their records, the room names, and the index (search text, speakers, durations, the
// speaker tiles' own names) with what the index cache kept from the last launch. Every
// function here reads files (and the cache) only and hands back plain values, so the store
// runs them on its worker threads and takes the results on the GUI thread. Any thread; touches
// no store state.

#include "library/indexcache.h"
#include "library/meeting.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace LibraryScan {

// One folder of the library root that holds a valid meta.json.
struct Entry {
    QString folder;
    Meta meta;
    Meeting::Contents contents;
};

// The paths of the entries of `root` (made when missing), newest first as far as can be told
// before any record is read: by the moment the cache knew for a folder's name (`dates`, as
// Meeting::listedAt() gave it), else the date in the name (a recording's folder is named after
// it), else when the folder last changed. Equal moments keep the order of the names.
QStringList order(const QString &root, const QHash<QString, qint64> &dates);

// The meetings among `folders`, with their records and what else their folders hold
// (Meeting::readContents), newest first as the list shows them (Meeting::listedAt(); those of
// one moment in the order of their names); several at a time on the calling thread and the
// threads of `pool`. The bytes of
// meta.json and summary.json come from `cache` where their files have not changed, and what was
// read goes into it. A folder whose meta.json is there but refused is logged once and left out.
QList<Entry> read(const QStringList &folders, QThreadPool *pool, IndexCache *cache);

struct RoomNames {
    // rooms.json; empty when it is missing or broken.
    QMap<QString, QString> names;
    // Why rooms.json is there but could not be read.
    std::optional<QString> problem;
};
RoomNames rooms(const QString &root);

// What the index needs to know of one meeting.
struct Job {
    QString folder;
    QString source;
    // Whether the meeting already holds its search text (then its phrases are not indexed).
    bool indexed = false;
    // For the next launch's order (Meeting::listedAt()).
    qint64 date = 0;
};

struct Index {
    // By folder: the index of the phrases of segments.json, for meetings not yet indexed. The
    // text itself stays in the cache where the cache took it.
    QHash<QString, Meeting::Index> indexes;
    // By folder: the length of the audio, else of the phrases; missing when neither is known.
    QHash<QString, double> durations;
    // The user's own name of every speaker tile that names one.
    QStringList tiles;
};

// What the index carries from one part of a launch's meetings to the next.
struct Indexing {
    std::shared_ptr<IndexCache> cache;
    // The folders indexed so far, by name.
    QSet<QString> seen;
    // How many of them had their transcript read again (the cache did not know it as it is).
    qsizetype reread = 0;
    // Makes the reading of a segments.json fail with an error number (tests).
    std::function<std::optional<int>(const QString &path)> readFault;
};

// The search text of the meeting in `folder`, read from its segments.json as the index reads it;
// none when the file gives no phrases or cannot be read. Any thread.
std::optional<QString> searchText(const QString &folder);

// Reads the phrases, durations and speaker tiles of `jobs`, several meetings at a time on the
// calling thread and the threads of `pool`, taking from the cache what it knows of files that
// have not changed and keeping what was read in it. Parts of one launch go one after another.
Index index(const QList<Job> &jobs, Indexing &indexing, QThreadPool *pool);

} // namespace LibraryScan
