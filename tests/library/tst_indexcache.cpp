// The index cache's file as the system sees it: made for its owner alone (a cache an older
// program left open to others is closed again), left alone when another copy of the program
// holds it, and the system's own reason in the log when its folder cannot be made.
#include "library/indexcache.h"
#include "loglines.h"
#include "services/log.h"
#include "storedtranscript.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

// The permission bits of `path`, as the system has them.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

class TestIndexCache : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_root;
    QString m_folder;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file("library");
        m_folder = m_home->file("cache/Talvoren/index");
        Log::setFile(m_home->file("Talvoren.log"));
    }

    void cleanup()
    {
        Log::flush();
        m_home.reset();
    }

    // The cache holds every transcript: its folder and its files are the owner's alone, also
    // where an older program made them open to others.
    void theCacheIsTheOwnersAlone_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("made now") << false;
        QTest::newRow("left open to others by an older program") << true;
    }
    void theCacheIsTheOwnersAlone()
    {
        QFETCH(bool, openBefore);
        const QString file = IndexCache::fileOf(m_root, m_folder);
        if (openBefore) {
            {
                const auto cache = IndexCache::open(m_root, m_folder);
                QVERIFY(cache->usable());
                QVERIFY(cache->store({storedTranscript("a", "бюджет на квартал")}));
            }
            QVERIFY(::chmod(QFile::encodeName(m_folder).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
            QCOMPARE(modeOf(file), 0644);
        }
        const auto cache = IndexCache::open(m_root, m_folder);
        QVERIFY(cache->usable());
        // A write leaves the journal beside the file while the cache is open.
        QVERIFY(cache->store({storedTranscript("b", "релиз в четверг")}));
        QCOMPARE(modeOf(m_folder), 0700);
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QVERIFY2(QFileInfo::exists(file + suffix), qPrintable(file + suffix));
            QCOMPARE(modeOf(file + suffix), 0600);
        }
    }

    // Another copy of the program holds the file, with what it wrote still in its journal: this
    // launch goes without the cache and deletes nothing, and the other copy's writing stays.
    void aCacheAnotherCopyHoldsIsLeftAlone()
    {
        const QString file = IndexCache::fileOf(m_root, m_folder);
        {
            const auto cache = IndexCache::open(m_root, m_folder);
            QVERIFY(cache->store({storedTranscript("a", "бюджет на квартал")}));
        }
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        const auto exec = [other](const char *sql) { return sqlite3_exec(other, sql, nullptr, nullptr, nullptr); };
        QCOMPARE(exec("PRAGMA locking_mode=EXCLUSIVE"), SQLITE_OK);
        QCOMPARE(exec("CREATE TABLE other(x); INSERT INTO other VALUES ('kept')"), SQLITE_OK);
        QVERIFY(QFileInfo(file + "-wal").size() > 0);

        LogLines log(m_home->file("Talvoren.log"), LogLines::CacheMade::Kept);
        log.take();
        const auto cache = IndexCache::open(m_root, m_folder);
        QVERIFY(!cache->usable());
        QVERIFY(QFileInfo(file + "-wal").size() > 0);
        Log::flush();
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("кэш библиотеки не открыт ("), qPrintable(lines.first()));

        QCOMPARE(sqlite3_close(other), SQLITE_OK);
        const auto again = IndexCache::open(m_root, m_folder);
        QVERIFY(again->usable());
        QVERIFY(!again->isNew());
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &reader), SQLITE_OK);
        sqlite3_stmt *row = nullptr;
        QCOMPARE(sqlite3_prepare_v2(reader, "SELECT x FROM other", -1, &row, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(row), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(row, 0))), QByteArray("kept"));
        sqlite3_finalize(row);
        sqlite3_close(reader);
    }

    // A folder that cannot be made is logged with the system's reason.
    void theLogSaysWhyTheFolderCannotBeMade()
    {
        QVERIFY(QDir().mkpath(m_home->file("cache")));
        QFile blocker(m_home->file("cache/Talvoren"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LogLines log(m_home->file("Talvoren.log"), LogLines::CacheMade::Kept);
        log.take();
        const auto cache = IndexCache::open(m_root, m_folder);
        QVERIFY(!cache->usable());
        Log::flush();
        const QStringList lines = log.take();
        QCOMPARE(lines.size(), 1);
        const QString prefix = "кэш библиотеки не создан: папка " + m_folder + ": ";
        QVERIFY2(lines.first().startsWith(prefix), qPrintable(lines.first()));
        const QString reason = lines.first().mid(prefix.size());
        QVERIFY2(reason == qt_error_string(ENOTDIR) || reason == qt_error_string(EEXIST), qPrintable(reason));
    }
};

QTEST_MAIN(TestIndexCache)
#include "tst_indexcache.moc"
