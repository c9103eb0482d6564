// Moving the library from the general tab, on real folders in a private home: the checks before
// the folder dialog and after it, the move itself (renamed, copied, failing half-way), what is
// stored and logged, the restart, that nothing writes into the library while it moves, and the
// start after a move that the program did not live to end, stopped at each step or killed.
#include "fakeaudiosystem.h"
#include "fakecapturefactory.h"
#include "fulldisk.h"
#include "libraryfixture.h"
#include "longtranscripts.h"
#include "library/indexcache.h"
#include "library/librarymove.h"
#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "library/unfinishedmove.h"
#include "loglines.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/locale.h"
#include "services/newfile.h"
#include "services/settings.h"
#include "services/workpools.h"
#include "settings/librarylocation.h"
#include "testenv.h"
#include "testmain.h"
#include "unwritablefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Answers the folder dialog as the test says, and remembers what it was asked.
class AnsweringChooser : public FolderChooser {
public:
    void choose(QWidget *, const FolderRequest &request, std::function<void(std::optional<QString>)> done) override
    {
        requests << request;
        done(answer);
    }
    std::optional<QString> answer;
    QList<FolderRequest> requests;
};

// A meeting folder named `folder`, dated `date`, processed unless `done` says otherwise.
MeetingSpec meeting(const QString &folder, const QDateTime &date, bool done = true)
{
    MeetingSpec spec;
    spec.folder = folder;
    spec.date = date;
    spec.done = done;
    return spec;
}

bool writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The meetings of a freshly opened library over `root`, by folder name.
QStringList meetingsAt(const QString &root)
{
    const auto library = LibraryFixture::open(LibraryFixture::options(root));
    QStringList names;
    if (!library)
        return names;
    for (const Meeting *m : library->meetings()) {
        // A recording of the library's own is found where the library now is.
        if (m->ownSource() && QFileInfo(*m->ownSource()).isFile())
            names << QFileInfo(m->folder()).fileName();
        else
            names << QFileInfo(m->folder()).fileName() + " (без записи)";
    }
    names.sort();
    return names;
}

// Where a move to `target` stops, in a child program killed there: the environment variable
// names the step, how many times it is passed first, whether the library is copied, the library
// and the target, one to a line.
const char *const childOrder = "TALVOREN_TEST_MOVE_UNTIL_KILLED";

} // namespace

