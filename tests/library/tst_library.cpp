/*
 * Runs the library's store against real folders in a throwaway home: reading and ordering
 * meetings, adding, renaming and removing them, ageing out audio, moving the whole library, and
 * sweeping up half-written files. A test lays out folders on disk, opens a Library on them, and
 * waits for isLoaded or isIndexed, because reading goes on in worker threads and its results
 * arrive through the event loop. It then compares the list, the files on disk, the notice or the
 * log with what must hold. Hooks in the options, semaphores and fault callbacks stop work at a
 * chosen step, so that races, full disks and cut-off moves happen the same way on every run. Work
 * on the pool has to finish and the log has to be flushed before files or log lines are compared.
 */
#include "library/export.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/librarymove.h"
#include "library/meeting.h"
#include "library/trash.h"
#include "libraryfixture.h"
#include "services/defaults.h"
#include "services/log.h"
#include "services/newfile.h"
#include "services/paths.h"
#include "loglines.h"
#include "manualclock.h"
#include "fileopens.h"
#include "filesizelimit.h"
#include "unreadablefile.h"
#include "unwritablefile.h"
#include "services/regularfile.h"
#include "services/workpools.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <memory>

namespace {

// Opening with WriteOnly cuts an existing file to nothing and writes in place, so rewriting a
// record keeps the same file and adds no entry to its folder. A failed QVERIFY2 returns from this
// helper only: the test is marked failed, but its remaining lines still run.
void writeFile(const QString &path, const QByteArray &data)
{
    // The parents are made first, so a caller can name a path several folders deep, such as a
    // meta.json in a meeting folder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(data);
}

// An unreadable file, a file that is not there and an empty file all come back as an empty array.
// A test that has to tell them apart checks QFileInfo::exists as well.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A meeting folder as the application writes it.
void makeMeeting(const QString &root, const QString &name, const QString &source,
                 const QDateTime &addedAt = QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC),
                 bool done = false, const std::optional<QString> &link = std::nullopt)
{
    // Fields not set here keep Meta's defaults, so the meeting has no title of its own. Tests
    // steer its date through the name in `source`, such as "Call 2025-03-12 14-05-33.m4a"; where
    // that name holds no date, `addedAt` is what they vary.
    Meta meta;
    meta.source = source;
    meta.addedAt = addedAt;
    meta.link = link;
    QVERIFY(QDir().mkpath(root + "/" + name));
    QVERIFY(meta.write(root + "/" + name + "/meta.json"));
    // The presence of meeting.md is what makes the meeting count as done, whatever the text says.
    // The retention test relies on it: the same 400-day-old meeting without this file must keep
    // its audio.
    if (done)
        writeFile(root + "/" + name + "/meeting.md", "# done\n");
}

// Gives folder names in the order of the list, so one comparison checks both which meetings are
// there and how they are sorted. Folder names stay put when a title changes, which titles would
// not.
QStringList folderNames(const Library &library)
{
    QStringList out;
    for (const Meeting *m : library.meetings())
        out << QFileInfo(m->folder()).fileName();
    return out;
}

// Tests that need a clock, a test run or a hook at the start of the scan change the returned copy
// before they build the Library from it.
LibraryOptions options(const QString &root)
{
    LibraryOptions o;
    o.root = root;
    o.fullUserName = QStringLiteral("Тест Тестов");
    return o;
}

} // namespace

// QTest columns hold values as QVariant, so the enum has to be known to the meta-type system
// before addColumn and QFETCH use it. The macro belongs at global scope, which is why it stands
// after the unnamed namespace is closed.
Q_DECLARE_METATYPE(LibraryMove::Settled::Way)

class TestLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Only the path is set in init. The folder comes into being when a test writes into it or the
    // library makes it, so a test can also start with no library at all or with a plain file in
    // its place.
    QString m_root;

