/*
 * Ends a library folder move that the settings still record. LibraryMove::settle decides from the
 * two paths, and from whether the settings already name the new one, if the move is finished,
 * undone or must wait. The settings are then brought in line, and leftover folders are deleted on
 * a worker pool. The record is cleared last, so an interruption before that leaves it for a later
 * call; the waiting outcomes keep it too.
 */
#include "library/unfinishedmove.h"

#include "library/indexcache.h"
#include "library/librarymove.h"
#include "services/futures.h"
#include "services/log.h"
#include "services/settings.h"
#include "services/workpools.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace UnfinishedMove {

QFuture<void> settle(QObject *context)
{
    const std::optional<Settings::MovingLibrary> move = Settings::movingLibrary();
    if (!move)
        return QtFuture::makeReadyFuture();
    const QString from = QDir::cleanPath(move->from);
    const QString to = QDir::cleanPath(move->to);
    const std::optional<QString> folder = Settings::libraryFolder();
    // Both sides are cleaned before comparing, so "/a/b/" and "/a/b" count as the same folder.
    const bool stored = folder && QDir::cleanPath(*folder) == to;

    LibraryMove::Settled settled = LibraryMove::settle(from, to, stored);
    switch (settled.way) {
    case LibraryMove::Settled::Way::Finished:
        // The settings are written only when they don't name the new place yet; a failed write
        // leads into the rollback.
        if (!stored && !Settings::setLibraryFolder(to)) {
            // The settings still name the old place, and this run opens it: the library goes
            // back there whole (a copy beside a whole original goes; a rename is undone). Rare
            // enough to be done here, before any window.
            LibraryMove::Placed placed;
            placed.copied = QFileInfo(from).isDir();
            // The library is about to live at `from` again, so it must not reach the background
            // deletion below.
            settled.leftovers.removeAll(from);
            if (const std::optional<QString> error = LibraryMove::takeBack(from, to, placed)) {
                Log::write(QStringLiteral("прерванный перенос папки встреч ждёт: настройки не сохраняются, встречи в %1 (%2)")
                               .arg(to, *error));
                // The record stays, as the library is still at `to`.
                return QtFuture::makeReadyFuture();
            }
            Log::write(QStringLiteral("прерванный перенос папки встреч отменён: настройки не сохраняются, встречи остались в %1")
                           .arg(from));
            break;
        }
        Log::write(QStringLiteral("прерванный перенос папки встреч завершён: %1 → %2").arg(from, to));
        // The old place's index cache would never be opened again.
        IndexCache::remove(from);
        break;
    case LibraryMove::Settled::Way::Undone:
        Log::write(QStringLiteral("прерванный перенос папки встреч отменён, встречи остались в %1").arg(from));
        break;
    case LibraryMove::Settled::Way::Waiting:
        Log::write(stored ? QStringLiteral("прерванный перенос папки встреч ждёт: нет папки %1").arg(to)
                          : QStringLiteral("прерванный перенос папки встреч ждёт: нет ни %1, ни %2").arg(from, to));
        return QtFuture::makeReadyFuture();
    }
    if (settled.leftovers.isEmpty()) {
        Settings::clearMovingLibrary();
        return QtFuture::makeReadyFuture();
    }

    const QStringList leftovers = settled.leftovers;
    // The lambda holds its own copies, since it can outlive this call.
    const QFuture<void> removed = QtConcurrent::run(WorkPools::longWork(), [leftovers, to] {
        for (const QString &leftover : leftovers)
            LibraryMove::removeLeftover(leftover, to);
    });
    // The callback shares ownership of the promise, keeping it alive after return. The returned
    // future thus finishes after the record is handled, not merely when the deletion ends.
    auto forgotten = std::make_shared<QPromise<void>>();
    forgotten->start();
    whenFinished(context, removed, [forgotten, move = *move] {
        // A move begun since then is not this one.
        if (Settings::movingLibrary() == move)
            Settings::clearMovingLibrary();
        forgotten->finish();
    });
    return forgotten->future();
}

} // namespace UnfinishedMove