class TestLibraryLocation : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LogLines> m_log;
    std::unique_ptr<Library> m_library;
    std::shared_ptr<AnsweringChooser> m_chooser;
    LibraryLocation::Recording m_recording;
    bool m_overridden = false;
    int m_relaunches = 0;
    bool m_relaunchWorks = true;
    LibraryMove::Options m_moveOptions;
    std::function<LibraryMove::Placed(const QString &, const QString &)> m_place;
    QString m_root;

    QString home(const QString &relative) const { return m_home->file(relative); }

    LibraryLocation::World world()
    {
        LibraryLocation::World w;
        w.chooser = m_chooser;
        w.recording = [this] { return m_recording; };
        w.rootIsOverridden = [this] { return m_overridden; };
        w.relaunch = [this] {
            ++m_relaunches;
            return m_relaunchWorks;
        };
        w.moveOptions = m_moveOptions;
        w.place = m_place;
        return w;
    }

    std::unique_ptr<LibraryLocation> location()
    {
        return std::make_unique<LibraryLocation>(*m_library, nullptr, world(), nullptr);
    }

    // A press of "Перенести…", and the check of the chosen target, which measures the room on
    // another disk off the GUI thread.
    static void choose(LibraryLocation &location)
    {
        location.chooseLibraryFolder();
        QTRY_VERIFY(!location.isChecking());
    }

    // Lays out the private home: "d:path" a folder, "f:path" a file, "l:path>target" a link.
    void lay(const QString &layout)
    {
        for (const QString &entry : layout.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString what = entry.mid(2).replace(QStringLiteral("{root}"), m_root);
            if (entry.startsWith(QLatin1String("d:"))) {
                QVERIFY(QDir().mkpath(home(what)));
            } else if (entry.startsWith(QLatin1String("f:"))) {
                QVERIFY(writeFile(home(what)));
            } else {
                const QString link = home(what.section(QLatin1Char('>'), 0, 0));
                QString target = what.section(QLatin1Char('>'), 1);
                if (!target.startsWith(QLatin1Char('/')))
                    target = home(target);
                QDir().mkpath(QFileInfo(link).absolutePath());
                QVERIFY(QFile::link(target, link));
            }
        }
    }

    // Adds two meetings to the one init() lays out, each with its own recording, and an
    // imported one, and names the library's folder in the settings as a move would have.
    void layLibrary()
    {
        m_library.reset();
        for (const QString &name : {QStringLiteral("Созвон 2"), QStringLiteral("Созвон 3")}) {
            QVERIFY(LibraryFixture::write(m_root, meeting(name, QDateTime(QDate(2025, 3, 2), QTime(11, 0)))));
            QVERIFY(writeFile(m_root + "/" + name + "/recording.m4a", name.toUtf8()));
        }
        MeetingSpec imported = meeting("Импорт", QDateTime(QDate(2025, 3, 3), QTime(9, 0)));
        QVERIFY(LibraryFixture::write(m_root, imported));
        std::optional<Meta> meta = Meta::read(m_root + "/Импорт/meta.json");
        QVERIFY(meta);
        meta->source = home("Загрузки/импорт.m4a");
        QVERIFY(meta->write(m_root + "/Импорт/meta.json"));
        QVERIFY(writeFile(meta->source, "imported"));
        Settings::setLibraryFolder(m_root);
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
    }

    // The next start after the program died half-way through a move: the move is settled, the
    // library opens whole where the settings now say, and nothing is left at the other place.
    void startsWhole(const QMap<QString, QByteArray> &before, bool atNewPlace, const QString &logged)
    {
        m_library.reset();
        Defaults::resetStandard();
        m_log->take();
        QObject context;
        const QFuture<void> settled = UnfinishedMove::settle(&context);
        QTRY_VERIFY(settled.isFinished());
        QVERIFY(!Settings::movingLibrary());
        // Every launch kept its index cache under the old place's name: once the move is
        // finished (before the program died or at this start) that cache is gone, and while the
        // library stays there it stays.
        WorkPools::bulk()->waitForDone();
        QCOMPARE(QFileInfo::exists(IndexCache::fileOf(m_root)), !atNewPlace);
        const QString target = home("disk/Talvoren");
        const QString root = atNewPlace ? target : m_root;
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(root));
        QCOMPARE(LibraryFixture::files(root), before);
        QCOMPARE(meetingsAt(root), QStringList({"Импорт (без записи)", "Созвон 1", "Созвон 2", "Созвон 3"}));
        QVERIFY(!QFileInfo::exists(atNewPlace ? m_root : target));
        QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(target)));
        const QStringList lines = m_log->take();
        if (logged.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(logged), qPrintable(lines.first()));
        }
    }

    // The child program's side of a real kill: moves the library as the order says and blocks
    // at the chosen step until it is killed. Never returns.
    [[noreturn]] static void moveUntilKilled(const QStringList &order)
    {
        const QString step = order.value(0);
        const int nth = order.value(1).toInt();
        static std::atomic<int> reached{0};
        LibraryLocation::World world;
        world.chooser = std::make_shared<AnsweringChooser>();
        world.recording = [] { return LibraryLocation::Recording{}; };
        world.rootIsOverridden = [] { return false; };
        world.relaunch = [] { return true; };
        world.moveOptions.forceCopy = order.value(2) == "copy";
        world.moveOptions.carryOn = [step, nth](const QString &at) {
            if (at == step && ++reached == nth) {
                std::fputs("reached\n", stdout);
                std::fflush(stdout);
                for (;;)
                    ::pause();
            }
            return true;
        };
        auto library = LibraryFixture::open(LibraryFixture::options(order.value(3)));
        if (!library)
            ::_exit(2);
        LibraryLocation location(*library, nullptr, world, nullptr);
        location.move(order.value(4));
        QEventLoop().exec();
        ::_exit(3);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet(childOrder))
            moveUntilKilled(qEnvironmentVariable(childOrder).split(QLatin1Char('\n')));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_log = std::make_unique<LogLines>(home("Talvoren.log"));
        m_root = home("data/Talvoren");
        QVERIFY(LibraryFixture::write(m_root, meeting("Созвон 1", QDateTime(QDate(2025, 3, 1), QTime(10, 0)))));
        QVERIFY(writeFile(m_root + "/Созвон 1/recording.m4a", "own recording"));
        QVERIFY(writeFile(m_root + "/glossary.txt", "Кубернетес ← кубер\n"));
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
        m_chooser = std::make_shared<AnsweringChooser>();
        m_recording = {};
        m_overridden = false;
        m_relaunches = 0;
        m_relaunchWorks = true;
        m_moveOptions = {};
        m_place = nullptr;
    }

    void cleanup()
    {
        m_library.reset();
        m_log.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void chooseLibraryFolder_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("pending");
        const QString busy = LibraryLocation::busyText();
        const QString inside = LibraryLocation::insideText();
        const QString occupied = LibraryLocation::occupiedText();
        QTest::newRow("a recording runs") << "started" << "" << "disk" << false << busy << "";
        QTest::newRow("a recording starts") << "starting" << "" << "disk" << false << busy << "";
        QTest::newRow("a recording is being saved") << "saving" << "" << "disk" << false << busy << "";
        QTest::newRow("a meeting is transcribed") << "running" << "" << "disk" << false << busy << "";
        QTest::newRow("a root given for the run") << "overridden" << "" << "disk" << false << "" << "";
        QTest::newRow("the dialog cancelled") << "" << "" << "" << true << "" << "";
        QTest::newRow("the library folder itself") << "" << "" << "data/Talvoren" << true << "" << "";
        QTest::newRow("its parent, the library being named Talvoren") << "" << "" << "data" << true << "" << "";
        QTest::newRow("the same folder through a link") << "" << "l:alias>data" << "alias" << true << "" << "";
        QTest::newRow("a folder inside") << "" << "d:data/Talvoren/Созвон 1/x" << "data/Talvoren/Созвон 1/x" << true
                                          << inside << "";
        QTest::newRow("inside through a link") << "" << "l:shortcut>data/Talvoren/Созвон 1" << "shortcut" << true
                                                << inside << "";
        QTest::newRow("a link in the library leading out") << "" << "d:elsewhere;l:data/Talvoren/out>elsewhere"
                                                            << "data/Talvoren/out" << true << inside << "";
        QTest::newRow("an ordinary folder") << "" << "d:disk" << "disk" << true << "" << "disk/Talvoren";
        QTest::newRow("a folder not yet there") << "" << "" << "new/place" << true << "" << "new/place/Talvoren";
        QTest::newRow("talvoren in lower case") << "" << "d:disk/talvoren" << "disk/talvoren" << true << ""
                                                 << "disk/talvoren/Talvoren";
        QTest::newRow("a Talvoren holding only a hidden file") << "" << "f:disk/Talvoren/.hidden" << "disk" << true
                                                                << occupied << "";
        QTest::newRow("an empty Talvoren, chosen itself") << "" << "d:disk/Talvoren" << "disk/Talvoren" << true << ""
                                                           << "disk/Talvoren";
        QTest::newRow("an empty Talvoren inside the chosen") << "" << "d:disk/Talvoren" << "disk" << true << ""
                                                              << "disk/Talvoren";
        QTest::newRow("a file named Talvoren") << "" << "f:disk/Talvoren" << "disk" << true << occupied << "";
        QTest::newRow("a link named Talvoren to an empty folder") << "" << "d:empty;l:disk/Talvoren>empty" << "disk"
                                                                   << true << occupied << "";
        const QString unwritable = LibraryLocation::unwritableText();
        QTest::newRow("a file in the way of the chosen folder") << "" << "f:disk" << "disk/inner" << true << unwritable
                                                               << "";
        QTest::newRow("a file in the way further up") << "" << "f:disk" << "disk/a/b/Talvoren" << true << unwritable
                                                     << "";
    }

    void chooseLibraryFolder()
    {
        QFETCH(QString, cause);
        QFETCH(QString, layout);
        QFETCH(QString, chosen);
        QFETCH(bool, asked);
        QFETCH(QString, problem);
        QFETCH(QString, pending);
        lay(layout);
        m_recording.started = cause == "started";
        m_recording.starting = cause == "starting";
        m_recording.saving = cause == "saving" ? 1 : 0;
        m_overridden = cause == "overridden";
        if (cause == "running")
            m_library->meetings().first()->setState(Meeting::State::running(QStringLiteral("audio"), 0.3));
        m_chooser->answer = chosen.isEmpty() ? std::nullopt : std::optional<QString>(home(chosen));

        auto location = this->location();
        choose(*location);
        QCOMPARE(m_chooser->requests.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_chooser->requests.first().accept, QString("Перенести сюда"));
            QCOMPARE(m_chooser->requests.first().title, QString("Встречи переедут в папку Talvoren внутри выбранной"));
            QCOMPARE(m_chooser->requests.first().start, m_home->path());
        }
        QCOMPARE(location->moveProblem().value_or(QString()), problem);
        QCOMPARE(location->pendingMove().value_or(QString()), pending.isEmpty() ? QString() : home(pending));
        // Nothing was changed on disk or stored by any of it.
        QVERIFY(QFileInfo(m_root + "/Созвон 1/meta.json").isFile());
        QVERIFY(!m_library->isMoving());
        QVERIFY(!Settings::movingLibrary());
    }

    void theNextAttemptStartsOverWithTheBusyCheck()
    {
        QVERIFY(QDir().mkpath(home("disk")));
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        QVERIFY(location->pendingMove());
        location->cancelMove();
        QVERIFY(!location->pendingMove());
        m_recording.starting = true;
        choose(*location);
        QCOMPARE(location->moveProblem(), std::optional<QString>(LibraryLocation::busyText()));
        QCOMPARE(m_chooser->requests.size(), 1);
        // A refusal is cleared by the next press.
        m_recording.starting = false;
        choose(*location);
        QVERIFY(!location->moveProblem());
    }

    void theButtonSaysWhyItIsOff()
    {
        auto location = this->location();
        QVERIFY(location->canMove());
        QCOMPARE(location->moveToolTip(), QString("Перенести все встречи в другую папку, например на внешний диск"));
        m_overridden = true;
        QVERIFY(!location->canMove());
        QCOMPARE(location->moveToolTip(), QString("Папку задаёт TALVOREN_LIBRARY или отладочный запуск"));
    }

    void theConfirmationNamesTheTarget()
    {
        QCOMPARE(LibraryLocation::confirmationTitle(home("disk/Talvoren")), QString("Перенести встречи в «~/disk/Talvoren»?"));
        QCOMPARE(LibraryLocation::confirmationTitle("/media/usb/Talvoren"), QString("Перенести встречи в «/media/usb/Talvoren»?"));
        QCOMPARE(LibraryLocation::confirmationMessage(),
                 QString("Все встречи, записи и словарь переедут туда целиком. Talvoren перезапустится. Если подключал "
                         "встречи к ИИ-агенту (MCP)\u00A0— обнови там путь."));
    }

    void aMoveStoresLogsAndRestarts_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::newRow("renamed on one file system") << false;
        QTest::newRow("copied as across file systems") << true;
    }

    void aMoveStoresLogsAndRestarts()
    {
        QFETCH(bool, forceCopy);
        m_moveOptions.forceCopy = forceCopy;
        const auto before = LibraryFixture::files(m_root);
        // The library's index cache lies outside it, under the name of its root.
        const QString cache = IndexCache::fileOf(m_root);
        QVERIFY(QFileInfo::exists(cache));
        QVERIFY(QDir().mkpath(home("disk/Talvoren")));
        m_chooser->answer = home("disk/");
        auto location = this->location();
        choose(*location);
        QCOMPARE(location->pendingMove(), std::optional<QString>(home("disk/Talvoren")));
        location->confirmMove();
        QVERIFY(!location->pendingMove());
        QVERIFY(m_library->isMoving());
        QTRY_COMPARE(m_relaunches, 1);

        const QString target = home("disk/Talvoren");
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(target));
        QCOMPARE(m_log->take(), QStringList{"папка встреч перенесена: " + m_root + " → " + target});
        QVERIFY(!QFileInfo::exists(m_root));
        QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(target)));
        QVERIFY(!Settings::movingLibrary());
        // Whole, with the record of the library's own recording pointing at the new place.
        QCOMPARE(LibraryFixture::files(target), before);
        QVERIFY(Meta::read(target + "/Созвон 1/meta.json")->source.startsWith(target + "/"));
        // Until the restart nothing starts in the library.
        QVERIFY(m_library->isMoving());
        QVERIFY(!location->moveProblem());
        // The old place's cache would never be opened again: it goes.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QTRY_VERIFY(!QFileInfo::exists(cache + suffix));
    }

    void aFailureHalfWayKeepsTheLibraryWhole_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("told");    // how the problem shown ends
        QTest::addColumn<QString>("logged");  // the log's line, the system's words at its end
        QTest::newRow("a copy refused half-way") << "copy" << "" << "";
        // A network or FUSE disk that takes every write and tells only at the sync.
        QTest::newRow("the disk full at a file's sync") << "sync" << ": диск заполнен" << qt_error_string(ENOSPC);
    }

    void aFailureHalfWayKeepsTheLibraryWhole()
    {
        QFETCH(QString, failure);
        QFETCH(QString, told);
        QFETCH(QString, logged);
        int copies = 0;
        m_moveOptions.forceCopy = true;
        if (failure == u"copy")
            m_moveOptions.fault = [&copies](const QString &step) { return step != "copy" || ++copies <= 3; };
        const QString glossary = LibraryMove::copyFolder(home("disk/Talvoren")) + "/glossary.txt.";
        const auto refusing = qScopeGuard([] { DiskSync::setFault(nullptr); });
        if (failure == u"sync") {
            DiskSync::setFault([glossary](DiskSync::Step step, const QString &path) {
                return step == DiskSync::Step::Sync && path.startsWith(glossary) ? ENOSPC : 0;
            });
        }
        const auto before = LibraryFixture::files(m_root);
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        location->confirmMove();
        QTRY_VERIFY(!m_library->isMoving());
        QVERIFY(location->moveProblem());
        QVERIFY(location->moveProblem()->startsWith("Не удалось скопировать"));
        if (!told.isEmpty())
            QCOMPARE(*location->moveProblem(), "Не удалось скопировать " + m_root + "/glossary.txt" + told);
        QCOMPARE(m_relaunches, 0);
        QVERIFY(!Settings::libraryFolder());
        QVERIFY(!Settings::movingLibrary());
        const QStringList lines = m_log->take();
        if (logged.isEmpty())
            QVERIFY(lines.isEmpty());
        else
            QCOMPARE(lines, QStringList{"папка встреч не скопировалась: " + m_root + "/glossary.txt: " + logged});
        QCOMPARE(LibraryFixture::files(m_root), before);
        QVERIFY(!QFileInfo::exists(home("disk/Talvoren")));
        QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(home("disk/Talvoren"))));
        QVERIFY(location->canMove());
        // The library stays where it was, and so does its cache.
        WorkPools::bulk()->waitForDone();
        QVERIFY(QFileInfo::exists(IndexCache::fileOf(m_root)));
    }

    void theRoomOnAnotherDiskIsMeasuredBeforeAsking_data()
    {
        QTest::addColumn<qint64>("diskSize");
        QTest::addColumn<bool>("fits");
        // The length of a recording that is mostly a hole (a recorder's preallocated file), 0 none.
        QTest::addColumn<qint64>("sparse");
        QTest::newRow("a disk too small for the library") << qint64(64 * 1024) << false << qint64(0);
        QTest::newRow("a disk with room") << qint64(512) * 1024 * 1024 << true << qint64(0);
        QTest::newRow("a sparse recording longer than the disk") << qint64(64) * 1024 * 1024 << true
                                                                 << qint64(256) * 1024 * 1024;
    }

    // A library moving to another disk is copied there: the room it needs is measured before the
    // person is asked, and a disk too small is refused with both sizes, nothing changed. One that
    // has room takes the whole library.
    void theRoomOnAnotherDiskIsMeasuredBeforeAsking()
    {
        QFETCH(qint64, diskSize);
        QFETCH(bool, fits);
        QFETCH(qint64, sparse);
        FullDisk disk(diskSize);
        if (!disk.mounted())
            QSKIP("this process may not mount a file system");
        QVERIFY(writeFile(m_root + "/Созвон 1/audio.m4a", QByteArray(200 * 1024, 'a')));
        const auto before = LibraryFixture::files(m_root);
        // Measured and copied as it lies on the disk; never read whole here.
        const QString long_ = "/Созвон 1/long.wav";
        if (sparse > 0) {
            QFile file(m_root + long_);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(64 * 1024, 'w')), 64 * 1024);
            QVERIFY(file.resize(sparse));
            file.close();
            if (Library::size({m_root + long_}) >= sparse / 2)
                QSKIP("this file system keeps no holes");
        }
        const QString target = disk.file("Talvoren");
        m_chooser->answer = disk.path();
        auto location = this->location();
        location->chooseLibraryFolder();
        // Measured off the GUI thread; nothing more can be pressed meanwhile.
        QVERIFY(location->isChecking());
        QVERIFY(!location->canMove());
        QTRY_VERIFY(!location->isChecking());
        QVERIFY(location->canMove());
        const LibraryMove::Room room = LibraryMove::room(m_root, target);
        QCOMPARE(room.fits(), fits);
        if (!fits) {
            QCOMPARE(location->moveProblem(), std::optional<QString>(LibraryLocation::noRoomText(room)));
            QCOMPARE(*location->moveProblem(),
                     QString("Там не хватит места: встречи занимают %1, с запасом нужно %2, а свободно %3 — выбери другое место")
                         .arg(Locale::byteCount(room.size), Locale::byteCount(room.needed), Locale::byteCount(*room.free)));
            QVERIFY(room.size >= 200 * 1024);
            QVERIFY(!location->pendingMove());
            QCOMPARE(LibraryFixture::files(m_root), before);
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(!Settings::movingLibrary());
            return;
        }
        QVERIFY(!location->moveProblem());
        QCOMPARE(location->pendingMove(), std::optional<QString>(target));
        location->confirmMove();
        QTRY_VERIFY(m_relaunches == 1 || location->moveProblem());
        QCOMPARE(location->moveProblem(), std::optional<QString>());
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(target));
        if (sparse > 0) {
            QCOMPARE(QFileInfo(target + long_).size(), sparse);
            QVERIFY(Library::size({target + long_}) < diskSize / 2);
            QVERIFY(QFile::remove(target + long_));
        }
        QCOMPARE(LibraryFixture::files(target), before);
        QVERIFY(!QFileInfo::exists(m_root));
    }

    // Someone saves a file into the old library, or changes one, while it is copied to another
    // disk: the move ends, but that file stays in the old place, and so does the old folder with
    // it; the log names it, and the page says where it is and waits for the person to restart
    // the program, for a restart would hide it.
    void whatComesIntoTheOldPlaceMeanwhileStaysThere_data()
    {
        QTest::addColumn<QString>("file");  // in the library
        QTest::addColumn<QString>("why");   // the log's words
        QTest::newRow("a new file") << "/Созвон 1/notes.md" << "появилось во время переноса";
        QTest::newRow("a changed file") << "/glossary.txt" << "изменилось во время переноса";
    }

    void whatComesIntoTheOldPlaceMeanwhileStaysThere()
    {
        QFETCH(QString, file);
        QFETCH(QString, why);
        const QString later = m_root + file;
        const QByteArray bytes = "Позвонить Ане\n";
        m_moveOptions.forceCopy = true;
        m_moveOptions.fault = [later, bytes](const QString &step) {
            if (step == u"place")
                writeFile(later, bytes);
            return true;
        };
        const auto before = LibraryFixture::files(m_root);
        const QString target = home("disk/Talvoren");
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        location->confirmMove();
        QTRY_VERIFY(location->moveProblem());
        QCOMPARE(location->moveProblem(), std::optional<QString>(LibraryLocation::leftBehindText(m_root)));
        QVERIFY(location->moveProblem()->startsWith("Встречи перенесены, но в старой папке «"));
        QCOMPARE(m_relaunches, 0);
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(target));
        QVERIFY(!Settings::movingLibrary());
        QVERIFY(m_library->isMoving());
        QCOMPARE(LibraryFixture::files(target), before);
        QCOMPARE(LibraryFixture::files(m_root), (QMap<QString, QByteArray>{{file, bytes}}));
        QCOMPARE(m_log->take(), (QStringList{"папка встреч перенесена: " + m_root + " → " + target,
                                            "папка встреч: оставлено в старой папке: " + later + ": " + why}));
        // A page built later still says it.
        auto later_ = this->location();
        QCOMPARE(later_->moveProblem(), location->moveProblem());
    }

    void somethingPutAtTheTargetMeanwhileIsNeverDeleted()
    {
        QVERIFY(QDir().mkpath(home("disk/Talvoren")));
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        QVERIFY(location->pendingMove());
        // While the confirmation stands open, someone puts a file there.
        QVERIFY(writeFile(home("disk/Talvoren/notes.txt"), "someone's"));
        location->confirmMove();
        QTRY_VERIFY(!m_library->isMoving());
        QVERIFY(location->moveProblem());
        QCOMPARE(LibraryFixture::files(home("disk/Talvoren")), (QMap<QString, QByteArray>{{"/notes.txt", "someone's"}}));
        QVERIFY(QFileInfo(m_root + "/Созвон 1/meta.json").isFile());
        QVERIFY(!Settings::libraryFolder());
        QCOMPARE(m_relaunches, 0);
    }

    void aRecordingBegunDuringTheConfirmationHoldsTheMoveBack()
    {
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        QVERIFY(location->pendingMove());
        m_recording.started = true;
        location->confirmMove();
        QCOMPARE(location->moveProblem(), std::optional<QString>(LibraryLocation::busyText()));
        QVERIFY(!m_library->isMoving());
        QVERIFY(QFileInfo::exists(m_root));
        QVERIFY(!Settings::libraryFolder());
    }

    void nothingStartsInTheLibraryWhileItMoves()
    {
        QSemaphore entered;
        QSemaphore release;
        m_place = [&](const QString &from, const QString &to) {
            entered.release();
            release.acquire();
            return LibraryMove::place(from, to);
        };
        int pumps = 0;
        m_library->setQueue([&pumps] { ++pumps; });
        RecorderOptions options;
        options.captures = std::make_shared<FakeCaptureFactory>();
        options.audio = std::make_shared<FakeAudioSystem>();
        options.testRun = true;
        options.sandbox = true;
        options.bridgePort = 0;
        Recorder recorder(*m_library, options);

        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        location->confirmMove();
        QVERIFY(entered.tryAcquire(1, 10000));
        // Before any file moves, the next start knows where the library was going; it is not
        // the library's folder yet.
        QCOMPARE(Settings::movingLibrary(), std::optional<Settings::MovingLibrary>(Settings::MovingLibrary{m_root, home("disk/Talvoren")}));
        QVERIFY(!Settings::libraryFolder());
        m_library->pump();
        QCOMPARE(pumps, 0);
        recorder.start();
        QVERIFY(!recorder.starting());
        QVERIFY(!recorder.startedAt());
        // An edit made meanwhile is refused and said so, not lost with the old folder.
        m_library->meetings().first()->saveNotes("Записать итоги");
        QCOMPARE(m_library->notice(), std::optional<QString>(Library::movingText()));
        QVERIFY(!QFileInfo::exists(m_root + "/Созвон 1/notes.md"));
        // The page may go away meanwhile: the move still ends, is stored and restarts.
        location.reset();
        release.release();
        QTRY_COMPARE(m_relaunches, 1);
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(home("disk/Talvoren")));
        // The old folder is gone: nothing starts until the restart.
        m_library->pump();
        QCOMPARE(pumps, 0);
        recorder.start();
        QVERIFY(!recorder.starting());
    }

    void aMoveWaitsForACorrectionBeingWritten_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::newRow("renamed on one file system") << false;
        QTest::newRow("copied as across file systems") << true;
    }

    // A correction of a long transcript is still being written when the move is confirmed: the
    // move waits for it, so the correction the page shows is in the library at its new place,
    // and nothing is refused meanwhile.
    void aMoveWaitsForACorrectionBeingWritten()
    {
        QFETCH(bool, forceCopy);
        m_moveOptions.forceCopy = forceCopy;
        Meeting *meeting = m_library->meetings().first();
        const QString name = QFileInfo(meeting->folder()).fileName();
        QVERIFY(LongTranscripts::writeThreeHours(meeting->folder() + "/segments.json"));
        const std::optional<Meeting::Transcript> read = Meeting::readTranscript(meeting->folder());
        QVERIFY(read);
        meeting->load(read->turns, read->index);
        const Turn turn = meeting->turns().at(1);
        const QString corrected = QStringLiteral("Исправлено: ") + turn.text;
        bool writtenFirst = false;
        m_place = [&](const QString &from, const QString &to) {
            const std::optional<QList<Segment>> there = Segment::read(from + "/" + name + "/segments.json");
            writtenFirst = there && Turns::turns(*there).value(1).text == corrected;
            return LibraryMove::place(from, to, m_moveOptions);
        };

        QVERIFY(meeting->edit({{turn, corrected}}));
        QVERIFY(SegmentsWriter::of(*meeting)->isWriting());
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        QVERIFY(location->pendingMove());
        location->confirmMove();
        // Under way for the page, while the library still takes the correction.
        QVERIFY(location->isMoving());
        QVERIFY(!location->canMove());
        QTRY_COMPARE_WITH_TIMEOUT(m_relaunches, 1, 60000);
        QVERIFY(writtenFirst);
        QCOMPARE(meeting->turns().at(1).text, corrected);
        QVERIFY(!m_library->notice());
        const QString target = home("disk/Talvoren");
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(target));
        const std::optional<QList<Segment>> moved = Segment::read(target + "/" + name + "/segments.json");
        QVERIFY(moved);
        QCOMPARE(Turns::turns(*moved).value(1).text, corrected);
        QVERIFY(!QFileInfo::exists(m_root));
    }

    void aRestartThatCannotBeginKeepsTheProgramHeldBack()
    {
        m_relaunchWorks = false;
        int pumps = 0;
        m_library->setQueue([&pumps] { ++pumps; });
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        location->confirmMove();
        QTRY_COMPARE(m_relaunches, 1);
        QTRY_COMPARE(location->moveProblem(), std::optional<QString>(LibraryLocation::relaunchFailedText()));
        QCOMPARE(LibraryLocation::relaunchFailedText(),
                 QString("Встречи перенесены. Перезапусти Talvoren, чтобы открыть их на новом месте."));
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(home("disk/Talvoren")));
        QVERIFY(m_library->isMoving());
        QVERIFY(!location->canMove());
        m_library->pump();
        QCOMPARE(pumps, 0);
        // A page built later still says so.
        auto later = this->location();
        QCOMPARE(later->moveProblem(), std::optional<QString>(LibraryLocation::relaunchFailedText()));
        QVERIFY(!later->canMove());
    }

    void processingResumesAfterAFailedMove()
    {
        m_place = [](const QString &, const QString &) {
            LibraryMove::Placed placed;
            placed.error = "Нет места на диске";
            return placed;
        };
        int pumps = 0;
        m_library->setQueue([&pumps] { ++pumps; });
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        location->confirmMove();
        QTRY_VERIFY(!m_library->isMoving());
        QCOMPARE(location->moveProblem(), std::optional<QString>("Нет места на диске"));
        QCOMPARE(pumps, 1);
        QVERIFY(!Settings::movingLibrary());
        // Edits are kept again.
        m_library->meetings().first()->saveNotes("Записать итоги");
        QCOMPARE(LibraryFixture::files(m_root).value("/Созвон 1/notes.md"), QByteArray("Записать итоги"));
    }

    void aMoveCutOffAtAnyStepOpensWholeAtTheNextStart_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("atNewPlace");
        QTest::addColumn<QString>("logged");
        const QString finished = "прерванный перенос папки встреч завершён";
        const QString undone = "прерванный перенос папки встреч отменён";
        QTest::newRow("renamed: the move just stored") << false << "pending" << 1 << false << undone;
        QTest::newRow("renamed: before the rename") << false << "rename" << 1 << false << undone;
        QTest::newRow("renamed: records half re-pointed") << false << "record" << 2 << true << finished;
        QTest::newRow("renamed: before the new place is stored") << false << "placed" << 1 << true << finished;
        QTest::newRow("renamed: the new place stored") << false << "stored" << 1 << true << finished;
        QTest::newRow("renamed: before the restart") << false << "relaunch" << 1 << true << "";
        QTest::newRow("copied: the move just stored") << true << "pending" << 1 << false << undone;
        QTest::newRow("copied: half-way through the files") << true << "copy" << 7 << false << undone;
        QTest::newRow("copied: records half re-pointed") << true << "record" << 2 << false << undone;
        QTest::newRow("copied: before taking the target's name") << true << "place" << 1 << false << undone;
        QTest::newRow("copied: before the new place is stored") << true << "placed" << 1 << true << finished;
        QTest::newRow("copied: the new place stored") << true << "stored" << 1 << true << finished;
        QTest::newRow("copied: the old place half removed") << true << "remove" << 3 << true << finished;
        QTest::newRow("copied: before the restart") << true << "relaunch" << 1 << true << "";
    }

    void aMoveCutOffAtAnyStepOpensWholeAtTheNextStart()
    {
        QFETCH(bool, forceCopy);
        QFETCH(QString, step);
        QFETCH(int, nth);
        QFETCH(bool, atNewPlace);
        QFETCH(QString, logged);
        layLibrary();
        const auto before = LibraryFixture::files(m_root);
        std::atomic<int> reached{0};
        std::atomic<bool> stopped{false};
        m_moveOptions.forceCopy = forceCopy;
        m_moveOptions.carryOn = [&](const QString &at) {
            if (at != step || ++reached < nth)
                return true;
            stopped = true;
            return false;
        };
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        location->confirmMove();
        QTRY_VERIFY(stopped);
        // The program dies there: nothing of the move runs on.
        WorkPools::longWork()->waitForDone();
        location.reset();
        QCOMPARE(m_relaunches, 0);
        startsWhole(before, atNewPlace, logged);
    }

    // A full or read-only home: the settings file takes no write from before the move, or from
    // just before the new place is stored, while the move goes on or where the program dies.
    // The library stays whole where it was, the page says why, and a start then (the file still
    // stuck, and again once it takes writes) lists every meeting.
    void aSettingsFileThatTakesNoWriteKeepsTheLibraryWhole_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("dies");
        QTest::addColumn<QString>("logged");
        const QString undone = "прерванный перенос папки встреч отменён";
        QTest::newRow("renamed: stuck before the move") << false << "" << false << "";
        QTest::newRow("renamed: stuck before the new place is stored") << false << "placed" << false << undone;
        QTest::newRow("renamed: stuck and killed before the new place is stored") << false << "placed" << true << undone;
        QTest::newRow("copied: stuck before the move") << true << "" << false << "";
        QTest::newRow("copied: stuck before the new place is stored") << true << "placed" << false << undone;
        QTest::newRow("copied: stuck and killed before the new place is stored") << true << "placed" << true << undone;
    }

    void aSettingsFileThatTakesNoWriteKeepsTheLibraryWhole()
    {
        QFETCH(bool, forceCopy);
        QFETCH(QString, step);
        QFETCH(bool, dies);
        QFETCH(QString, logged);
        layLibrary();
        const auto before = LibraryFixture::files(m_root);
        const QStringList every{"Импорт (без записи)", "Созвон 1", "Созвон 2", "Созвон 3"};
        std::unique_ptr<UnwritableFile> stuck;
        const auto makeStuck = [&] {
            stuck = std::make_unique<UnwritableFile>(home(".config/Talvoren/Talvoren.conf"));
        };
        if (step.isEmpty())
            makeStuck();
        bool stopped = false;
        m_moveOptions.forceCopy = forceCopy;
        m_moveOptions.carryOn = [&](const QString &at) {
            // Only the steps of the GUI thread are named here.
            if (at != step || stuck)
                return true;
            makeStuck();
            stopped = dies;
            return !dies;
        };
        m_chooser->answer = home("disk");
        auto location = this->location();
        choose(*location);
        QVERIFY(location->pendingMove());
        location->confirmMove();
        if (dies) {
            QTRY_VERIFY(stopped);
        } else {
            QTRY_VERIFY(location->moveProblem());
        }
        QVERIFY(stuck);
        if (!stuck->held())
            QSKIP("this file system cannot make a file immutable");
        if (!dies) {
            QCOMPARE(location->moveProblem(), std::optional<QString>(LibraryLocation::settingsUnwritableText()));
            QCOMPARE(LibraryLocation::settingsUnwritableText(), QString("Настройки не сохраняются — перенос отменён"));
            QVERIFY(!m_library->isMoving());
            QVERIFY(location->canMove());
            QCOMPARE(LibraryFixture::files(m_root), before);
            QVERIFY(!QFileInfo::exists(home("disk/Talvoren")));
            QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(home("disk/Talvoren"))));
            QCOMPARE(Settings::libraryFolder(), std::optional<QString>(m_root));
            const QStringList lines = m_log->take();
            QVERIFY2(lines.filter("перенос папки встреч отменён: настройки не сохраняются").size() == 1,
                     qPrintable(lines.join('\n')));
            QVERIFY2(lines.filter("перенесена").isEmpty(), qPrintable(lines.join('\n')));
        }
        QCOMPARE(m_relaunches, 0);

        // A start while the file still takes nothing.
        m_library.reset();
        location.reset();
        WorkPools::longWork()->waitForDone();
        Defaults::resetStandard();
        {
            QObject context;
            const QFuture<void> settled = UnfinishedMove::settle(&context);
            QTRY_VERIFY(settled.isFinished());
        }
        QCOMPARE(Settings::libraryFolder(), std::optional<QString>(m_root));
        QCOMPARE(meetingsAt(m_root), every);
        QCOMPARE(LibraryFixture::files(m_root), before);
        QVERIFY(!QFileInfo::exists(home("disk/Talvoren")));

        // And once it takes writes again.
        stuck->release();
        startsWhole(before, false, logged);
    }

    void aMoveKilledForRealOpensWholeAtTheNextStart_data()
    {
        QTest::addColumn<bool>("forceCopy");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("atNewPlace");
        // The settings file takes no write at the next start (a full or read-only home): the
        // library the move had placed goes back where the settings still say.
        QTest::addColumn<bool>("stuckAtStart");
        QTest::newRow("renamed: records half re-pointed") << false << "record" << 2 << true << false;
        QTest::newRow("copied: half-way through the files") << true << "copy" << 7 << false << false;
        QTest::newRow("copied: before taking the target's name") << true << "place" << 1 << false << false;
        QTest::newRow("copied: the old place half removed") << true << "remove" << 3 << true << false;
        QTest::newRow("renamed: before the new place is stored, stuck at the start") << false << "placed" << 1 << false << true;
        QTest::newRow("copied: before the new place is stored, stuck at the start") << true << "placed" << 1 << false << true;
    }

    void aMoveKilledForRealOpensWholeAtTheNextStart()
    {
        QFETCH(bool, forceCopy);
        QFETCH(QString, step);
        QFETCH(int, nth);
        QFETCH(bool, atNewPlace);
        QFETCH(bool, stuckAtStart);
        layLibrary();
        const auto before = LibraryFixture::files(m_root);
        m_library.reset();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childOrder, QStringList{step, QString::number(nth), forceCopy ? "copy" : "rename", m_root,
                                                   home("disk/Talvoren")}
                                           .join('\n'));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"tst_librarylocation", "targetFor"});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        while (!said.contains("\nreached\n") && child.state() == QProcess::Running && child.waitForReadyRead(30000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("\nreached\n"), child.readAllStandardError().constData());
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        if (stuckAtStart) {
            UnwritableFile stuck(home(".config/Talvoren/Talvoren.conf"));
            if (!stuck.held())
                QSKIP("this file system cannot make a file immutable");
            Defaults::resetStandard();
            m_log->take();
            QObject context;
            const QFuture<void> settled = UnfinishedMove::settle(&context);
            QTRY_VERIFY(settled.isFinished());
            QCOMPARE(Settings::libraryFolder(), std::optional<QString>(m_root));
            QCOMPARE(LibraryFixture::files(m_root), before);
            QCOMPARE(meetingsAt(m_root), QStringList({"Импорт (без записи)", "Созвон 1", "Созвон 2", "Созвон 3"}));
            QVERIFY(!QFileInfo::exists(home("disk/Talvoren")));
            QVERIFY(m_log->take().contains("прерванный перенос папки встреч отменён: настройки не сохраняются, встречи остались в "
                                           + m_root));
        }
        startsWhole(before, atNewPlace, atNewPlace ? "прерванный перенос папки встреч завершён"
                                                   : "прерванный перенос папки встреч отменён");
    }

    void targetFor_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("target");
        QTest::newRow("any folder") << "/media/disk" << "/media/disk/Talvoren";
        QTest::newRow("a trailing slash") << "/media/disk/" << "/media/disk/Talvoren";
        QTest::newRow("Talvoren itself") << "/media/Talvoren" << "/media/Talvoren";
        QTest::newRow("other case") << "/media/TALVOREN" << "/media/TALVOREN/Talvoren";
        QTest::newRow("dot segments") << "/media/x/../disk" << "/media/disk/Talvoren";
        QTest::newRow("the root folder") << "/" << "/Talvoren";
    }

    void targetFor()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, target);
        QCOMPARE(LibraryLocation::targetFor(chosen), target);
    }
};

QTEST_MAIN(TestLibraryLocation)
#include "tst_librarylocation.moc"
