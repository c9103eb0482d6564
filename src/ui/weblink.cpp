/*
 * Passes an address to the desktop only once Http::isWebAddress accepts it.
 */
#include "ui/weblink.h"

#include "services/http.h"

#include <QDesktopServices>

bool openWebLink(const QUrl &url)
{
    if (!Http::isWebAddress(url))
        return false;
    return QDesktopServices::openUrl(url);
}