private Q_SLOTS:
    // QTest calls this before each test function and again for each data row, so no row sees files
    // that another row left behind.
    void init()
    {
        // The home has to be replaced first, since the library's path and the log's path are both
        // built from it.
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file("library");
        Log::setFile(m_home->file("Talvoren.log"));
    }

    void cleanup()
    {
        // Log lines may still be waiting to be written. They are flushed while the home still
        // exists, because resetting m_home takes away the folder the log file lies in.
        Log::flush();
        m_home.reset();
    }

    void sandbox_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<bool>("sandbox");
        QTest::newRow("environment wins") << "/home/u/.local/share/Talvoren" << true << true;
        QTest::newRow("inside the temporary folder") << "/tmp/x/Talvoren" << false << true;
        QTest::newRow("the temporary folder itself") << "/tmp" << false << false;
        // A comparison of leading characters alone would take "/tmpfoo" for something inside
        // "/tmp". The match has to end at a folder boundary.
        QTest::newRow("a sibling that starts like it") << "/tmpfoo/Talvoren" << false << false;
        // "/home/u/../../tmp/Talvoren" climbs two levels to "/" and then goes down to
        // "/tmp/Talvoren", so the path has to be tidied before it is compared with the temporary
        // folder.
        QTest::newRow("dot segments are removed") << "/home/u/../../tmp/Talvoren" << false << true;
        QTest::newRow("ordinary") << "/home/u/.local/share/Talvoren" << false << false;
    }

    void sandbox()
    {
        QFETCH(QString, root);
        QFETCH(bool, fromEnvironment);
        QFETCH(bool, sandbox);
        // The temporary folder is passed in as "/tmp" instead of being asked of the system, so the
        // rows give the same answer on a machine whose temporary folder lies elsewhere.
        QCOMPARE(Library::isSandbox(root, fromEnvironment, "/tmp"), sandbox);
    }

    // Checks two halves of a test run. With a meeting on disk the list still ends up empty, so the
    // folder is not read into it; with the folder gone a second library loads and must not make it
    // again.
    void testRunCreatesNothing()
    {
        LibraryOptions o = options(m_root);
        o.testRun = true;
        makeMeeting(m_root, "a", "/x/a.m4a");
        Library library(o);
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(library.meetings().isEmpty());
        QDir(m_root).removeRecursively();
        Library again(o);
        QTRY_VERIFY(again.isLoaded());
        QVERIFY(!QFileInfo::exists(m_root));
    }

    // All these records share the default `addedAt`, so only the dates in the source names can
    // order them: 12 March, then the two of 11 March, then 10 March. The folder names begin with
    // b, c, d and e, so sorting by name would put "b-older" first and fail.
    void scanIsNewestFirstAndStable()
    {
        makeMeeting(m_root, "b-older", "/x/Созвон 10.03.2025 09-00-00.m4a");
        makeMeeting(m_root, "c-newest", "/x/Call 2025-03-12 14-05-33.m4a");
        // Same date as each other: they keep the listing order.
        makeMeeting(m_root, "d-same-1", "/x/11.03.2025.m4a");
        makeMeeting(m_root, "e-same-2", "/x/2025-03-11.m4a");
        // Not meetings: no record, a broken record, a record without its required members.
        QDir().mkpath(m_root + "/foreign");
        writeFile(m_root + "/broken/meta.json", "{not json");
        // This is valid JSON, yet it has neither `source` nor `addedAt`, so it is refused for what
        // it lacks and not for its syntax.
        writeFile(m_root + "/partial/meta.json", R"({"names": {}, "doneTasks": []})");
        writeFile(m_root + "/plain-file", "x");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        QCOMPARE(folderNames(library), (QStringList{"c-newest", "d-same-1", "e-same-2", "b-older"}));
    }

    // Within a day the later meeting stands above, also when the two began in the same minute
    // (the date stops at the minute; the recording's name tells the seconds), whether the scan
    // found them or they were added.
    void orderWithinADay_data()
    {
        QTest::addColumn<QStringList>("scanned");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("seconds of recordings in one minute")
            << QStringList{"Созвон 12.03.2025 03-55-00", "Созвон 12.03.2025 03-55-34", "Созвон 12.03.2025 03-54-59"}
            << QStringList{}
            << QStringList{"Созвон 12.03.2025 03-55-34", "Созвон 12.03.2025 03-55-00", "Созвон 12.03.2025 03-54-59"};
        QTest::newRow("year first")
            << QStringList{"Call 2025-03-12 03-55-00", "Call 2025-03-12 03-55-34"} << QStringList{}
            << QStringList{"Call 2025-03-12 03-55-34", "Call 2025-03-12 03-55-00"};
        QTest::newRow("the same second keeps the names' order")
            << QStringList{"a 12.03.2025 03-55-34", "b 12.03.2025 03-55-34"} << QStringList{}
            << QStringList{"a 12.03.2025 03-55-34", "b 12.03.2025 03-55-34"};
        // The newcomer has to land between two listed meetings: 03-56-10 is a later minute,
        // 03-55-34 is the new one, and 03-55-00 shares its minute but began 34 seconds earlier.
        // Comparing dates down to the minute would not settle the last pair.
        QTest::newRow("a recording added later in the same minute")
            << QStringList{"Созвон 12.03.2025 03-55-00", "Созвон 12.03.2025 03-56-10"}
            << QStringList{"Созвон 12.03.2025 03-55-34"}
            << QStringList{"Созвон 12.03.2025 03-56-10", "Созвон 12.03.2025 03-55-34", "Созвон 12.03.2025 03-55-00"};
        QTest::newRow("an earlier recording added later")
            << QStringList{"Созвон 12.03.2025 03-55-34"} << QStringList{"Созвон 12.03.2025 03-55-00"}
            << QStringList{"Созвон 12.03.2025 03-55-34", "Созвон 12.03.2025 03-55-00"};
        // By name "Звонок" sorts before "Созвон", so the expected order shows that a tie is
        // settled by which meeting was listed first and not by the alphabet.
        QTest::newRow("added in the same second as a listed one comes after it")
            << QStringList{"Созвон 12.03.2025 03-55-34"} << QStringList{"Звонок 12.03.2025 03-55-34"}
            << QStringList{"Созвон 12.03.2025 03-55-34", "Звонок 12.03.2025 03-55-34"};
    }

    void orderWithinADay()
    {
        QFETCH(QStringList, scanned);
        QFETCH(QStringList, added);
        QFETCH(QStringList, order);
        for (const QString &name : scanned)
            makeMeeting(m_root, name, "/x/" + name + ".m4a");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        // Files are added one at a time after the scan has ended, so each add has to find its own
        // place in a list that is already sorted.
        for (const QString &name : added) {
            const QString file = m_home->file("import/" + name + ".m4a");
            writeFile(file, "x");
            library.add({file});
        }
        QCOMPARE(folderNames(library), order);
    }

    void scanReadsOffTheGuiThread()
    {
        makeMeeting(m_root, "good-older", "/x/Созвон 10.03.2025 09-00-00.m4a");
        makeMeeting(m_root, "good-newer", "/x/Созвон 11.03.2025 09-00-00.m4a");
        writeFile(m_root + "/broken/meta.json", "{not json");
        QVERIFY(QDir().mkpath(m_root + "/no-record"));

        // The scan's reader waits until an event posted to the GUI thread has been handled:
        // were the GUI thread waiting for the scan, it never would be.
        QThread *gui = QThread::currentThread();
        // The flags are atomic because the hooks set them on worker threads while the test reads
        // them on the GUI thread.
        std::atomic<bool> onWorker = false;
        std::atomic<bool> guiWasFree = false;
        // Qt's shared pool is left to Qt (its painting waits for it): the scan and the index run
        // on the program's own threads.
        std::atomic<int> sharedPoolBusy = 0;
        std::atomic<bool> indexOnWorker = false;
        QSemaphore handled;
        LibraryOptions o = options(m_root);
        // The hook holds up the scan's worker. It posts an event to this object, which lives on
        // the GUI thread, and waits up to 20 seconds for it to be handled. If the GUI thread were
        // blocked on the scan, the wait would run out, `guiWasFree` would stay false and the test
        // would fail instead of hanging.
        o.scanStarting = [&] {
            onWorker = QThread::currentThread() != gui;
            sharedPoolBusy += QThreadPool::globalInstance()->activeThreadCount();
            QMetaObject::invokeMethod(this, [&handled] { handled.release(); }, Qt::QueuedConnection);
            guiWasFree = handled.tryAcquire(1, 20000);
        };
        o.indexStarting = [&] {
            indexOnWorker = QThread::currentThread() != gui;
            sharedPoolBusy += QThreadPool::globalInstance()->activeThreadCount();
        };
        // Declared after the flags and the semaphore that its hooks capture by reference, so it is
        // destroyed before them. Moving it above them would leave the hooks with references to
        // dead objects while the library shuts down.
        Library library(o);
        // The spy can be attached after construction because the result of the scan is handed over
        // through the event loop, which has not run yet. The two checks that follow rest on the
        // same fact.
        QSignalSpy loaded(&library, &Library::loaded);
        QVERIFY(!library.isLoaded());
        QVERIFY(library.meetings().isEmpty());

        QVERIFY(loaded.wait(20000));
        QVERIFY(onWorker);
        QVERIFY(guiWasFree);
        QVERIFY(library.isLoaded());
        QCOMPARE(folderNames(library), (QStringList{"good-newer", "good-older"}));
        QTRY_VERIFY(library.isIndexed());
        QVERIFY(indexOnWorker);
        QCOMPARE(sharedPoolBusy.load(), 0);
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    // A search follows the list as the scan lists it: a meeting it hears of has its transcript's
    // text already or is awaited by the index, never taken for a meeting without a transcript.
    void aListedMeetingIsAwaitedUntilItsTranscriptIsRead()
    {
        // Forty meetings give the index enough to do for the list to appear before it is finished.
        // Days come from i % 28 + 1, so numbers 0 and 28 both fall on 1 March and no day goes past
        // the end of a month.
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
            makeMeeting(m_root, name, QStringLiteral("/x/Созвон %1.03.2025 09-00-00.m4a").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                        QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC), true);
            writeFile(m_root + "/" + name + "/segments.json",
                      R"([{"start":0,"end":2,"text":"Привет","speaker":"SPEAKER_00"}])");
        }
        Library library(options(m_root));
        QStringList unawaited;
        int heard = 0;
        const auto look = [&] {
            for (const Meeting *m : library.meetings()) {
                ++heard;
                // Three states are fine when the list reports a meeting: its text is there, the
                // index still has it in its queue, or the whole index is done. A meeting in none
                // of them would look to a search like one without a transcript.
                if (!m->transcriptText() && !library.awaitsIndex(m) && !library.isIndexed())
                    unawaited << QFileInfo(m->folder()).fileName();
            }
        };
        // Connected before the event loop turns for the first time, so the first batch of meetings
        // is looked at too and not only the later ones.
        connect(&library, &Library::meetingsAdded, this, look);
        connect(&library, &Library::meetingsChanged, this, look);
        QTRY_VERIFY(library.isIndexed());
        // Without this check the test would also pass if neither signal ever came, since the list
        // of failures would then be empty as well.
        QVERIFY(heard > 0);
        QCOMPARE(unawaited, QStringList());
    }

    // The first rows come before every record is read: the folders are read newest first as far
    // as the cache of the last launch, the dates in their names or their times tell, and the
    // first part is listed as soon as it is read. The records the kernel saw opened first are
    // those of the newest meetings, whatever order their names have; the list ends newest first.
    void theNewestRecordsAreReadFirst_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<bool>("cached");
        // In the first two rows there is no cache, so the names' dates or the folders' times have
        // to give the reading order. In the last row the times mislead on purpose, and the right
        // order can only come from the dates remembered from an earlier launch.
        QTest::newRow("dated names, first launch") << "dated" << false;
        QTest::newRow("undated names, folder times, first launch") << "timed" << false;
        QTest::newRow("undated names, scrambled times, the cache knows the dates") << "scrambled" << true;
    }
    void theNewestRecordsAreReadFirst()
    {
        QFETCH(QString, names);
        QFETCH(bool, cached);
        // Dates in an order that neither the names nor (scrambled) the folders' times follow.
        const QDateTime newest(QDate(2025, 6, 30), QTime(18, 0));
        const int count = 300;
        QMap<QDateTime, QString> byDate;
        QStringList folders;
        for (int i = 0; i < count; ++i) {
            // Multiplying by 7919 shuffles the dates without repeating one, because 7919 shares no
            // factor with 300. Meeting 0 is the newest, meeting 1 is 119 hours older, meeting 2 is
            // 238 and meeting 3 is 57. Each offset from 0 to 299 hours comes up exactly once, so
            // no two keys in `byDate` collide.
            const QDateTime date = newest.addSecs(-3600LL * ((i * 7919) % count));
            const QString name = names == "dated" ? QStringLiteral("Созвон %1").arg(date.toString("dd.MM.yyyy HH-mm-ss"))
                                                  : QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
            // In the undated rows the source's name carries no date either, so the meeting's date
            // falls back to `addedAt`, which is known only after the record has been read.
            const QString source = names == "dated" ? "/x/" + name + ".m4a" : QStringLiteral("/x/запись.m4a");
            makeMeeting(m_root, name, source, date.toUTC());
            byDate.insert(date, name);
            folders << m_root + "/" + name;
            // In the scrambled row folder i is dated i minutes before the newest, so the times run
            // with the names: m001 looks like the second newest although its meeting is 119 hours
            // older than that of m000.
            const QDateTime touched = names == "scrambled" ? newest.addSecs(-60LL * i) : date;
            const timespec times[2] = {{touched.toSecsSinceEpoch(), 0}, {touched.toSecsSinceEpoch(), 0}};
            // Set after makeMeeting, because creating meta.json changes the folder's own
            // modification time and would overwrite the one wanted here.
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_root + "/" + name).constData(), times, 0), 0);
        }
        // QMap keeps its keys in rising order, so the values come out oldest first and have to be
        // reversed.
        QStringList newestFirst = byDate.values();
        std::reverse(newestFirst.begin(), newestFirst.end());
        if (cached) {
            // This library exists only to fill the cache. It has to be fully indexed, and is
            // destroyed at the end of the block, before the library under test opens the same
            // cache.
            Library first(options(m_root));
            QTRY_VERIFY(first.isIndexed());
            // The records are written again as they were: read anew, in the order the cache's
            // dates give.
            for (const QString &folder : std::as_const(folders)) {
                // The bytes are read into memory first, because writeFile empties the file as it
                // opens it. Writing in place changes the record's time but not the folder's, so
                // the scrambled folder times survive.
                const QByteArray bytes = readFile(folder + "/meta.json");
                writeFile(folder + "/meta.json", bytes);
            }
        }

        // Watching starts only now, after the fixture and the first launch have opened these same
        // records. Started any earlier, their opens would be counted as reads of the library under
        // test.
        FileOpens opens(folders);
        QVERIFY(opens.watching());
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        QStringList records;
        for (const QString &path : opens.take())
            if (QFileInfo(path).fileName() == "meta.json")
                records << QFileInfo(path).dir().dirName();
        // Exactly as many opens as meetings means that each record was opened once, with no second
        // pass to sort the list.
        QCOMPARE(records.size(), count);
        // Both lists of 64 are sorted before they are compared, so the test fixes which records
        // come first but not their order among themselves. Reading in name order would fail,
        // because the first 64 names hold dates from all over the 300 hours.
        QStringList firstRead = records.mid(0, 64);
        firstRead.sort();
        QStringList firstNewest = newestFirst.mid(0, 64);
        firstNewest.sort();
        QCOMPARE(firstRead, firstNewest);
        QCOMPARE(folderNames(library), newestFirst);
    }

    // The scan is held at its start while a meeting is added, so it later finds on disk a folder
    // that the list already has. It has to recognise that folder instead of listing it a second
    // time.
    void aMeetingAddedBeforeTheScanEndsIsListedOnce()
    {
        makeMeeting(m_root, "earlier", "/x/Созвон 10.03.2025 09-00-00.m4a");
        const QString file = m_home->file("import/Новая 12.03.2025.m4a");
        writeFile(file, "x");

        // The scan reads the folder only after the meeting has been added to it.
        QSemaphore added;
        LibraryOptions o = options(m_root);
        // The wait has a limit of 20 seconds, so a test that fails before it releases the
        // semaphore does not leave the scan's thread waiting for ever.
        o.scanStarting = [&added] { added.tryAcquire(1, 20000); };
        Library library(o);
        QSignalSpy changed(&library, &Library::meetingsChanged);
        library.add({file});
        QCOMPARE(library.meetings().size(), 1);
        Meeting *fresh = library.meetings().first();
        added.release();

        QTRY_VERIFY_WITH_TIMEOUT(library.isLoaded(), 20000);
        QCOMPARE(folderNames(library), (QStringList{"Новая 12.03.2025", "earlier"}));
        // The pointer has to be the same one as before the scan ended. Other code may hold on to a
        // Meeting, so merging the scan's result must keep the listed object and not put a new one
        // in its place.
        QCOMPARE(library.meetings().first(), fresh);
        // The spy was set up before the add, so the count covers both the add and the merging of
        // the scan, with nothing announced beyond that.
        QCOMPARE(changed.size(), 2);
    }

    // Files made by hand in a meeting folder: the scan never waits on one, lists every other
    // meeting, and says once in the log why it passed over each folder whose meta.json is
    // there but refused.
    void hostileFoldersAreSkippedWithAWord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logged"); // empty: a meeting, nothing logged
        QTest::newRow("FIFO") << "fifo" << "пропускаю папку «hostile»: meta.json — не обычный файл";
        QTest::newRow("socket") << "socket" << "пропускаю папку «hostile»: meta.json — не обычный файл";
        QTest::newRow("folder in its place") << "folder" << "пропускаю папку «hostile»: meta.json — не обычный файл";
        QTest::newRow("sparse, over the limit") << "sparse" << "пропускаю папку «hostile»: meta.json — больше 1 МБ";
        QTest::newRow("invalid JSON") << "invalid" << "пропускаю папку «hostile»: meta.json — не JSON";
        QTest::newRow("not a record") << "record" << "пропускаю папку «hostile»: meta.json — не тот формат";
        // The title takes 600,000 bytes in UTF-8, two for each Cyrillic letter, which stays under
        // the limit of 1 MB named in the sparse row. A long record is therefore still a meeting
        // and must not be refused for looking odd.
        QTest::newRow("300,000-character title") << "title" << "";
    }

    void hostileFoldersAreSkippedWithAWord()
    {
        QFETCH(QString, kind);
        QFETCH(QString, logged);
        makeMeeting(m_root, "older", "/x/Созвон 10.03.2025 09-00-00.m4a");
        makeMeeting(m_root, "newer", "/x/Созвон 11.03.2025 09-00-00.m4a");
        // Passed over in silence: no meta.json at all, and the root's own files.
        QVERIFY(QDir().mkpath(m_root + "/Записи"));
        writeFile(m_root + "/rooms.json", "{}");
        writeFile(m_root + "/glossary.txt", "");
        const QString hostile = m_root + "/hostile";
        const QString meta = hostile + "/meta.json";
        QVERIFY(QDir().mkpath(hostile));
        // Declared outside the branches so that it keeps listening while the library reads the
        // folder. Closing the server would take the socket file away and leave a folder without a
        // meta.json, which is passed over in silence.
        QLocalServer socket;
        if (kind == "fifo") {
            // Opening a FIFO for reading normally blocks until someone opens it for writing, and
            // here no one does. A scan that simply opened meta.json would never end.
            QCOMPARE(::mkfifo(QFile::encodeName(meta).constData(), 0644), 0);
        } else if (kind == "socket") {
            QVERIFY(socket.listen(meta));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(meta));
        } else if (kind == "sparse") {
            writeFile(meta, "");
            // Stretching an empty file to 3 GiB takes hardly any room on disk, but a reader that
            // did not check the size first would try to load all of it.
            QCOMPARE(::truncate(QFile::encodeName(meta).constData(), 3LL << 30), 0);
        } else if (kind == "invalid") {
            writeFile(meta, "{\"source\": ");
        } else if (kind == "record") {
            // This is proper JSON with both members present, but `source` is a number. It has to
            // be told apart in the log from text that is not JSON at all.
            writeFile(meta, R"({"source": 5, "addedAt": "2025-01-01T00:00:00Z"})");
        } else {
            Meta record;
            record.source = "/x/Созвон 01.03.2025 09-00-00.m4a";
            record.addedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
            record.title = QString(300000, u'Т');
            QVERIFY(record.write(meta));
        }
        // No folder at all in place of a meeting folder's meta.json: a plain file in the root.
        writeFile(m_root + "/stray", "x");

        // Made before the library, so that the lines written during its start are among those
        // compared at the end.
        LogLines log(m_home->file("Talvoren.log"));
        Library library(options(m_root));
        // The limit of 10 seconds is what turns a scan stuck on a FIFO or a socket into a failed
        // test.
        QVERIFY(QTest::qWaitFor([&] { return library.isLoaded(); }, 10000));
        QStringList expected{"newer", "older"};
        // The hostile record with the long title is dated 1 March, earlier than the other two, so
        // it belongs at the end of the expected list.
        if (logged.isEmpty())
            expected.append("hostile");
        QCOMPARE(folderNames(library), expected);
        // The durations and the index read the folders too; they end as well.
        QVERIFY(QTest::qWaitFor([&] { return !library.me().isEmpty(); }, 10000));
        // The comparison is exact, so it also shows that the folder without a record, rooms.json,
        // the glossary and the stray file caused no line, and that the reason was not repeated by
        // the later readers of the folder.
        QCOMPARE(log.all(), logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    void roomNamesAtStart_data()
    {
        QTest::addColumn<QByteArray>("rooms");
        QTest::addColumn<QString>("roomName");
        QTest::newRow("a map") << QByteArray(R"({"meet.google.com/abc-defg-hij": "Планёрка"})") << "Планёрка";
        QTest::newRow("a list instead of a map") << QByteArray(R"(["meet.google.com/abc-defg-hij"])") << "";
        QTest::newRow("a value that is not text") << QByteArray(R"({"meet.google.com/abc-defg-hij": 3})") << "";
        QTest::newRow("broken") << QByteArray("{") << "";
    }

    void roomNamesAtStart()
    {
        QFETCH(QByteArray, rooms);
        QFETCH(QString, roomName);
        makeMeeting(m_root, "m", "/x/m.m4a", QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC), false,
                    QString("https://MEET.google.com/abc-defg-hij?authuser=1"));
        writeFile(m_root + "/rooms.json", rooms);
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        QCOMPARE(library.meetings().size(), 1);
        // A missing name and an empty one both read as "" here, which is enough to show that a
        // malformed rooms.json neither names the meeting nor stops the library from loading.
        QCOMPARE(library.meetings().first()->roomName().value_or(QString()), roomName);
    }

    // The same file is added three times. The first takes "Интервью" and the second "Интервью 2";
    // for the third, number 3 is held by a plain file, so it moves on to "Интервью 4". Anything
    // that has the name counts as taken, not only folders.
    void addMakesUniqueFolders()
    {
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        const QString source = m_home->file("import/Интервью.m4a");
        writeFile(source, "audio");
        writeFile(m_root + "/Интервью 3", "a plain file takes the name too");
        library.add({source});
        library.add({source});
        library.add({source});
        QStringList names = folderNames(library);
        // The three meetings come from one source and cannot be told apart by date, so the names
        // are sorted and the test says nothing about their order in the list.
        names.sort();
        QCOMPARE(names, (QStringList{"Интервью", "Интервью 2", "Интервью 4"}));
        for (const Meeting *m : library.meetings()) {
            QVERIFY(m->state().isQueued());
            QCOMPARE(m->meta().source, source);
            QCOMPARE(m->meta().fresh, std::optional<bool>(true));
            QVERIFY(Meta::read(m->folder() + "/meta.json").has_value());
        }
    }

    void addBaseNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        // Only the last extension is cut: "a.b.m4a" gives "a.b". For ".m4a" that would leave an
        // empty name, so the whole name is kept.
        QTest::newRow("no extension") << "recording" << "recording";
        QTest::newRow("several dots") << "a.b.m4a" << "a.b";
        QTest::newRow("hidden-looking name") << ".m4a" << ".m4a";
    }

    void addBaseNames()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        const QString source = m_home->file("import/" + file);
        writeFile(source, "audio");
        library.add({source});
        QCOMPARE(folderNames(library), QStringList{folder});
    }

    void addSkipsFoldersAndTakesSideFiles()
    {
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        const QString dir = m_home->file("import");
        writeFile(dir + "/Созвон 12.03.2025 14-05-33.m4a", "audio");
        writeFile(dir + "/Созвон 12.03.2025 14-05-33.speakers.json", R"({"me":"Я"})");
        writeFile(dir + "/Созвон 12.03.2025 14-05-33.call.jsonl", "{}\n");
        // Of the three paths two are the same folder, once with a slash at its end and once
        // without. Both are skipped, and only the recording becomes a meeting.
        library.add({dir + "/", dir, dir + "/Созвон 12.03.2025 14-05-33.m4a"}, QString("https://zoom.us/j/1"),
                    QString("Zoom"));
        QCOMPARE(library.meetings().size(), 1);
        const Meeting *m = library.meetings().first();
        QCOMPARE(readFile(m->folder() + "/speakers.json"), QByteArray(R"({"me":"Я"})"));
        QCOMPARE(readFile(m->folder() + "/call.jsonl"), QByteArray("{}\n"));
        // The side file has left the import folder, so it was moved and not copied, while its name
        // lost the recording's part and became plain "speakers.json".
        QVERIFY(!QFileInfo::exists(dir + "/Созвон 12.03.2025 14-05-33.speakers.json"));
        QCOMPARE(m->meta().link, std::optional<QString>("https://zoom.us/j/1"));
        QCOMPARE(m->meta().app, std::optional<QString>("Zoom"));
        // Adding does not select the new meeting, so whatever the person was looking at stays on
        // screen.
        QVERIFY(library.selection() == std::nullopt);
    }

    // A meeting whose folder cannot be made is still listed, in the failed state and with a
    // message. Dropping it quietly would leave the person thinking that the recording had been
    // taken in.
    void addFailsVisiblyWhenTheFolderCannotBeMade()
    {
        // The root is a plain file, so no folder can be made inside it.
        writeFile(m_root, "not a folder");
        LibraryOptions o = options(m_root);
        o.testRun = true;
        Library library(o);
        QTRY_VERIFY(library.isLoaded());
        const QString source = m_home->file("import/x.m4a");
        writeFile(source, "audio");
        library.add({source});
        QCOMPARE(library.meetings().size(), 1);
        QVERIFY(library.meetings().first()->state().isFailed());
        QVERIFY(!library.meetings().first()->state().message.isEmpty());
    }

    // Both names carry the same day and no time, so the dates tie and the order in which the files
    // were handed over has to decide.
    void addedTogetherWithTheSameDateKeepTheirOrder()
    {
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        const QString a = m_home->file("import/x 12.03.2025.m4a");
        const QString b = m_home->file("import/y 12.03.2025.m4a");
        writeFile(a, "1");
        writeFile(b, "2");
        library.add({a, b});
        QCOMPARE(folderNames(library), (QStringList{"x 12.03.2025", "y 12.03.2025"}));
    }

    // The list is a, b, c from newest to oldest. Removing the selected a moves the selection down
    // to b; removing the selected c, which has nothing below it, moves it up to b; removing b
    // while a is selected leaves a selected.
    void removeMovesTheSelection_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("expected"); // folder name, or "" for none
        QTest::newRow("selected first of three") << 0 << 0 << "b";
        QTest::newRow("selected last of three") << 2 << 2 << "b";
        QTest::newRow("not selected") << 1 << 0 << "a";
    }

    void removeMovesTheSelection()
    {
        QFETCH(int, removed);
        QFETCH(int, selected);
        QFETCH(QString, expected);
        makeMeeting(m_root, "a", "/x/03.03.2025.m4a");
        makeMeeting(m_root, "b", "/x/02.03.2025.m4a");
        makeMeeting(m_root, "c", "/x/01.03.2025.m4a");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        QCOMPARE(folderNames(library), (QStringList{"a", "b", "c"}));
        library.setSelection(library.meetings().at(selected)->folder());
        // The path is copied out before the removal, since the Meeting should not be asked for
        // anything once it has left the list.
        const QString gone = library.meetings().at(removed)->folder();
        library.remove(library.meetings().at(removed));
        QCOMPARE(library.meetings().size(), 2);
        QCOMPARE(QFileInfo(library.selection().value_or(QString())).fileName(), expected);
        QVERIFY(!QFileInfo::exists(gone));
    }

    void removeTheOnlyMeetingClearsTheSelection()
    {
        makeMeeting(m_root, "a", "/x/a.m4a");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        library.setSelection(library.meetings().first()->folder());
        library.remove(library.meetings().first());
        QVERIFY(library.meetings().isEmpty());
        QVERIFY(!library.selection());
    }

    // Which recordings go with their meetings depends on where they really lie. One in the
    // library's own folder is removed, one imported from elsewhere stays, and one reached through
    // a link inside the library stays too, because its true place is outside.
    void removeTouchesOnlyTheLibrary()
    {
        const QString recordings = m_root + "/Записи";
        const QString own = recordings + "/Созвон 12.03.2025 14-05-33.m4a";
        const QString imported = m_home->file("import/imported.m4a");
        const QString outside = m_home->file("elsewhere/precious.m4a");
        writeFile(own, "own");
        writeFile(imported, "imported");
        writeFile(outside, "precious");
        // A link inside the library that leads out of it.
        QVERIFY(QFile::link(m_home->file("elsewhere"), m_root + "/outlink"));
        makeMeeting(m_root, "own", own);
        makeMeeting(m_root, "imported", imported);
        // As text this path begins with the library's root, so a check of the path alone would
        // take the recording for the library's own. Only following the link shows that it belongs
        // to "elsewhere".
        makeMeeting(m_root, "linked", m_root + "/outlink/precious.m4a");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        QCOMPARE(library.meetings().size(), 3);
        // The list shrinks with each removal, so the loop takes its first entry anew every time
        // instead of walking over a list that changes under it.
        while (!library.meetings().isEmpty())
            library.remove(library.meetings().first());
        QVERIFY(!QFileInfo::exists(own));
        QVERIFY(QFileInfo::exists(imported));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(m_root + "/outlink/precious.m4a"));
        // What was removed went to the trash, not into nothing.
        QVERIFY(QFileInfo::exists(m_home->file(".local/share/Trash/files/own")));
    }

    void theTrashNoteNamesThePlaceEscapedAsInUrls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a percent sign, blanks and Cyrillic") << QStringLiteral("Рост 20% план");
        // The name already looks like an escape. Its percent sign has to be written as %25, giving
        // "a%2520b"; left as it is, the note would decode to "a b" and name a place that never
        // existed.
        QTest::newRow("an escape that must stay text") << QStringLiteral("a%20b");
        QTest::newRow("plain Latin") << QStringLiteral("plain");
        QTest::newRow("signs a URL reserves") << QStringLiteral("q?x=1#y&z;[1]");
    }

    void theTrashNoteNamesThePlaceEscapedAsInUrls()
    {
        QFETCH(QString, name);
        const QString recording = m_root + "/Записи/" + name + ".m4a";
        writeFile(recording, "own");
        makeMeeting(m_root, name, recording);
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        QCOMPARE(library.meetings().size(), 1);
        QVERIFY(library.remove(library.meetings().first()));

        const QString info = m_home->file(".local/share/Trash/info/");
        // Removing one meeting puts two things in the trash, its folder and its recording, and
        // each has a note named after it: "plain.trashinfo" and "plain.m4a.trashinfo".
        for (const QString &original : {m_root + "/" + name, recording}) {
            const QString note = info + QFileInfo(original).fileName() + ".trashinfo";
            const QList<QByteArray> lines = readFile(note).split('\n');
            QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
            const QByteArray path = lines.value(1);
            QVERIFY2(path.startsWith("Path="), path.constData());
            // As a file manager reads it: every byte printable ASCII, and decoded, the place.
            const QByteArray place = path.mid(5);
            // Rejects blanks, control characters and anything outside ASCII. A byte of Cyrillic
            // text fails whether char is signed, when it is negative and so below the blank, or
            // unsigned, when it is above 127.
            for (char c : place)
                QVERIFY2(c > ' ' && c < 127, place.constData());
            QCOMPARE(QUrl::fromPercentEncoding(place), original);
            QVERIFY(lines.value(2).startsWith("DeletionDate="));
        }
    }

    // A folder marked immutable does not let its entries be renamed or deleted, not even by the
    // administrator, so the failure comes about whoever runs the tests. Trash::move is called
    // directly in order to get at its reason.
    void aDeletionFromAFolderThatTakesNoChangeSaysSo()
    {
        makeMeeting(m_root, "a", "/x/a.m4a");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        UnwritableFile stuck(m_root);
        if (!stuck.held())
            QSKIP("this file system cannot make a folder immutable");
        QString reason;
        QVERIFY(!Trash::move(m_root + "/a", &reason));
        // The folder is given back its normal state before the comparisons, so that a failed check
        // still lets cleanup delete the temporary home.
        stuck.release();
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EPERM)));
        QVERIFY(QFileInfo::exists(m_root + "/a/meta.json"));
    }

    // In the manual clock's time "a" is shown at 0 ms for 400 and "b" at 100 ms for 600, so "b"
    // ends at 700. At 500 ms the time of "a" is over, yet "b" must still stand; at 700 ms the
    // notice is cleared. A timer left over from "a" would have cleared it too early.
    void newerNoticeReplacesTheOlderTimer()
    {
        auto clock = std::make_shared<ManualClock>();
        LibraryOptions o = options(m_root);
        o.clock = clock;
        Library library(o);
        QTRY_VERIFY(library.isLoaded());
        QStringList seen;
        connect(&library, &Library::noticeChanged, this,
                [&] { seen << library.notice().value_or(QStringLiteral("<none>")); });
        library.notify("a", 0.4, Library::NoticeKind::Done);
        clock->advance(std::chrono::milliseconds(100));
        library.notify("b", 0.6, Library::NoticeKind::Done);
        // The first notice's time is up, but the second one's is not.
        clock->advance(std::chrono::milliseconds(400));
        QCOMPARE(seen, (QStringList{"a", "b"}));
        clock->advance(std::chrono::milliseconds(200));
        QCOMPARE(seen, (QStringList{"a", "b", "<none>"}));
    }

    void renameOneMeetingOrTheRoom()
    {
        const QString link = "https://meet.google.com/abc-defg-hij";
        const auto date = QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
        makeMeeting(m_root, "a", "/x/a.m4a", date, false, link);
        // The slash and the query after the same address still mean the same room as in meeting a,
        // while c has another path and must not be touched by the room's name.
        makeMeeting(m_root, "b", "/x/b.m4a", date, false, link + "/?authuser=0");
        makeMeeting(m_root, "c", "/x/c.m4a", date, false, "https://meet.google.com/other-room");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        Meeting *a = library.meeting(m_root + "/a");
        Meeting *b = library.meeting(m_root + "/b");
        Meeting *c = library.meeting(m_root + "/c");
        QVERIFY(a && b && c);

        // The name is trimmed before it is stored. With `false` it goes into this meeting's record
        // alone, and rooms.json is not even created.
        library.rename(a, "  Своё\n", false);
        QCOMPARE(a->meta().title, std::optional<QString>("Своё"));
        QCOMPARE(Meta::read(m_root + "/a/meta.json")->title, std::optional<QString>("Своё"));
        QVERIFY(!QFileInfo::exists(m_root + "/rooms.json"));

        // With `true` the name belongs to the room: b keeps no title of its own and shows the
        // room's name, and a gets that room name as well but goes on showing its own title.
        library.rename(b, "Планёрка", true);
        QCOMPARE(b->meta().title, std::optional<QString>());
        QCOMPARE(b->title(), QString("Планёрка"));
        QCOMPARE(a->roomName(), std::optional<QString>("Планёрка"));
        QCOMPARE(a->title(), QString("Своё")); // its own title wins
        QCOMPARE(c->roomName(), std::optional<QString>());
        const QJsonObject rooms = QJsonDocument::fromJson(readFile(m_root + "/rooms.json")).object();
        QCOMPARE(rooms, QJsonObject({{"meet.google.com/abc-defg-hij", "Планёрка"}}));

        // A name of nothing but blanks takes the room's entry out of the file, and b goes back to
        // the title it had without one.
        library.rename(b, "  ", true);
        QCOMPARE(a->roomName(), std::optional<QString>());
        QCOMPARE(b->title(), QString("b"));
        QVERIFY(QJsonDocument::fromJson(readFile(m_root + "/rooms.json")).object().isEmpty());
    }

    // A rename for the room before the scan has read rooms.json waits for the file. When the
    // file is there but cannot be read, the name becomes the renamed meeting's own, as a rename
    // after the scan would have made it, and no byte of the file changes.
    void aRoomNamedBeforeTheScanLeavesAnUnreadFileAlone_data() { UnreadableFile::addJsonMapRows(); }

    void aRoomNamedBeforeTheScanLeavesAnUnreadFileAlone()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        const QString link = "https://meet.google.com/abc-defg";
        makeMeeting(m_root, "earlier", "/x/earlier.m4a", QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC), false, link);
        const QString rooms = m_root + "/rooms.json";
        // The limit for room files is passed in so that a file which is merely too large can be
        // among the kinds that must count as unread.
        QVERIFY(UnreadableFile::make(rooms, unreadable, RegularFile::roomsLimit));
        const QByteArray before = UnreadableFile::snapshot(rooms);
        const QString file = m_home->file("import/Новая 12.03.2025.m4a");
        writeFile(file, "x");

        QSemaphore renamed;
        LibraryOptions o = options(m_root);
        // The scan waits until the rename is done, so rooms.json has surely not been read when the
        // name is given. Releasing the semaphore any earlier would make the test depend on which
        // thread is faster.
        o.scanStarting = [&renamed] { renamed.tryAcquire(1, 20000); };
        Library library(o);
        library.add({file}, link);
        Meeting *fresh = library.meetings().first();
        library.rename(fresh, "Планёрка", true);
        // The new name shows at once, before it is known whether it can be kept for the room or
        // has to become the meeting's own.
        QCOMPARE(fresh->title(), QString("Планёрка"));
        renamed.release();

        QTRY_VERIFY_WITH_TIMEOUT(library.isLoaded(), 20000);
        QCOMPARE(fresh->title(), QString("Планёрка"));
        QCOMPARE(Meta::read(fresh->folder() + "/meta.json")->title, std::optional<QString>("Планёрка"));
        // The other meeting of the same room keeps its old title. Since the file could not be
        // read, naming the whole room might have contradicted what it holds.
        QCOMPARE(library.meeting(m_root + "/earlier")->title(), QString("earlier"));
        QCOMPARE(library.notice(), std::optional<QString>("rooms.json не прочитан — имя дано только этой встрече"));
        QCOMPARE(UnreadableFile::snapshot(rooms), before);
    }

    // The same rename with a file that reads: the name joins the rooms the file holds.
    void aRoomNamedBeforeTheScanJoinsTheFile()
    {
        const QString link = "https://meet.google.com/abc-defg";
        makeMeeting(m_root, "earlier", "/x/earlier.m4a", QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC), false, link);
        writeFile(m_root + "/rooms.json", R"({"zoom.us/j/42": "Ретро"})");
        const QString file = m_home->file("import/Новая 12.03.2025.m4a");
        writeFile(file, "x");

        QSemaphore renamed;
        LibraryOptions o = options(m_root);
        o.scanStarting = [&renamed] { renamed.tryAcquire(1, 20000); };
        Library library(o);
        library.add({file}, link);
        Meeting *fresh = library.meetings().first();
        library.rename(fresh, "Планёрка", true);
        renamed.release();

        QTRY_VERIFY_WITH_TIMEOUT(library.isLoaded(), 20000);
        // No title of its own is left in the record: once the file has been read the name belongs
        // to the room, which is why the earlier meeting shows it too.
        QCOMPARE(Meta::read(fresh->folder() + "/meta.json")->title, std::optional<QString>());
        QCOMPARE(library.meeting(m_root + "/earlier")->title(), QString("Планёрка"));
        QCOMPARE(QJsonDocument::fromJson(readFile(m_root + "/rooms.json")).object(),
                 QJsonObject({{"meet.google.com/abc-defg", "Планёрка"}, {"zoom.us/j/42", "Ретро"}}));
        QCOMPARE(library.notice(), std::optional<QString>());
    }

    // A rename whose record or room file cannot be written says so; the files keep what they
    // held.
    void aRenameThatCannotBeSavedSaysSo_data()
    {
        QTest::addColumn<bool>("everywhere");
        QTest::newRow("this meeting alone") << false;
        QTest::newRow("every call of the link") << true;
    }

    void aRenameThatCannotBeSavedSaysSo()
    {
        QFETCH(bool, everywhere);
        const QString link = "https://meet.google.com/abc-defg";
        makeMeeting(m_root, "a", "/x/a.m4a", QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC), false, link);
        writeFile(m_root + "/rooms.json", R"({"zoom.us/j/42": "Ретро"})");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        Meeting *a = library.meeting(m_root + "/a");
        // The bytes are kept and not the parsed record, so that even a rewrite with the same
        // meaning, or a file cut short, is noticed.
        const QByteArray meta = readFile(m_root + "/a/meta.json");
        {
            // Past the bytes a record takes: the disk fills up under the write.
            FileSizeLimit limit(16);
            // The limit lives only as long as this block. It has to be lifted before the checks
            // and before the log is flushed, or the program's other writes would fail as well.
            QVERIFY(limit.active());
            library.rename(a, "Планёрка", everywhere);
        }
        // The notice names meta.json in both rows, also when the name was meant for the whole
        // room. The room file is then still as it was, so a failure at the record does not leave
        // the room half renamed.
        QVERIFY2(library.notice().value_or(QString()).startsWith("Не удалось сохранить " + m_root + "/a/meta.json: "),
                 qPrintable(library.notice().value_or("<none>")));
        QCOMPARE(readFile(m_root + "/a/meta.json"), meta);
        QCOMPARE(readFile(m_root + "/rooms.json"), QByteArray(R"({"zoom.us/j/42": "Ретро"})"));
    }

    void renameExportsAgainUnderTheNewName()
    {
        // The settings are dropped at the start and again at the end, so that the export folder
        // set here comes from nowhere else and does not reach the tests that follow.
        Defaults::resetStandard();
        const QString exports = m_home->file("exports");
        QDir().mkpath(exports);
        Defaults::standard().set("exportFolder", exports);
        // The meeting is made as done and gets a transcript, since a rename is followed by an
        // export only where there is something to export.
        makeMeeting(m_root, "m", "/x/Созвон 12.03.2025 14-05-33.m4a", QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC),
                    true);
        writeFile(m_root + "/m/segments.json",
                  R"([{"start":0,"end":2,"text":"Привет","speaker":"SPEAKER_00"}])");
        writeFile(exports + "/someone-elses.md", "keep me");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        Meeting *m = library.meetings().first();

        library.rename(m, "Первое имя", false);
        const QString first = exports + "/" + Export::fileName("Первое имя", m->date());
        QVERIFY2(QFileInfo::exists(first), qPrintable(QDir(exports).entryList().join(", ")));
        QVERIFY(readFile(first).contains("Привет"));

        library.rename(m, "Второе имя", false);
        // The second rename writes a new file and takes away the one the first rename made, so a
        // meeting does not leave an export behind for each name it has had. Only the file known to
        // be its own goes: the stranger's note stays, which makes two files in all.
        const QString second = exports + "/" + Export::fileName("Второе имя", m->date());
        QVERIFY(QFileInfo::exists(second));
        QVERIFY(!QFileInfo::exists(first));
        QCOMPARE(readFile(exports + "/someone-elses.md"), QByteArray("keep me"));
        QCOMPARE(QDir(exports).entryList(QDir::Files).size(), 2);
        Defaults::resetStandard();
    }

    void meNamed_data()
    {
        using Sets = QList<QSet<QString>>;
        QTest::addColumn<Sets>("named");
        QTest::addColumn<QStringList>("also");
        QTest::addColumn<QSet<QString>>("expected");
        // A is named in 3 of 3 meetings, B and C in 1 of 3 each, so only A is in more than half of
        // them.
        QTest::newRow("three of three") << Sets{{"A", "B"}, {"A"}, {"A", "C"}} << QStringList{} << QSet<QString>{"A"};
        // One of two is exactly half, which is not enough. With A and B equally frequent neither
        // may be taken for the user.
        QTest::newRow("half is not more than half") << Sets{{"A"}, {"B"}} << QStringList{} << QSet<QString>{};
        QTest::newRow("a single meeting") << Sets{{"A"}} << QStringList{} << QSet<QString>{"A"};
        // The two empty sets are left out of the count, so A stands in 1 of 1. Counted in, it
        // would be 1 of 3 and A would be lost.
        QTest::newRow("unnamed meetings do not count") << Sets{{"A"}, {}, {}} << QStringList{} << QSet<QString>{"A"};
        // Names already known to be the user's are added without counting, but the empty string
        // among them is dropped, since it would match speakers without a name.
        QTest::newRow("known names always") << Sets{{"A"}, {"B"}} << QStringList{"Я", "", "Тест"}
                                            << QSet<QString>{"Я", "Тест"};
        QTest::newRow("nobody named") << Sets{{}, {}} << QStringList{} << QSet<QString>{};
    }

    void meNamed()
    {
        using Sets = QList<QSet<QString>>;
        QFETCH(Sets, named);
        QFETCH(QStringList, also);
        QFETCH(QSet<QString>, expected);
        QCOMPARE(Library::meNamed(named, also), expected);
    }

    void retention_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("deleted");
        const qint64 day = 86400;
        QTest::newRow("30 days and a second") << qint64(30) << 30 * day + 1 << true << true;
        QTest::newRow("29 days") << qint64(30) << 29 * day << true << false;
        // Five seconds are taken off because retention() measures the age from the real clock,
        // which runs on while the test works. With the full 30 days the meeting would already be a
        // little too old when it is looked at; the exact boundary is checked in retentionCutOff
        // with a fixed time.
        QTest::newRow("exactly 30 days") << qint64(30) << 30 * day - 5 << true << false;
        QTest::newRow("queued of any age") << qint64(30) << 400 * day << false << false;
        // Zero and negative values both mean that nothing is deleted. Read as a plain number of
        // days, -3 would put the cut-off in the future and make all audio expire.
        QTest::newRow("retention off") << qint64(0) << 400 * day << true << false;
        QTest::newRow("negative retention") << qint64(-3) << 400 * day << true << false;
    }

    void retentionCutOff_data()
    {
        QTest::addColumn<qint64>("olderBySeconds");
        QTest::addColumn<bool>("expired");
        QTest::newRow("exactly at the cut-off keeps its audio") << qint64(0) << false;
        QTest::newRow("a second before the cut-off loses it") << qint64(1) << true;
        QTest::newRow("a second after the cut-off keeps it") << qint64(-1) << false;
    }

    void retentionCutOff()
    {
        QFETCH(qint64, olderBySeconds);
        QFETCH(bool, expired);
        const QString own = m_root + "/Записи/rec.m4a";
        writeFile(own, "own");
        // A fixed `now` is used for both the record and the question, so the boundary can be
        // checked to the second. A meeting added exactly 30 × 86,400 seconds earlier is kept, and
        // one added a second before that is not.
        const QDateTime now(QDate(2025, 6, 30), QTime(12, 0), Qt::UTC);
        makeMeeting(m_root, "own", own, now.addSecs(-30 * 86400 - olderBySeconds), true);
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        QCOMPARE(library.expiredAudio(30, now).size(), expired ? 1 : 0);
    }

    void retention()
    {
        QFETCH(qint64, days);
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, done);
        QFETCH(bool, deleted);
        const QString own = m_root + "/Записи/rec.m4a";
        const QString imported = m_home->file("import/imported.m4a");
        writeFile(own, "own");
        writeFile(imported, "imported");
        const QDateTime added = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
        makeMeeting(m_root, "own", own, added, done);
        makeMeeting(m_root, "imported", imported, added, done);
        writeFile(m_root + "/own/audio.m4a", "a");
        writeFile(m_root + "/imported/audio.m4a", "a");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        // The answer counts meetings and not files: the meeting "own" has two audio files and
        // "imported" has one, yet the expected size is 2.
        QCOMPARE(library.expiredAudio(days, QDateTime::currentDateTime()).size(), deleted ? 2 : 0);
        // The files are deleted on another thread, so the returned future has to be waited for
        // before the disk is looked at.
        library.pruneAudio(days).waitForFinished();
        QCOMPARE(QFileInfo::exists(own), !deleted);
        QCOMPARE(QFileInfo::exists(m_root + "/own/audio.m4a"), !deleted);
        QCOMPARE(QFileInfo::exists(m_root + "/imported/audio.m4a"), !deleted);
        // The imported recording lies outside the library and is never deleted by age; only the
        // library's copy of its audio goes. The records stay as well, so the meetings remain
        // readable without sound.
        QVERIFY(QFileInfo::exists(imported));
        QVERIFY(QFileInfo::exists(m_root + "/own/meta.json"));
        Log::flush();
        const QString log = QString::fromUtf8(readFile(m_home->file("Talvoren.log")));
        QCOMPARE(log.count(QString("срок хранения звука %1 дн.: удалён звук «").arg(days)), deleted ? 2 : 0);
        // Pruned meetings are not expired again.
        QVERIFY(library.expiredAudio(days, QDateTime::currentDateTime()).isEmpty());
    }

    // "keepAudioDays" as the settings file holds it, read at start. Only a count of days from 1
    // to a hundred years deletes anything; every other stored value keeps audio for ever and is
    // told in the log once, however often it is read.
    void storedRetentionAtStart_data()
    {
        QTest::addColumn<QString>("stored"); // null: no such line
        QTest::addColumn<qint64>("days");    // what the library acts on
        QTest::addColumn<bool>("told");
        // The number is 2^57 + 1, and 86,400 is 675 × 2^7. Their product is 675 × 2^64 + 86,400,
        // which wraps around in 64 bits to 86,400 seconds, a single day. Multiplied without a
        // check, a huge setting would delete almost all audio.
        QTest::newRow("days × 86,400 overflows to a day") << "144115188075855873" << qint64(0) << true;
        QTest::newRow("negative") << "-30" << qint64(0) << true;
        // A hundred years are 100 × 365.25 = 36,525 days, so this is the first value past the
        // limit; the row for 36525 shows that the limit itself is still accepted.
        QTest::newRow("a day past a hundred years") << "36526" << qint64(0) << true;
        QTest::newRow("not a number") << "месяц" << qint64(0) << true;
        QTest::newRow("not a whole number") << "30.5" << qint64(0) << true;
        // Zero is a proper way to say "for ever", so it is not reported as something that was not
        // understood.
        QTest::newRow("0 keeps audio for ever") << "0" << qint64(0) << false;
        QTest::newRow("no setting") << QString() << qint64(0) << false;
        QTest::newRow("a hundred years") << "36525" << qint64(36525) << false;
        QTest::newRow("30 days") << "30" << qint64(30) << false;
    }

    void storedRetentionAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(qint64, days);
        QFETCH(bool, told);
        // The meeting is 400 days old.
        const bool deleted = days == 30;
        if (!stored.isNull())
            writeFile(Paths::settingsFile(), "[General]\nkeepAudioDays=" + stored.toUtf8() + "\n");
        // The settings are dropped only after the file has been written, so that the next use
        // reads the line from disk and the stored value is handled as at a real start.
        Defaults::resetStandard();
        makeMeeting(m_root, "old", m_home->file("import/old.m4a"), QDateTime::currentDateTimeUtc().addDays(-400), true);
        writeFile(m_root + "/old/audio.m4a", "a");
        {
            // The library is destroyed at the end of this block, before the log is read, so
            // whatever it says while closing is counted too.
            Library library(options(m_root));
            QTRY_VERIFY(library.isLoaded());
            // The prune that starts with the library runs on the pool.
            WorkPools::bulk()->waitForDone();
            QCOMPARE(QFileInfo::exists(m_root + "/old/audio.m4a"), !deleted);
            QCOMPARE(library.keepAudioDays(), days);
        }
        Log::flush();
        const QString log = QString::fromUtf8(readFile(m_home->file("Talvoren.log")));
        QCOMPARE(log.count("срок хранения звука «" + stored + "» не понят — звук хранится всегда"), told ? 1 : 0);
        // The second count has no value in it and so catches a complaint worded around a different
        // number, which the line before would miss.
        QCOMPARE(log.count("не понят"), told ? 1 : 0);
        Defaults::resetStandard();
    }

    void retentionKeepsWhatLiesInAnotherMeetingsFolder()
    {
        // "copy" was imported from "kept"'s folder: its recording is kept's audio.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-400 * 86400);
        // "kept" was added just now, so its audio is not due. The only way to lose it would be
        // through "copy", which is 400 days old and names that same file as its recording.
        makeMeeting(m_root, "kept", m_home->file("kept.m4a"), QDateTime::currentDateTimeUtc(), true);
        writeFile(m_root + "/kept/audio.m4a", "kept's audio");
        makeMeeting(m_root, "copy", m_root + "/kept/audio.m4a", old, true);
        writeFile(m_root + "/copy/audio.m4a", "copy's audio");
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        // The recording in the other meeting's folder is left out of this list, so whatever
        // deletes by the list cannot reach it. Only the copy's own audio.m4a remains.
        QCOMPARE(library.meeting(m_root + "/copy")->audioFiles(), QStringList{m_root + "/copy/audio.m4a"});
        library.pruneAudio(30).waitForFinished();
        QVERIFY(!QFileInfo::exists(m_root + "/copy/audio.m4a"));
        QCOMPARE(readFile(m_root + "/kept/audio.m4a"), QByteArray("kept's audio"));
    }

    void removeKeepsWhatLiesInAnotherMeetingsFolder_data()
    {
        QTest::addColumn<bool>("listed");
        // Made after the scan: only its meta.json says it is a meeting.
        QTest::newRow("a meeting folder on disk") << false;
        // Its record could not be written: only the store knows it.
        QTest::newRow("a meeting the store lists") << true;
    }

    void removeKeepsWhatLiesInAnotherMeetingsFolder()
    {
        QFETCH(bool, listed);
        // The record points into a folder that does not exist yet. "kept" comes later, so what is
        // known about it depends on the row and not on the scan.
        makeMeeting(m_root, "copy", m_root + "/kept/audio.m4a", QDateTime::currentDateTimeUtc(), true);
        Library library(options(m_root));
        QTRY_VERIFY(library.isLoaded());
        if (listed) {
            library.add({m_home->file("kept.m4a")});
            QVERIFY(library.meeting(m_root + "/kept"));
            // With the record gone nothing on disk marks the folder as a meeting any more, and the
            // removal has to ask the list as well as look for a meta.json.
            QVERIFY(QFile::remove(m_root + "/kept/meta.json"));
        } else {
            makeMeeting(m_root, "kept", m_home->file("kept.m4a"));
        }
        writeFile(m_root + "/kept/audio.m4a", "kept's audio");
        library.remove(library.meeting(m_root + "/copy"));
        QVERIFY(!QFileInfo::exists(m_root + "/copy"));
        QCOMPARE(readFile(m_root + "/kept/audio.m4a"), QByteArray("kept's audio"));
    }

    // The sizes are compared only from below, so one that counts whole disk blocks passes as well
    // as one that counts bytes. A folder is the sum of the files under it at any depth and adds
    // nothing for itself, a path that does not exist counts as 0, and a file named twice is
    // counted twice.
    void size()
    {
        QCOMPARE(Library::size({}), qint64(0));
        QCOMPARE(Library::size({m_home->file("missing")}), qint64(0));
        writeFile(m_root + "/a/one", QByteArray(10000, 'x'));
        writeFile(m_root + "/a/deeper/two", QByteArray(5000, 'y'));
        const qint64 one = Library::size({m_root + "/a/one"});
        const qint64 two = Library::size({m_root + "/a/deeper/two"});
        QVERIFY(one >= 10000);
        QVERIFY(two >= 5000);
        QCOMPARE(Library::size({m_root + "/a"}), one + two);
        QCOMPARE(Library::size({m_root + "/a", m_root + "/a/one"}), 2 * one + two);
    }

    void move_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::newRow("rename on one file system") << false;
        QTest::newRow("copy as across file systems") << true;
    }

    // Only the record whose recording lies in the library may change, since its path moves along.
    // The imported meeting's record has to arrive byte for byte, because its source stays where it
    // is. With `forceCopy` the copying path is taken even though both places are on one disk.
    void move()
    {
        QFETCH(bool, forceCopy);
        const QString own = m_root + "/Записи/rec.m4a";
        writeFile(own, "own");
        writeFile(m_root + "/glossary.txt", "Talvoren <- тал ворен\n");
        makeMeeting(m_root, "own", own);
        makeMeeting(m_root, "imported", "/elsewhere/imported.m4a");
        const QByteArray importedRecord = readFile(m_root + "/imported/meta.json");
        const QString target = m_home->file("moved/Talvoren");
        LibraryMove::Options o;
        o.forceCopy = forceCopy;
        QCOMPARE(LibraryMove::run(m_root, target, o), std::optional<QString>());
        QVERIFY(!QFileInfo::exists(m_root));
        QCOMPARE(Meta::read(target + "/own/meta.json")->source, target + "/Записи/rec.m4a");
        QCOMPARE(readFile(target + "/imported/meta.json"), importedRecord);
        QCOMPARE(readFile(target + "/Записи/rec.m4a"), QByteArray("own"));
        QCOMPARE(readFile(target + "/glossary.txt"), QByteArray("Talvoren <- тал ворен\n"));
    }

    void moveAcrossRealFileSystems()
    {
        const QString shm = "/dev/shm";
        // Compares devices and not paths, because /dev/shm can be on the same file system as the
        // temporary home, and then the move would be a plain rename and prove nothing about
        // copying.
        if (!QFileInfo(shm).isDir() || QStorageInfo(shm).device() == QStorageInfo(m_home->path()).device())
            QSKIP("this machine offers no second file system here");
        QTemporaryDir other(shm + "/talvoren-move-XXXXXX");
        const QString own = m_root + "/Записи/rec.m4a";
        writeFile(own, QByteArray(100000, 'a'));
        makeMeeting(m_root, "own", own);
        const QString target = other.filePath("Talvoren");
        QCOMPARE(LibraryMove::run(m_root, target), std::optional<QString>());
        QVERIFY(!QFileInfo::exists(m_root));
        QCOMPARE(Meta::read(target + "/own/meta.json")->source, target + "/Записи/rec.m4a");
        QCOMPARE(readFile(target + "/Записи/rec.m4a").size(), 100000);
    }

    void moveRefusesAndFailsWithoutLoss_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::addColumn<QString>("failingStep");
        QTest::addColumn<int>("failAfter");
        QTest::addColumn<bool>("occupied");
        // What the person reads, where it names no path.
        QTest::addColumn<QString>("told");
        // What in the library this user may not read ("" nothing), and what the person reads
        // then, {root} for the library's folder.
        QTest::addColumn<QString>("unreadable");
        const QString refused = QStringLiteral("Не удалось переместить библиотеку: нет прав на запись");
        QTest::newRow("target not empty") << false << "" << 0 << true << "" << "";
        // With `failAfter` 0 the first attempt at the step already fails, while the rows with 1
        // let one record be re-pointed first, so that the way back has something to undo.
        QTest::newRow("rename refused") << false << "rename" << 0 << false << refused << "";
        QTest::newRow("record write fails after a rename") << false << "record" << 1 << false << "" << "";
        QTest::newRow("copy fails half-way") << true << "copy" << 3 << false << "" << "";
        QTest::newRow("record write fails after a copy") << true << "record" << 1 << false << "" << "";
        // Here the copy is complete and checked, and only its last renaming fails. The finished
        // copy has to be deleted all the same.
        QTest::newRow("the checked copy cannot take the target's name") << true << "place" << 0 << false << refused << "";
        QTest::newRow("a recording this user may not read") << true << "" << 0 << false
                                                            << "Не удалось прочитать {root}/Записи/two.m4a: нет прав на чтение"
                                                            << "Записи/two.m4a";
        QTest::newRow("a meeting's folder this user may not read") << true << "" << 0 << false
                                                                   << "Не удалось прочитать {root}/two: нет прав на чтение"
                                                                   << "two";
    }

    void moveRefusesAndFailsWithoutLoss()
    {
        QFETCH(bool, forceCopy);
        QFETCH(QString, failingStep);
        QFETCH(int, failAfter);
        QFETCH(bool, occupied);
        QFETCH(QString, told);
        QFETCH(QString, unreadable);
        for (const QString &name : {"one", "two", "three"}) {
            writeFile(m_root + "/Записи/" + name + ".m4a", name.toUtf8());
            makeMeeting(m_root, name, m_root + "/Записи/" + name + ".m4a");
        }
        told.replace("{root}", m_root);
        // Despite its name this lambda is called twice, at the start and after the failed move,
        // and collects each file's full path and bytes, hidden files included. Since the records
        // hold paths, it also notices one left pointing at the new place.
        const auto before = [&] {
            QMap<QString, QByteArray> files;
            QDirIterator it(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                files.insert(f, readFile(f));
            }
            return files;
        };
        const auto original = before();
        const QString target = m_home->file("moved/Talvoren");
        if (occupied)
            writeFile(target + "/someone-elses.txt", "keep me");
        int count = 0;
        LibraryMove::Options o;
        o.forceCopy = forceCopy;
        // A true result lets the step go on. The counter is touched only at the failing step,
        // because the first condition is already true for others: with "copy" and 3, three files
        // are copied and the fourth fails.
        o.fault = [&](const QString &step) { return step != failingStep || ++count <= failAfter; };
        std::optional<QString> error;
        if (unreadable.isEmpty()) {
            error = LibraryMove::run(m_root, target, o);
        } else {
            // Another user's file in the library: this thread checks access as nobody, whom the
            // administrator's rights do not cover, and the move's target is open to all.
            const QString item = m_root + "/" + unreadable;
            // Takes all rights from group and others, so only the owner can open the item. A
            // folder keeps the owner's right to enter it, which a plain file does not need.
            QCOMPARE(::chmod(QFile::encodeName(item).constData(), QFileInfo(item).isDir() ? 0700 : 0600), 0);
            // The thread will need to pass through the temporary home, which may be closed to
            // others. Without this the move would fail at the way in and not at the one item the
            // row is about.
            QCOMPARE(::chmod(QFile::encodeName(m_home->path()).constData(), 0755), 0);
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            QCOMPARE(::chmod(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), 0777), 0);
            const uid_t nobody = 65534;
            ::setfsuid(nobody);
            // Only this thread's file access changes, so it has to be given back before the files
            // are compared and cleaned up. The guard does so when the block ends, and also when
            // QSKIP returns early.
            const auto asBefore = qScopeGuard([] { ::setfsuid(0); });
            const auto opens = [](const QString &path) {
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                return fd >= 0;
            };
            // setfsuid reports no error, so the only way to know whether it worked is to try. The
            // thread must be able to read an ordinary record but not the closed item; when the
            // tests run without the administrator's rights the item still opens, and the row is
            // skipped.
            if (!opens(m_root + "/one/meta.json") || opens(item))
                QSKIP("this thread cannot take another user's rights here");
            error = LibraryMove::run(m_root, target, o);
        }
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
        if (!told.isEmpty())
            QCOMPARE(*error, told);
        QCOMPARE(before(), original);
        if (occupied)
            QCOMPARE(readFile(target + "/someone-elses.txt"), QByteArray("keep me"));
        else
            QVERIFY(!QFileInfo::exists(target));
        // The copy is built in a folder of its own beside the target before it takes the target's
        // name. Checking the target alone would miss a half-made copy left there.
        QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(target)));
    }

    void aCopyKeepsPermissionsButNoSpecialBits_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("copied");
        QTest::newRow("the owner's alone") << 0600 << 0600;
        // Each expected mode is the old one with the fourth octal digit cleared: 04755 becomes
        // 0755, 02750 becomes 0750 and 01777 becomes 0777.
        QTest::newRow("readable by the group") << 0640 << 0640;
        QTest::newRow("set-user") << 04755 << 0755;
        QTest::newRow("set-group") << 02750 << 0750;
        QTest::newRow("sticky") << 01777 << 0777;
    }

    // A library copied to another disk keeps each file's permissions, but never a set-user,
    // set-group or sticky bit: a program left in the library must not run with its new
    // owner's rights.
    void aCopyKeepsPermissionsButNoSpecialBits()
    {
        QFETCH(int, mode);
        QFETCH(int, copied);
        const QString file = m_root + "/Записи/helper";
        writeFile(file, "#!/bin/sh\n");
        // The mode is set after the content, because writing to a file can make the kernel clear
        // its set-user and set-group bits.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0);
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &before) == 0);
        // The system may drop a special bit without an error. If the file never had it, its
        // absence from the copy would prove nothing.
        QCOMPARE(int(before.st_mode & 07777), mode);
        const QString target = m_home->file("moved/Talvoren");
        LibraryMove::Options o;
        o.forceCopy = true;
        QCOMPARE(LibraryMove::run(m_root, target, o), std::optional<QString>());
        struct stat after {};
        QVERIFY(::stat(QFile::encodeName(target + "/Записи/helper").constData(), &after) == 0);
        QCOMPARE(int(after.st_mode & 07777), copied);
    }

    void aCopyTheDiskDoesNotKeepLeavesTheOriginalWhole_data()
    {
        QTest::addColumn<QString>("where");  // what the disk refuses, or keeps other than written
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("told");   // how what the person reads ends
        const QString full = QStringLiteral(": диск заполнен");
        const QString io = QStringLiteral(": ошибка записи на диск");
        // A full disk and a spent quota are different error codes but lead to the same words,
        // since the person has to do the same thing about both. EIO gets words of its own.
        QTest::newRow("a recording's sync finds the disk full") << "file sync" << ENOSPC << full;
        QTest::newRow("a recording's close finds the quota spent") << "file close" << EDQUOT << full;
        QTest::newRow("a recording's sync fails") << "file sync" << EIO << io;
        QTest::newRow("a record's re-pointing finds the disk full at the sync") << "record sync" << ENOSPC << full;
        QTest::newRow("a folder of the copy is not synced") << "folder sync" << EIO << io;
        QTest::newRow("the new place's name is not synced") << "place sync" << EIO << io;
        // The code is 0 in the last two rows because the disk reports success. Only comparing the
        // copy with the library can find the damage.
        QTest::newRow("a recording kept other than written") << "changed" << 0
                                                             << QStringLiteral("Копия библиотеки не совпала с оригиналом");
        QTest::newRow("a recording's bytes kept as a hole") << "hole" << 0
                                                            << QStringLiteral("Копия библиотеки не совпала с оригиналом");
    }

    // A copy across file systems onto a disk that tells of a full disk or a quota only at a file's
    // sync or close (a network or FUSE file system), fails at a folder's sync, or keeps a file
    // other than it was written: the move fails with the reason, the original library stays
    // byte for byte, and nothing of the copy is left.
    void aCopyTheDiskDoesNotKeepLeavesTheOriginalWhole()
    {
        QFETCH(QString, where);
        QFETCH(int, code);
        QFETCH(QString, told);
        for (const QString &name : {"one", "two", "three"}) {
            // A recording is 4096 bytes of one letter, which matches the range punched out in the
            // "hole" row, so all of its content turns into zeros while its length stays the same.
            writeFile(m_root + "/Записи/" + name + ".m4a", QByteArray(4096, name.at(0).toLatin1()));
            makeMeeting(m_root, name, m_root + "/Записи/" + name + ".m4a");
        }
        const auto original = LibraryFixture::files(m_root);
        const QString target = m_home->file("moved/Talvoren");
        const QString copy = LibraryMove::copyFolder(target);
        // The fault is global to the process. The guard is set up before it, so it is taken away
        // again also when a check fails and returns early; left in place it would break the tests
        // that follow and refer to variables that are gone.
        const auto refusing = qScopeGuard([] { DiskSync::setFault(nullptr); });
        DiskSync::setFault([&](DiskSync::Step step, const QString &path) {
            // The dot at the end matches the longer name that the file has while it is being
            // written, not the finished recording. The fault therefore strikes before the file has
            // taken its name.
            const bool file = path.startsWith(copy + "/Записи/two.m4a.");
            if (where == u"file sync" && step == DiskSync::Step::Sync && file)
                return code;
            if (where == u"file close" && step == DiskSync::Step::Close && file)
                return code;
            if (where == u"record sync" && step == DiskSync::Step::Sync && path.startsWith(copy + "/two/meta.json."))
                return code;
            if (where == u"folder sync" && step == DiskSync::Step::Sync && path == copy + "/Записи")
                return code;
            // This is the folder that holds the new library, whose entry for it has to reach the
            // disk. It is synced only when the copy takes its final name, so the failure comes
            // after everything else has succeeded.
            if (where == u"place sync" && step == DiskSync::Step::Sync && path == QFileInfo(target).absolutePath())
                return code;
            if (where == u"hole" && step == DiskSync::Step::Sync && file) {
                // Zeros where the original has bytes, which a check that trusted holes would skip.
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
                if (fd >= 0) {
                    ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096);
                    ::close(fd);
                }
            }
            if (where == u"changed" && step == DiskSync::Step::Sync && file) {
                // Same length, other bytes: what a size alone would never tell.
                QFile kept(path);
                // ReadWrite does not cut the file short, so one byte is overwritten at the start
                // and the length stays 4096.
                if (kept.open(QIODevice::ReadWrite))
                    kept.write("x");
            }
            return 0;
        });
        LibraryMove::Options o;
        o.forceCopy = true;
        const auto error = LibraryMove::run(m_root, target, o);
        QVERIFY(error);
        // Only the end is compared, because where a file or folder is to blame the text begins
        // with its path.
        QVERIFY2(error->endsWith(told), qPrintable(*error));
        QCOMPARE(LibraryFixture::files(m_root), original);
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(copy));
    }

    void aRePointedRecordHoldsBeforeAnythingReliesOnIt_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::newRow("renamed on one disk") << false;
        QTest::newRow("copied to another disk") << true;
    }

    // A record re-pointed at the new place counts only once its folder is synced too: a power
    // cut would otherwise bring back the record as it was, after the original library is gone.
    // A disk that does not sync it fails the move, and the library stays whole where it was,
    // every record as it was.
    void aRePointedRecordHoldsBeforeAnythingReliesOnIt()
    {
        QFETCH(bool, forceCopy);
        for (const QString &name : QStringList{"one", "two", "three"}) {
            writeFile(m_root + "/Записи/" + name + ".m4a", name.toUtf8());
            makeMeeting(m_root, name, m_root + "/Записи/" + name + ".m4a");
        }
        const auto original = LibraryFixture::files(m_root);
        const QString target = m_home->file("moved/Talvoren");
        // The records are re-pointed in different places: in the copy's own folder before it takes
        // the name, or at the target itself once the library has been renamed there.
        const QString folder = (forceCopy ? LibraryMove::copyFolder(target) : target) + "/two";
        std::atomic<bool> repointing = false;
        LibraryMove::Options o;
        o.forceCopy = forceCopy;
        o.fault = [&](const QString &step) {
            // The switch is thrown at the first record. A copy also syncs this folder earlier, and
            // refusing that sync would fail the move before any record had been changed, which is
            // not the case tested here.
            if (step == u"record")
                repointing = true;
            return true;
        };
        const auto refusing = qScopeGuard([] { DiskSync::setFault(nullptr); });
        DiskSync::setFault([&](DiskSync::Step step, const QString &path) {
            // The condition as a whole chooses the result: EIO for the sync of that one folder
            // once re-pointing has begun, and 0, which lets the disk work as usual, for everything
            // else.
            return repointing && step == DiskSync::Step::Sync && path == folder ? EIO : 0;
        });
        const auto error = LibraryMove::run(m_root, target, o);
        QVERIFY(error);
        QVERIFY2(error->endsWith(u": ошибка записи на диск"), qPrintable(*error));
        QCOMPARE(LibraryFixture::files(m_root), original);
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(target)));
    }

    void oddFilesTravelWithTheLibrary_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("made");     // the node can be made again at the new place
        QTest::addColumn<QString>("words"); // the log's name for it
        const QList<std::pair<const char *, const char *>> kinds{
            {"FIFO", "именованный канал"}, {"socket", "сокет"}, {"device", "символьное устройство"}};
        // The loops make six rows, three kinds by two ways of moving. The row after them is the
        // only one in which the node cannot be made at the new place.
        for (const bool copy : {true, false}) {
            for (const auto &[kind, words] : kinds)
                QTest::addRow("a %s, %s", kind, copy ? "copied to another disk" : "renamed on one disk")
                    << copy << QString::fromLatin1(kind) << true << QString::fromUtf8(words);
        }
        QTest::newRow("a device that may not be made on the other disk") << true << "device" << false << "символьное устройство";
    }

    // A FIFO, a socket or a device node in the library holds none of its bytes. A copy to another
    // disk makes it again there, of the same kind and permissions, without waiting on it or
    // opening it, as a move across disks does; a rename on one disk carries it along as it is.
    // One that cannot be made there (a device, without the administrator's right) stays in the
    // old place, which then is not deleted, and the log says so.
    void oddFilesTravelWithTheLibrary()
    {
        QFETCH(bool, forceCopy);
        QFETCH(QString, kind);
        QFETCH(bool, made);
        QFETCH(QString, words);
        for (const QString &name : QStringList{"one", "two"}) {
            writeFile(m_root + "/Записи/" + name + ".m4a", QByteArray(4096, name.at(0).toLatin1()));
            makeMeeting(m_root, name, m_root + "/Записи/" + name + ".m4a");
        }
        writeFile(m_root + "/two/notes.md", "Спросить про сроки\n");
        // Taken before the odd node is created, because reading all files would wait on a FIFO.
        // For the same reason the node is removed again before the two places are compared.
        const auto original = LibraryFixture::files(m_root);
        const QString odd = m_root + "/two/odd";
        QLocalServer socket;
        if (kind == u"FIFO") {
            QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0640), 0);
        } else if (kind == u"socket") {
            socket.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(socket.listen(odd));
        } else if (::mknod(QFile::encodeName(odd).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
            QSKIP("this process may not make a device node");
        }
        struct stat node {};
        // lstat looks at the node itself without opening it, so it neither blocks on a FIFO nor
        // touches a device.
        QCOMPARE(::lstat(QFile::encodeName(odd).constData(), &node), 0);
        LogLines log(m_home->file("Talvoren.log"));

        const QString target = m_home->file("moved/Talvoren");
        LibraryMove::Options o;
        o.forceCopy = forceCopy;
        // Refuses only the step that makes the node, and only in the last row. The move as a whole
        // must still succeed, and the node left behind is reported through `kept`.
        o.fault = [made](const QString &step) { return made || step != u"node"; };
        QStringList kept;
        QCOMPARE(LibraryMove::run(m_root, target, o, &kept), std::optional<QString>());
        const QString there = target + "/two/odd";
        struct stat moved {};
        QCOMPARE(::lstat(QFile::encodeName(there).constData(), &moved) == 0, made);
        struct stat left {};
        QCOMPARE(::lstat(QFile::encodeName(odd).constData(), &left) == 0, !made);
        if (made) {
            QVERIFY(!QFileInfo::exists(m_root));
            QCOMPARE(moved.st_mode, node.st_mode);
            QCOMPARE(moved.st_rdev, node.st_rdev);
            // A rename on one disk keeps the very same node and so its inode number, while a copy
            // makes a new one. The check shows that each row really took the way it is named
            // after.
            QCOMPARE(moved.st_ino == node.st_ino, !forceCopy);
            QCOMPARE(kept, QStringList());
            // Out of the way of the comparison, which would wait on a FIFO.
            QVERIFY(QFile::remove(there));
        } else {
            QCOMPARE(left.st_ino, node.st_ino);
            QCOMPARE(kept, QStringList{odd});
            // The old place is cleared of all but the way to the node: the root still holds "two",
            // and "two" holds only "odd". The notes and the record beside it are gone because the
            // copy has them.
            QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     QStringList{"two"});
            QCOMPARE(QDir(m_root + "/two").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                     QStringList{"odd"});
        }
        QCOMPARE(LibraryFixture::files(target), original);
        Log::flush();
        // Two lines are expected, one when making the node fails and one when the old place is
        // cleared and has to keep it. The first carries the system's reason, so a person can see
        // that rights were lacking.
        const QStringList logged{"папка встреч: не удалось создать на новом месте " + odd + " (" + words + "): "
                                     + qt_error_string(EPERM) + ", остаётся в старой папке",
                                 "папка встреч: оставлено в старой папке: " + odd + ": не удалось создать на новом месте"};
        QCOMPARE(log.all(), made ? QStringList() : logged);
    }

    void aMoveKeepsWhatComesIntoTheOldPlaceMeanwhile_data()
    {
        QTest::addColumn<QString>("step"); // the step of the move before which someone writes
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("fresh");   // a new file, else a change to one the copy took
        // The program dies once the old place's first entry has gone, and the next start
        // finishes the move, knowing no longer what the copy took.
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("a new recording once the copy is checked") << "record" << 1 << true << false;
        QTest::newRow("a note changed once the copy is checked") << "record" << 1 << false << false;
        QTest::newRow("a new recording as the copy takes the new name") << "place" << 1 << true << false;
        QTest::newRow("a note changed while the old place goes") << "remove" << 1 << false << false;
        QTest::newRow("a new recording while the old place goes") << "remove" << 2 << true << false;
        QTest::newRow("a new recording, the move finished at the next start") << "place" << 1 << true << true;
        QTest::newRow("a note changed, the move finished at the next start") << "remove" << 1 << false << true;
    }

    // A move to another disk of a library with a FIFO and a sparse recording: both arrive as
    // they were (the recording's holes take no room there either). A file that someone writes
    // into the old library after the copy took its folder, or changes after the copy took it,
    // is never deleted with the old library: it stays there, the log names it, and the move
    // tells its caller; all else of the old place goes. So too when the move is finished at the
    // next start.
    void aMoveKeepsWhatComesIntoTheOldPlaceMeanwhile()
    {
        QFETCH(QString, step);
        QFETCH(int, nth);
        QFETCH(bool, fresh);
        QFETCH(bool, cutOff);
        for (const QString &name : QStringList{"one", "two"}) {
            writeFile(m_root + "/Записи/" + name + ".m4a", QByteArray(4096, name.at(0).toLatin1()));
            makeMeeting(m_root, name, m_root + "/Записи/" + name + ".m4a");
        }
        writeFile(m_root + "/two/notes.md", "Спросить про сроки\n");
        const QString sparse = m_root + "/Записи/long.wav";
        {
            QFile file(sparse);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(4096, 'w')) == 4096);
            // After 4096 written bytes the file is stretched to 32 MiB, and the rest is a hole
            // that reads as zeros without taking room.
            QVERIFY(file.resize(qint64(32) << 20));
        }
        const auto original = LibraryFixture::files(m_root);
        const QString pipe = m_root + "/one/pipe";
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const qint64 sparseRoom = Library::size({sparse});
        LogLines log(m_home->file("Talvoren.log"));

        // The two cases differ in what the move can know. The new recording appears in a folder
        // whose files were already taken, while the note exists in the copy too, but with its
        // earlier text.
        const QString written = fresh ? m_root + "/Записи/three.m4a" : m_root + "/two/notes.md";
        const QByteArray bytes = fresh ? QByteArray("three") : QByteArray("Спросить про сроки\nИ про бюджет\n");
        int reached = 0;
        LibraryMove::Options o;
        o.forceCopy = true;
        o.fault = [&](const QString &at) {
            // The file is written at one moment only, just before the step is reached for the nth
            // time. The counter stands behind the name's check, so other steps do not move it on.
            if (at == step && ++reached == nth)
                writeFile(written, bytes);
            return true;
        };
        int removals = 0;
        if (cutOff)
            o.carryOn = [&removals](const QString &at) { return at != u"remove" || ++removals < 2; };
        const QString target = m_home->file("moved/Talvoren");
        QStringList kept;
        if (cutOff) {
            // The move is done in its separate parts here, as two launches would do it: place and
            // the interrupted removeOld belong to the first, settle and removeLeftover to the
            // next. The second launch gets nothing but the two paths and the fact that the new
            // place was stored.
            const LibraryMove::Placed placed = LibraryMove::place(m_root, target, o);
            QVERIFY(!placed.error);
            QVERIFY(!LibraryMove::removeOld(m_root, placed.taken, o));
            const LibraryMove::Settled settled = LibraryMove::settle(m_root, target, true);
            QCOMPARE(settled.way, LibraryMove::Settled::Way::Finished);
            QCOMPARE(settled.leftovers, QStringList{m_root});
            // The removal counts as done although the written file stays, since keeping what has
            // no equal at the new place is the right outcome and not a failure.
            QVERIFY(LibraryMove::removeLeftover(m_root, target));
        } else {
            QCOMPARE(LibraryMove::run(m_root, target, o, &kept), std::optional<QString>());
            QCOMPARE(kept, QStringList{written});
        }
        QCOMPARE(readFile(written), bytes);
        // The keys are paths relative to the library's root, so the root's length is cut off the
        // front. Nothing else may be left, which shows that one kept file does not stop the rest
        // from being removed.
        QCOMPARE(LibraryFixture::files(m_root), (QMap<QString, QByteArray>{{written.mid(m_root.size()), bytes}}));
        struct stat node {};
        QCOMPARE(::lstat(QFile::encodeName(target + "/one/pipe").constData(), &node), 0);
        QVERIFY(S_ISFIFO(node.st_mode));
        QCOMPARE(int(node.st_mode & 0777), 0600);
        QVERIFY(QFile::remove(target + "/one/pipe"));
        QCOMPARE(LibraryFixture::files(target), original);
        // The allowance of 64 KiB covers differences in how the disk hands out room. Writing the
        // hole out as zeros would take almost 32 MiB and fail.
        QVERIFY(Library::size({target + "/Записи/long.wav"}) <= sparseRoom + 64 * 1024);
        Log::flush();
        // After a restart the record of what the copy took is gone, so the reason can only be that
        // the new place has no such file. Within one run the move can still tell a new file from a
        // changed one.
        const QString why = cutOff ? "нет такого же на новом месте"
                            : fresh ? "появилось во время переноса"
                                    : "изменилось во время переноса";
        QCOMPARE(log.all(), QStringList{"папка встреч: оставлено в старой папке: " + written + ": " + why});
    }

    void leftoversOfCutOffWritesGoAtLaunch_data()
    {
        QTest::addColumn<QString>("path");  // inside the library
        // "file", "folder" (an engine's work folder, with what the engine writes there),
        // "person's folder" (a folder of the work folder's kind with someone's file in it),
        // "link", "FIFO"; "writing": a save's new file for it, open
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("old");      // unchanged for a day, else made just now
        // Who holds it (of a folder, its lock): "writer" its writer with flock, "fcntl" another
        // program with a record lock of fcntl's, "ofd" with an open file description's; "" none.
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QString>("line"); // the log's line, "%1" the path; none when it says nothing
        const QString file = QStringLiteral("убран недописанный файл прерванной записи: %1");
        const QString work = QStringLiteral("убрана рабочая папка прерванного запуска движка: %1");
        // The names that are swept have a fixed shape: the name of a file the program writes, then
        // ".~" and five characters. The engine's names have eight characters in that place, as in
        // "k2j4_x9q".
        QTest::newRow("a record's new file that a kill left") << "one/meta.json.~a1B2c" << "file" << true << "" << true << file;
        QTest::newRow("the notes' new file that a kill left") << "one/notes.md.~N0tes" << "file" << true << "" << true << file;
        QTest::newRow("the room names' new file in the root") << "rooms.json.~Zz9Yy" << "file" << true << "" << true << file;
        QTest::newRow("the glossary's new file in the root") << "glossary.txt.~Gl0ss" << "file" << true << "" << true << file;
        QTest::newRow("a speaker timeline's new file among the recordings")
            << "Записи/Созвон 01.03.2025 10-00-00.speakers.json.~Qq1Ww" << "file" << true << "" << true << file;
        QTest::newRow("the engine's half-written summary") << "one/.summary.json.k2j4_x9q.part" << "file" << true << "" << true << file;
        QTest::newRow("the engine's work folder of a killed run") << "one/.scribe-work-k2j4_x9q" << "folder" << true << "" << true << work;
        // Age alone protects this file, since nothing holds a lock on it. It may belong to a
        // program that has just begun to write.
        QTest::newRow("a new file made just now") << "one/segments.json.~Fresh" << "file" << false << "" << false << "";
        QTest::newRow("a new file its writer holds") << "one/notes.md" << "writing" << true << "writer" << false << "";
        QTest::newRow("the engine's half-written summary it holds") << "one/.summary.json.held_000.part" << "file" << true << "writer" << false << "";
        QTest::newRow("the work folder of a running engine") << "one/.scribe-work-held_000" << "folder" << true << "writer" << false << "";
        QTest::newRow("a new file another program locks with fcntl") << "one/meta.json.~Fcntl" << "file" << true << "fcntl" << false << "";
        QTest::newRow("a half-written transcript under an open file's lock")
            << "one/.segments.json.ofd_0000.part" << "file" << true << "ofd" << false << "";
        QTest::newRow("a work folder whose lock is taken with fcntl") << "one/.scribe-work-fcntl000" << "folder" << true << "fcntl" << false << "";
        QTest::newRow("the user's copy of a record") << "one/meta.json.backup" << "file" << true << "" << false << "";
        QTest::newRow("another program's temporary file") << "one/notes.md.L2OT7l" << "file" << true << "" << false << "";
        QTest::newRow("an editor's backup") << "one/notes.md.~1~" << "file" << true << "" << false << "";
        // The ending fits exactly, but the program never writes a "Протокол.docx", so the file
        // must be someone else's. The same name is tried in a meeting, in the root and among the
        // recordings, because each is swept.
        QTest::newRow("a person's file of the new file's kind in a meeting") << "one/Протокол.docx.~AB123" << "file" << true << "" << false << "";
        QTest::newRow("a person's file of the new file's kind in the root") << "Протокол.docx.~AB123" << "file" << true << "" << false << "";
        QTest::newRow("a person's file of the new file's kind among the recordings")
            << "Записи/Протокол.docx.~AB123" << "file" << true << "" << false << "";
        // "notes" has five characters where the engine's folders have eight, so the name is not of
        // the engine's kind and the log does not mention it. The next row has the right length and
        // is kept only for what lies in it, which is worth a line.
        QTest::newRow("the user's folder named like a work folder") << "one/.scribe-work-notes" << "folder" << true << "" << false << "";
        QTest::newRow("a person's folder of the work folder's kind")
            << "one/.scribe-work-person01" << "person's folder" << true << "" << false
            << "остаток прерванной записи не убран: %1: в ней не только файлы движка: important.txt";
        QTest::newRow("a link named like a new file") << "one/meta.json.~Link1" << "link" << true << "" << false << "";
        QTest::newRow("a link named like a work folder") << "one/.scribe-work-linked00" << "link" << true << "" << false << "";
        QTest::newRow("a FIFO named like a new file") << "one/meta.json.~Pipe1" << "FIFO" << true << "" << false << "";
        QTest::newRow("a new file two folders down") << "one/kept/meta.json.~a1B2c" << "file" << true << "" << false << "";
        QTest::newRow("a new file in a hidden folder") << ".own/meta.json.~a1B2c" << "file" << true << "" << false << "";
    }

    // What a kill or a power cut left half-way through a write goes at the next launch once the
    // library has been read: a save's new file that never took its place, the engine's work
    // folder and half-written result. Only those of their own names, of a save's only those of a
    // file the program writes, where they are made, that no live program holds and that have
    // stood a while; a look-alike, a link (and what it leads to), a work folder with anything
    // not the engine's in it, and anything deeper down stay.
    void leftoversOfCutOffWritesGoAtLaunch()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(bool, old);
        QFETCH(QString, held);
        QFETCH(bool, gone);
        QFETCH(QString, line);
        makeMeeting(m_root, "one", m_root + "/Записи/Созвон 01.03.2025 10-00-00.m4a");
        // Not constant, because the "writing" row replaces it with the name that the save's
        // temporary file really got.
        QString item = m_root + "/" + path;
        const QString elsewhere = m_home->file("elsewhere");
        const auto aged = [](const QString &at) {
            // The first entry leaves the access time alone and the second sets the modification
            // time to a day ago. Without AT_SYMLINK_NOFOLLOW the time would be set on what a link
            // points to, and the link itself would still look new.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 86400, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(at).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        };
        int lock = -1;
        const auto letGo = qScopeGuard([&lock] {
            if (lock >= 0)
                ::close(lock);
        });
        const auto hold = [&lock, &held](const QString &at) {
            // The descriptor is kept open until the end of the test, since closing it would
            // release the lock. The guard above closes it on every way out.
            lock = ::open(QFile::encodeName(at).constData(), O_RDWR | O_CLOEXEC);
            QVERIFY(lock >= 0);
            // Zeroed fields matter here: a length of 0 reaches to the end of the file, and a lock
            // of an open file description has to be asked for with a process number of 0.
            struct flock range {};
            range.l_whence = SEEK_SET;
            if (held == u"writer") {
                QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
            } else if (held == u"fcntl") {
                // A lock of this kind belongs to the whole process, and the sweep runs in the same
                // one. Trying for an ordinary fcntl lock there would succeed and see nothing; a
                // check made through an open file description does meet it.
                range.l_type = F_WRLCK;
                QCOMPARE(::fcntl(lock, F_SETLK, &range), 0);
            } else {
                // A shared lock is used in this row, so the sweep has to treat a file as held also
                // when its holder only reads.
                range.l_type = F_RDLCK;
                QCOMPARE(::fcntl(lock, F_OFD_SETLK, &range), 0);
            }
        };
        // Made for every kind but opened only for "writing". It has to live until the end of the
        // function, so that the save is still unfinished when the library looks at the folder.
        NewFile writing(item);
        if (kind == u"file") {
            writeFile(item, "{\"half");
            if (!held.isEmpty())
                hold(item);
        } else if (kind == u"writing") {
            QVERIFY(writing.open(nullptr));
            QVERIFY(writing.write("Спросить про", nullptr));
            // The save chooses the last five characters itself, so its file is looked up by
            // pattern. Exactly one match is required, or the test would go on to watch the wrong
            // file.
            const QStringList made = QDir(QFileInfo(item).absolutePath()).entryList({QFileInfo(item).fileName() + ".~*"}, QDir::Files);
            QCOMPARE(made.size(), 1);
            item = QFileInfo(item).absolutePath() + "/" + made.first();
        } else if (kind == u"folder") {
            // These are the files the engine leaves in its work folder. The one called "lock"
            // stands for the whole folder: a row with a holder locks that file, not the folder.
            for (const char *name : {"lock", "input.wav", "audio.m4a", "chunk-000.m4a"})
                writeFile(item + "/" + name, QByteArray(4096, 'a'));
            if (!held.isEmpty())
                hold(item + "/lock");
        } else if (kind == u"person's folder") {
            writeFile(item + "/important.txt", "someone's");
        } else if (kind == u"link") {
            writeFile(elsewhere + "/kept", "someone's");
            QVERIFY(QDir().mkpath(QFileInfo(item).absolutePath()));
            QVERIFY(QFile::link(path.contains("work") ? elsewhere : elsewhere + "/kept", item));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(item).absolutePath()));
            QCOMPARE(::mkfifo(QFile::encodeName(item).constData(), 0644), 0);
        }
        // The ageing comes after all writing, because each file created in a folder makes the
        // folder look new again. The files inside are aged too, but only for a real folder, never
        // through a link.
        if (old) {
            if (QFileInfo(item).isDir() && !QFileInfo(item).isSymLink()) {
                for (const QString &inner : QDir(item).entryList(QDir::Files))
                    aged(item + "/" + inner);
            }
            aged(item);
        }
        // Remembers what the folder held, hidden entries included, so that a folder which is kept
        // can be shown to have lost nothing from it.
        const QStringList inside = QFileInfo(item).isDir() ? QDir(item).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                                           : QStringList();
        LogLines log(m_home->file("Talvoren.log"));

        {
            Library library(options(m_root));
            QTRY_VERIFY(library.isIndexed());
            // The sweep that follows the reading runs on the pool.
            WorkPools::bulk()->waitForDone();
        }
        struct stat info {};
        // lstat sees a link as an entry of its own. An ordinary look would follow it and say
        // something about its target instead.
        QCOMPARE(::lstat(QFile::encodeName(item).constData(), &info) == 0, !gone);
        if (!gone && S_ISDIR(info.st_mode))
            QCOMPARE(QDir(item).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), inside);
        if (kind == u"link")
            QCOMPARE(readFile(elsewhere + "/kept"), QByteArray("someone's"));
        Log::flush();
        // Compares the whole log, so the rows without a line also show that a look-alike is passed
        // over in silence.
        QCOMPARE(log.all(), line.isEmpty() ? QStringList() : QStringList{line.arg(item)});
    }

    void aMoveCutOffHalfWayIsSettledWhole_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("atNewPlace");
        // Cut off before the nth time the move reaches `step` ("" never); `stored`: whether the
        // caller had stored the new place by then.
        QTest::newRow("renamed: before the rename") << false << "rename" << 1 << false << false;
        QTest::newRow("renamed: before the first record") << false << "record" << 1 << false << true;
        QTest::newRow("renamed: records half re-pointed") << false << "record" << 2 << false << true;
        // An empty step matches nothing, so the placing runs through to its end, and the cut comes
        // before the caller could store the new place. The library already stands whole there, so
        // it is settled as finished.
        QTest::newRow("renamed: before the new place is stored") << false << "" << 0 << false << true;
        QTest::newRow("copied: before the first file") << true << "copy" << 1 << false << false;
        QTest::newRow("copied: half-way through the files") << true << "copy" << 6 << false << false;
        QTest::newRow("copied: records half re-pointed") << true << "record" << 2 << false << false;
        QTest::newRow("copied: checked, before taking the target's name") << true << "place" << 1 << false << false;
        QTest::newRow("copied: placed, before the new place is stored") << true << "" << 0 << false << true;
        QTest::newRow("copied: stored, nothing of the old place removed") << true << "remove" << 1 << true << true;
        QTest::newRow("copied: stored, the old place half removed") << true << "remove" << 3 << true << true;
    }

    void aMoveCutOffHalfWayIsSettledWhole()
    {
        QFETCH(bool, forceCopy);
        QFETCH(QString, step);
        QFETCH(int, nth);
        QFETCH(bool, stored);
        QFETCH(bool, atNewPlace);
        for (const QString &name : QStringList{"one", "two", "three"}) {
            writeFile(m_root + "/Записи/" + name + ".m4a", name.toUtf8());
            makeMeeting(m_root, name, m_root + "/Записи/" + name + ".m4a");
        }
        makeMeeting(m_root, "imported", m_home->file("elsewhere.m4a"));
        writeFile(m_root + "/glossary.txt", "Кубернетес ← кубер\n");
        const auto original = LibraryFixture::files(m_root);
        const QString target = m_home->file("disk/Talvoren");

        int reached = 0;
        LibraryMove::Options o;
        o.forceCopy = forceCopy;
        // False stops the move as if the program had died there. With "record" and 2 the first
        // visit counts 1 and goes on, the second counts 2 and stops; later visits would stop as
        // well, since the counter only grows.
        o.carryOn = [&](const QString &at) { return at != step || ++reached < nth; };
        const LibraryMove::Placed placed = LibraryMove::place(m_root, target, o);
        // Being cut off is not an error: the move neither reports one nor cleans up, just as a
        // killed program could not. What it leaves is exactly what settle has to deal with.
        QVERIFY(!placed.error);
        if (stored) {
            QVERIFY(placed.copied);
            QVERIFY(!LibraryMove::removeOld(m_root, placed.taken, o));
        }

        // Works only from the two places on disk and the knowledge whether the new one was stored.
        // Nothing from `placed` is handed over, because a new launch would not have it.
        const LibraryMove::Settled settled = LibraryMove::settle(m_root, target, stored);
        QCOMPARE(settled.way, atNewPlace ? LibraryMove::Settled::Way::Finished : LibraryMove::Settled::Way::Undone);
        // settle decides and names what is superfluous, and deleting is a separate call that is
        // told where the whole library stands. A leftover must go completely here, since nobody
        // wrote into it.
        for (const QString &leftover : settled.leftovers)
            QVERIFY(LibraryMove::removeLeftover(leftover, target));
        const QString whole = atNewPlace ? target : m_root;
        // Whichever place has won must hold all meetings, recordings and the glossary. The
        // comparison is by content, so a record still pointing at the other place would show up.
        QCOMPARE(LibraryFixture::files(whole), original);
        QVERIFY(!QFileInfo::exists(atNewPlace ? m_root : target));
        QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(target)));
    }

    void settlingDeletesNothingUnproven_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<LibraryMove::Settled::Way>("way");
        // "library": a whole library there; "empty": an empty folder; "": nothing.
        QTest::newRow("neither place there") << "" << "" << false << LibraryMove::Settled::Way::Waiting;
        QTest::newRow("stored, the new place not there") << "library" << "" << true
                                                         << LibraryMove::Settled::Way::Waiting;
        QTest::newRow("the chosen empty folder, the library where it was") << "library" << "empty" << false
                                                                          << LibraryMove::Settled::Way::Undone;
        QTest::newRow("only the chosen empty folder there") << "" << "empty" << false
                                                            << LibraryMove::Settled::Way::Waiting;
        QTest::newRow("a different library at the new place") << "library" << "other" << false
                                                               << LibraryMove::Settled::Way::Undone;
        // "library" and "librarz" are both seven letters long and become the content of the
        // recording, so the two libraries agree in names and sizes and differ in one byte. Only a
        // comparison of the bytes tells that this is not a copy.
        QTest::newRow("a library of the same sizes, other bytes, at the new place") << "library" << "librarz" << false
                                                                                    << LibraryMove::Settled::Way::Undone;
    }

    void settlingDeletesNothingUnproven()
    {
        QFETCH(QString, old);
        QFETCH(QString, target);
        QFETCH(bool, stored);
        QFETCH(LibraryMove::Settled::Way, way);
        const QString newRoot = m_home->file("disk/Talvoren");
        // Lays out one of the row's states at a place. The word itself is written as the
        // recording's content, which is how two libraries come to differ; for "" nothing is made
        // and the place stays absent.
        const auto lay = [&](const QString &what, const QString &root) {
            if (what == "empty")
                QVERIFY(QDir().mkpath(root));
            if (what == "library" || what == "other" || what == "librarz") {
                writeFile(root + "/Записи/one.m4a", what.toUtf8());
                makeMeeting(root, "one", root + "/Записи/one.m4a");
            }
        };
        lay(old, m_root);
        lay(target, newRoot);
        const auto before = std::make_pair(LibraryFixture::files(m_root), LibraryFixture::files(m_home->file("disk")));

        const LibraryMove::Settled settled = LibraryMove::settle(m_root, newRoot, stored);
        QCOMPARE(settled.way, way);
        // With no leftovers named, a caller that deletes only what settle lists has nothing to
        // delete. The comparison after it shows that settle itself touched nothing either.
        QVERIFY(settled.leftovers.isEmpty());
        QCOMPARE(std::make_pair(LibraryFixture::files(m_root), LibraryFixture::files(m_home->file("disk"))), before);
        // File lists do not show an empty folder, so it is checked apart: the folder the person
        // chose must still be there, and an absent one must not have been made.
        QCOMPARE(QFileInfo(newRoot).isDir(), !target.isEmpty());
    }

    void editsAreRefusedWhileTheLibraryMoves_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("told");
        QTest::newRow("notes") << "notes" << true;
        QTest::newRow("a speaker's name") << "speaker name" << true;
        QTest::newRow("merging speakers") << "speaker merge" << true;
        QTest::newRow("a task's done mark") << "task" << true;
        QTest::newRow("the title") << "title" << true;
        QTest::newRow("the title of the room") << "room title" << true;
        QTest::newRow("a transcript correction") << "transcript" << true;
        QTest::newRow("a glossary term from the transcript") << "glossary term" << true;
        QTest::newRow("the glossary's text") << "glossary text" << true;
        QTest::newRow("an import") << "import" << true;
        QTest::newRow("a deletion") << "delete" << true;
        QTest::newRow("the mark of an automatic export") << "export mark" << true;
        // This change and the one by retention are made by the program on its own account, so they
        // are held back without a notice. The person asked for neither and would not understand
        // the refusal.
        QTest::newRow("the mark of the first opening") << "first opening" << false;
        QTest::newRow("audio retention") << "retention" << false;
    }

    void editsAreRefusedWhileTheLibraryMoves()
    {
        QFETCH(QString, edit);
        QFETCH(bool, told);
        MeetingSpec planning;
        planning.folder = "Планёрка";
        planning.date = QDateTime(QDate(2025, 1, 10), QTime(10, 0));
        planning.link = "https://meet.example.com/abc-defg";
        // The meeting starts as not yet opened, so that marking it as seen has something to change
        // once edits are allowed again. In the same way the audio file gives retention something
        // to delete.
        planning.fresh = true;
        planning.speakers = {{"SPEAKER_00", 30}, {"SPEAKER_01", 30}};
        QVERIFY(LibraryFixture::write(m_root, planning));
        writeFile(m_root + "/Планёрка/audio.m4a", "audio");
        writeFile(m_root + "/glossary.txt", "Кубернетес ← кубер\n");
        const QString outside = m_home->file("import/Созвон.m4a");
        writeFile(outside, "imported");
        const QString exported = m_home->file("export");
        QVERIFY(QDir().mkpath(exported));
        auto library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(library);
        Glossary glossary(m_root);
        Meeting *meeting = library->meetings().first();
        // The transcript is loaded by hand, because corrections and merges work on the turns in
        // memory and have none to work on until then.
        meeting->load(*Segment::read(m_root + "/Планёрка/segments.json"));

        // Performs the row's edit once. It is called during the move and again after it, so it
        // looks up the meeting anew each time. Where an edit reports its error through a parameter
        // a failure returns it; when such an edit succeeds, its condition is false, the later
        // branches do not match either, and the function ends with no error.
        const auto apply = [&]() -> std::optional<QString> {
            QString error;
            Meeting *m = library->meetings().first();
            if (edit == "notes")
                m->saveNotes("Созвониться в пятницу");
            else if (edit == "speaker name")
                m->rename("SPEAKER_00", "Анна");
            else if (edit == "speaker merge" && !m->merge("SPEAKER_01", "SPEAKER_00", &error))
                return error;
            else if (edit == "task")
                m->setTask("Подготовить отчёт", true);
            else if (edit == "title" || edit == "room title")
                library->rename(m, "Планёрка по релизу", edit == "room title");
            else if (edit == "transcript" && !m->edit({{m->turns().first(), "Исправленный текст"}}, &error))
                return error;
            else if (edit == "glossary term" && !glossary.add("Докер", QString("доке"), &error))
                return error;
            else if (edit == "glossary text")
                glossary.setText("Докер\n");
            else if (edit == "import")
                library->add({outside});
            else if (edit == "delete")
                library->remove(m);
            else if (edit == "export mark")
                Export::autoExport(*m, exported);
            else if (edit == "first opening")
                m->markSeen();
            else if (edit == "retention")
                library->pruneAudio(30, QDateTime(QDate(2030, 1, 1), QTime(0, 0))).waitForFinished();
            return std::nullopt;
        };
        // What the user sees of the library.
        const auto shown = [&] {
            // Gathers what could change in memory without reaching the disk: the glossary, titles,
            // notes, names, done tasks, labels, the mark for a new meeting and the text of each
            // turn. An edit that was refused only at the file would still show up here.
            QStringList out{glossary.text()};
            for (const Meeting *m : library->meetings()) {
                out << m->title() << m->notes() << QStringList(m->meta().names.values()).join(',')
                    << QStringList(m->meta().doneTasks.values()).join(',') << m->labels().join(',')
                    << QString::number(m->meta().fresh.value_or(false));
                for (const Turn &turn : m->turns())
                    out << turn.text;
            }
            return out;
        };
        const auto onDisk = LibraryFixture::files(m_root);
        const QStringList before = shown();

        library->setMoving(true);
        const std::optional<QString> error = apply();
        // The refusal has to come before anything is written, since a file changed after the copy
        // took it would be missing from the new place. The import's source must stay too, and no
        // export may appear outside the library.
        QCOMPARE(LibraryFixture::files(m_root), onDisk);
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QDir(exported).isEmpty());
        QCOMPARE(shown(), before);
        if (error)
            QCOMPARE(*error, Library::movingText());
        if (told) {
            // Waited for instead of compared at once, because the refusal may reach the notice
            // only through the event loop.
            QTRY_COMPARE(library->notice(), std::optional<QString>(Library::movingText()));
            QCOMPARE(library->noticeKind(), Library::NoticeKind::Refused);
        } else {
            QVERIFY(!library->notice());
        }

        // Once the move has failed the same edit is kept (a correction or a merge reaches the
        // file from a worker a moment later).
        library->setMoving(false);
        QCOMPARE(apply(), std::optional<QString>());
        // The mere fact that a file differs is enough, as the rows change quite different ones. It
        // also shows that the refusal above was due to the move and not to an edit that does
        // nothing in this fixture.
        QTRY_VERIFY_WITH_TIMEOUT(LibraryFixture::files(m_root) != onDisk, 20000);
    }
};

// Runs under QCoreApplication, so no display is needed, while the event loop that delivers the
// scan's results and the queued calls is there. The moc file is included after it because the test
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
