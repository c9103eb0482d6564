/*
 * Both event handlers rest on one filter, which turns the dragged addresses into local paths; an
 * empty result refuses the event.
 */
#include "mainwindow/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace FileDrop {

QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // Order is kept and duplicates stay: two files around a web address give two paths.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

bool accept(QDropEvent *event)
{
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QStringList take(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return paths;
    }
    // acceptProposedAction() would instead keep the proposed action, possibly a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return paths;
}

} // namespace FileDrop
