#pragma once
// Audio retention: the own audio of processed meetings older than the days the user keeps is
// deleted, and nothing outside the library root ever is; and the sizes the settings show. The
// store hands plain values over (Library::pruneAudio runs these on a worker thread). Every
// function reads the file system; any thread.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Retention {

// What retention needs to know of one meeting.
struct Candidate {
    QString title;
    QDateTime date;
    bool done = false;
    QString folder;
    QString source;
};

// The positions in `candidates` of the meetings whose audio `days` of retention take at `now`:
// processed, dated before the cut-off, with an own audio file that exists. A count below 1 or
// beyond a hundred years takes none. Only files that a prune may delete count: a recording reached through a link out of the
// library would otherwise be "deleted" and logged again at every launch.
QList<qsizetype> expired(const QList<Candidate> &candidates, qint64 days, const QDateTime &now,
                         const QString &libraryRoot);
// Deletes the audio of the expired meetings and logs each one.
void prune(const QList<Candidate> &candidates, qint64 days, const QDateTime &now, const QString &libraryRoot);

// Total allocated size of files and folder trees, in bytes.
qint64 size(const QStringList &paths);

} // namespace Retention
