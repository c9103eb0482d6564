#pragma once
// The reading behind the library's start-up: the meeting folders with their records, the room
// names, and the phrase index with the durations. Every function here reads files only and
// hands back plain values, so the store runs them on its worker threads and takes the results
// on the GUI thread. Any thread; touches no store state.

#include "library/meeting.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QThreadPool;

#include <optional>

namespace LibraryScan {

// One folder of the library root that holds a valid meta.json.
struct Entry {
    QString folder;
    Meta meta;
    Meeting::Contents contents;
};

struct Listing {
    // Newest first, as the list shows them (Meeting::listedAt()); folders of the same moment in
    // the order of their names.
    // Only the records are read (list()); the contents come with readContents().
    QList<Entry> meetings;
    // rooms.json; empty when it is missing or broken.
    QMap<QString, QString> rooms;
    // Why rooms.json is there but could not be read.
    std::optional<QString> roomsProblem;
};

// Creates the root when it is missing, then reads the record of every folder in it, several at
// a time on the calling thread and the threads of `pool`, and the room names. A folder whose
// meta.json is there but refused is logged once and left out.
Listing list(const QString &root, QThreadPool *pool);

// Reads what the folders of `entries` hold besides their records (Meeting::readContents),
// several at a time on the calling thread and the threads of `pool`.
void readContents(QList<Entry> &entries, QThreadPool *pool);

// What the index needs to know of one meeting.
struct Job {
    QString folder;
    QString source;
    // Whether the meeting already holds its search text (then its phrases are not indexed).
    bool indexed = false;
};

struct Index {
    // By folder: the index of the phrases of segments.json, for meetings not yet indexed.
    QHash<QString, Meeting::Index> indexes;
    // By folder: the length of the audio, else of the phrases; missing when neither is known.
    QHash<QString, double> durations;
    // The user's own name of every speaker tile that names one.
    QStringList tiles;
};

// Reads the phrases, durations and speaker tiles of `jobs`, several meetings at a time on the
// calling thread and the threads of `pool`.
Index index(const QList<Job> &jobs, QThreadPool *pool);

} // namespace LibraryScan
