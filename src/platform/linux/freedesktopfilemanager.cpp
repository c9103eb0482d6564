/*
 * Asks the file manager over D-Bus to show an item, and opens the item's folder when there is no
 * bus or the call ends in an error, a timeout included. reveal() returns without waiting for the
 * answer.
 */
#include "platform/linux/freedesktopfilemanager.h"

#include "platform/linux/dbuscall.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

FreedesktopFileManager::FreedesktopFileManager(QDBusConnection bus, Opener open, std::chrono::milliseconds timeout)
    : m_bus(std::move(bus))
    , m_open(open ? std::move(open) : Opener([](const QUrl &folder) { QDesktopServices::openUrl(folder); }))
    , m_timeout(int(timeout.count()))
{
}

QString FreedesktopFileManager::uri(const QString &path)
{
    return QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded);
}

void FreedesktopFileManager::reveal(const QString &item)
{
    if (!m_bus.isConnected()) {
        openContainingFolder(item);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ShowItems"));
    call << QStringList{uri(item)} << QString();
    // Without a context the answer may come after this object is gone, so the lambda holds copies
    // of the item and the opener and does not capture this.
    callAsync(m_bus, call, m_timeout, nullptr, [item, open = m_open](const QDBusPendingCall &finished) {
        if (finished.isError())
            open(containingFolder(item));
    });
}

QUrl FreedesktopFileManager::containingFolder(const QString &item)
{
    return QUrl::fromLocalFile(QFileInfo(item).absolutePath());
}

void FreedesktopFileManager::openContainingFolder(const QString &item) const
{
    m_open(containingFolder(item));
}
