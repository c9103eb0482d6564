/*
 * Offers one file in two clipboard formats, then reads the clipboard back, because setting it
 * reports no result.
 */
#include "clips/views/clipclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

bool ClipClipboard::put(const QString &file)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QUrl url = QUrl::fromLocalFile(file);
    auto *data = new QMimeData;
    data->setUrls({url});
    data->setData(copiedFilesType, QByteArrayLiteral("copy\n") + url.toEncoded());
    // The clipboard takes ownership of data here.
    clipboard->setMimeData(data);
    const QMimeData *back = clipboard->mimeData();
    return back && back->urls().contains(url);
}
