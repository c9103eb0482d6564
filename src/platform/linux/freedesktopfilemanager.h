#pragma once
// "Показать в файловом менеджере" on the Linux desktop: the file manager's
// org.freedesktop.FileManager1 service on the session bus is asked to show the item selected
// (ShowItems with its file URI), which starts the file manager when it is only activatable.
// The call is asynchronous; when there is no session bus, or the call fails (no file manager
// offers the service), the folder that contains the item is opened instead. GUI thread only.

#include "services/filemanager.h"

#include <QDBusConnection>
#include <QUrl>

#include <chrono>
#include <functional>

class FreedesktopFileManager : public FileManager {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");

    using Opener = std::function<void(const QUrl &folder)>;

    // `open` opens a folder when the service cannot show the item (the desktop's default
    // handler unless a test gives its own).
    explicit FreedesktopFileManager(QDBusConnection bus = QDBusConnection::sessionBus(), Opener open = {},
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

    void reveal(const QString &path) override;

    // The URI the service is given for a path: percent-encoded UTF-8.
    static QString uri(const QString &path);

private:
    static QUrl containingFolder(const QString &item);
    void openContainingFolder(const QString &path) const;

    QDBusConnection m_bus;
    Opener m_open;
    int m_timeout;
};
