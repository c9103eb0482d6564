#include "platform/linux/freedesktopfilemanager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeout));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, item, open = m_open] {
        watcher->deleteLater();
        if (watcher->isError())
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
