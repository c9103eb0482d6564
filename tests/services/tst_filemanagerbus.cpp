// "Показать в файловом менеджере" on a real session bus: a file manager played by this test on a
// connection of its own receives ShowItems with the folder's URI; without one the containing
// folder is opened instead, and without a bus at once.
#include "platform/linux/freedesktopfilemanager.h"
#include "testenv.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace {

// The desktop's file manager as far as the program uses it.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<std::pair<QStringList, QString>> shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId) { shown.append({uris, startupId}); }
    void ShowFolders(const QStringList &, const QString &) {}
};

// The file manager on its own connection, owning the well-known name while it lives.
class Desktop {
public:
    Desktop() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager")))
    {
        m_bus.registerObject(FreedesktopFileManager::path, &manager, QDBusConnection::ExportAllSlots);
        m_owns = m_bus.registerService(FreedesktopFileManager::service);
    }
    ~Desktop()
    {
        if (m_owns)
            m_bus.unregisterService(FreedesktopFileManager::service);
        m_bus.unregisterObject(FreedesktopFileManager::path);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    }
    bool ready() const { return m_bus.isConnected() && m_owns; }

    FakeFileManager manager;

private:
    QDBusConnection m_bus;
    bool m_owns = false;
};

} // namespace

class TestFileManagerBus : public QObject {
    Q_OBJECT

    QList<QUrl> m_opened;
    FreedesktopFileManager::Opener opener()
    {
        return [this](const QUrl &folder) { m_opened << folder; };
    }

private Q_SLOTS:
    void init() { m_opened.clear(); }

    void theFileManagerIsAskedToShowTheFolder()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        Desktop desktop;
        QVERIFY(desktop.ready());
        FreedesktopFileManager files(QDBusConnection::sessionBus(), opener());
        const QString folder = QStringLiteral("/home/user/Talvoren/Созвон 12.03.2025 14-05-00");
        files.reveal(folder);
        QTRY_COMPARE(desktop.manager.shown.size(), 1);
        const QString uri = desktop.manager.shown.first().first.value(0);
        QCOMPARE(uri, QString("file:///home/user/Talvoren/%D0%A1%D0%BE%D0%B7%D0%B2%D0%BE%D0%BD%2012.03.2025%2014-05-00"));
        QCOMPARE(QUrl(uri).toLocalFile(), folder);
        QCOMPARE(desktop.manager.shown.first().second, QString());
        QTest::qWait(50);
        QVERIFY(m_opened.isEmpty());
    }

    void withoutAFileManagerTheContainingFolderOpens()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(FreedesktopFileManager::service));
        FreedesktopFileManager files(QDBusConnection::sessionBus(), opener());
        files.reveal(QStringLiteral("/home/user/Talvoren/Планёрка"));
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first(), QUrl::fromLocalFile("/home/user/Talvoren"));
    }

    void withoutABusTheContainingFolderOpensAtOnce()
    {
        FreedesktopFileManager files(QDBusConnection(QStringLiteral("no such connection")), opener());
        files.reveal(QStringLiteral("/home/user/Talvoren/Планёрка"));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile("/home/user/Talvoren")});
    }
};

QTEST_GUILESS_MAIN(TestFileManagerBus)
#include "tst_filemanagerbus.moc"
