#include "library/retention.h"

#include "library/library.h"
#include "library/librarypath.h"
#include "library/meeting.h"
#include "services/log.h"
#include "services/settings.h"
#include "services/workpools.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <algorithm>

namespace {

qint64 allocated(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return qint64(st.st_blocks) * 512;
}

QList<Retention::Candidate> candidatesOf(const QList<Meeting *> &meetings)
{
    QList<Retention::Candidate> out;
    out.reserve(meetings.size());
    for (const Meeting *m : meetings)
        out << Retention::Candidate{m->title(), m->date(), m->state().isDone(), m->folder(), m->meta().source};
    return out;
}

} // namespace

namespace Retention {

QList<qsizetype> expired(const QList<Candidate> &candidates, qint64 days, const QDateTime &now,
                         const QString &libraryRoot)
{
    QList<qsizetype> out;
    // Beyond the longest retention nothing is old enough, and days × 86,400 could overflow into
    // a cut-off that expires everything.
    if (days < 1 || days > Settings::longestKeepAudioDays)
        return out;
    const QDateTime cutoff = now.addSecs(-days * 86400);
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Candidate &c = candidates.at(i);
        if (!c.done || !(c.date < cutoff))
            continue;
        const QStringList files = Meeting::audioFiles(c.folder, c.source, libraryRoot);
        if (std::any_of(files.begin(), files.end(), [&](const QString &f) {
                return QFileInfo::exists(f) && LibraryPath::contains(libraryRoot, f);
            }))
            out << i;
    }
    return out;
}

void prune(const QList<Candidate> &candidates, qint64 days, const QDateTime &now, const QString &libraryRoot)
{
    for (qsizetype i : expired(candidates, days, now, libraryRoot)) {
        const Candidate &c = candidates.at(i);
        for (const QString &file : Meeting::audioFiles(c.folder, c.source, libraryRoot))
            if (QFileInfo::exists(file) && LibraryPath::contains(libraryRoot, file))
                QFile::remove(file);
        Log::write(QStringLiteral("срок хранения звука %1 дн.: удалён звук «%2»").arg(days).arg(c.title));
    }
}

qint64 size(const QStringList &paths)
{
    qint64 total = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                total += allocated(it.next());
        } else {
            total += allocated(path);
        }
    }
    return total;
}

} // namespace Retention

QList<Meeting *> Library::expiredAudio(qint64 days, const QDateTime &now) const
{
    QList<Meeting *> out;
    for (qsizetype i : Retention::expired(candidatesOf(m_meetings), days, now, m_root))
        out << m_meetings.at(i);
    return out;
}

QFuture<void> Library::pruneAudio(qint64 days)
{
    return pruneAudio(days, QDateTime::currentDateTime());
}

QFuture<void> Library::pruneAudio(qint64 days, const QDateTime &now)
{
    // A library on its way out keeps its audio; the next start prunes it at its new place.
    const QList<Retention::Candidate> candidates =
        days < 1 || holdsWrites(m_root) ? QList<Retention::Candidate>() : candidatesOf(m_meetings);
    return QtConcurrent::run(WorkPools::bulk(), Retention::prune, candidates, days, now, m_root);
}

qint64 Library::size(const QStringList &paths)
{
    return Retention::size(paths);
}
