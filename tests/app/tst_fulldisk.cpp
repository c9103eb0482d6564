// Every loop of the program that copies or writes a file whole, onto a real disk that fills up:
// a small tmpfs left with a few kilobytes (the write is cut short half-way) or with nothing (it
// is refused outright); and onto a disk that takes every write and refuses only at the file's
// sync or close, as a network or FUSE file system tells of a full disk or a quota. Nothing
// half-written is ever taken for done: no new file stands at the target, the earlier one there
// is kept byte for byte, the person is told the disk is full in the program's words, and the log
// keeps the system's.
#include "clipfixture.h"
#include "clips/clipart.h"
#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "clips/clipwork.h"
#include "editablemeeting.h"
#include "fakeaudiosystem.h"
#include "fakecapturefactory.h"
#include "fulldisk.h"
#include "library/export.h"
#include "library/librarymove.h"
#include "library/meeting.h"
#include "mainwindow/emptylibrary.h"
#include "menubar/trayadapters.h"
#include "recording/bridge/extensionlink.h"
#include "recording/recorder.h"
#include "recording/recordings.h"
#include "recording/recovery.h"
#include "libraryfixture.h"
#include "loglines.h"
#include "recording/handover.h"
#include "services/defaults.h"
#include "services/log.h"
#include "services/newfile.h"
#include "services/settings.h"
#include "services/writereason.h"
#include "testaudio.h"
#include "testenv.h"
#include "testmain.h"
#include "unwritablefile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <tuple>

namespace {

// Picks the branch of refusedWrite(). HandOver has no comparison of its own there: it is what the
// final else handles, so a new value added here would run as a hand-over until it gets its own
// branch.
enum class Loop { Clip, LibraryCopy, Export, HandOver };

constexpr qint64 KiB = 1024;

// An unreadable file and an empty one both give an empty array. In filesIn() the name still stands
// as a key, so a file that vanishes is told apart from one that is empty.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the missing parent folders first, so callers can name a path several levels deep, and
// replaces what the file held before.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Bytes that no file system can squeeze.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The state must start at anything but zero, since shifts and xors of zero give zero for ever.
    // The seed is fixed, so two calls with the same size give the same bytes and a failure can be
    // repeated.
    quint32 state = 2463534242u;
    for (char &byte : bytes) {
        // One xorshift step on 32 bits, which never leads from a non-zero state to zero. Only the
        // low byte of each state goes into the output.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

// Every file under `folder` by its path there, hidden ones included, with its bytes; the disk's
// own filler left out.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    // The snapshot that the tests take before and after a refused write. One comparison of two
    // maps covers a new file, a lost file and a changed byte. Folders are not listed, so an empty
    // folder left behind has to be looked for separately.
    QMap<QString, QByteArray> out;
    // Without Hidden, dot files such as the recording's .writing would be missing from the
    // snapshots, and a temporary file under a dotted name would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The extra one drops the slash after the folder, so `folder` must come without a trailing
        // slash: for "/mnt/d" and "/mnt/d/a/b" the cut is at 7 and the name is "a/b".
        const QString name = path.mid(folder.size() + 1);
        // The filler appears between the two snapshots, when the disk is filled, and would make
        // them differ. The name is relative, so only a filler at the top of `folder` is left out.
        if (name != QLatin1String(".filler"))
            out.insert(name, contents(path));
    }
    return out;
}

} // namespace

// Needed for addColumn() and QFETCH() to carry these types. The macro specialises a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Loop)
Q_DECLARE_METATYPE(DiskSync::Step)

class TestFullDisk : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Lies inside m_home, so it is made after the home and dropped before it, both in init() and
    // cleanup() and by the order of the members.
    std::unique_ptr<LogLines> m_log;
    // Loaded once for the whole run, unlike the other members, which init() and cleanup() renew
    // for each data row.
    std::optional<ClipArt> m_art;
    // The meeting that clipFrame() cuts its clip from. It is a member so that it lives on after
    // that method returns, until cleanup() drops it.
    std::unique_ptr<EditableMeeting> m_clipped;

    // The clip of a short turn, rendered as `size` bytes of noise.
    std::optional<ClipFrame> clipFrame(qsizetype size)
    {
        const Turn turn = ClipFixture::turn(0, QStringLiteral("раз два три"), {2.0, 2.6, 5.0});
        m_clipped = ClipFixture::meeting(m_home->file(QStringLiteral("clipped")), {turn});
        const std::optional<Clip::Source> source = Clip::Source::make(*m_clipped, turn);
        if (!source)
            return std::nullopt;
        // Stands in for the real rendering: it writes noise where the clip is asked for, so no
        // video is encoded and the size is known exactly. `size` is captured by value because the
        // function runs after clipFrame() has returned. It is installed globally, and cleanup()
        // takes it out again.
        ClipWork::setExport([size](const ClipFrame &, const QString &to, const std::function<void(double)> &,
                                   std::stop_token) {
            // A short or refused write must come out as the exporter's own failure; returning
            // normally would report a rendered clip.
            if (!write(to, noise(size)))
                throw ClipExport::Failure(ClipExport::Failure::Kind::File, QStringLiteral("не пишется"));
        });
        // The range runs from 0 to the source's full count, so the clip takes in the whole turn.
        return ClipFrame::make(source->fit({0, source->count()}, true)->clip, *m_art);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the test functions, which is why clipFrame() can
        // dereference m_art without asking.
        m_art = ClipArt::load();
        QVERIFY(m_art);
    }

    void init()
    {
        // Qt Test calls this before each data row, not just each function, so no row sees the
        // home, settings or log of the one before. The home comes first because the log's path is
        // taken from it.
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_log = std::make_unique<LogLines>(m_home->file(QStringLiteral("Talvoren.log")));
    }

    void cleanup()
    {
        ClipWork::setExport(nullptr);
        m_clipped.reset();
        m_log.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void aWriteTheDiskCutsShortCommitsNothing_data()
    {
        QTest::addColumn<Loop>("loop");
        QTest::addColumn<bool>("earlier");  // an earlier file stands at the target
        QTest::addColumn<qint64>("left");   // room left on the disk
        // Two amounts of room by six cases make twelve rows. The zero is cast because a braced
        // list in a range-for needs one type for its elements, and 8 * KiB is a qint64.
        for (const qint64 left : {8 * KiB, qint64(0)}) {
            const char *how = left > 0 ? "cut short" : "refused";
            QTest::addRow("clip saved, %s", how) << Loop::Clip << false << left;
            QTest::addRow("clip saved over an earlier one, %s", how) << Loop::Clip << true << left;
            // The library copy and the hand-over have no row with an earlier file, since their
            // branches of refusedWrite() do not read that flag.
            QTest::addRow("library copied to the disk, %s", how) << Loop::LibraryCopy << false << left;
            QTest::addRow("meeting exported, %s", how) << Loop::Export << false << left;
            QTest::addRow("meeting exported over its earlier file, %s", how) << Loop::Export << true << left;
            QTest::addRow("recording handed over, %s", how) << Loop::HandOver << false << left;
        }
    }

    void aWriteTheDiskCutsShortCommitsNothing()
    {
        QFETCH(Loop, loop);
        QFETCH(bool, earlier);
        QFETCH(qint64, left);
        FullDisk disk(1024 * KiB);
        if (!disk.mounted())
            QSKIP("this process may not mount a file system");
        // Filling is passed as a function and not done here: the branch first has to lay its files
        // on the disk and take its snapshot, which needs room, and only then calls it. The lambda
        // holds the disk by reference, which is enough because it is called before refusedWrite()
        // returns.
        refusedWrite(loop, earlier, disk.path(), true, [&disk, left] { return disk.fill(left); }, ENOSPC);
    }

    void aDiskThatRefusesAtTheSyncOrCloseCommitsNothing_data()
    {
        QTest::addColumn<Loop>("loop");
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<DiskSync::Step>("step");
        QTest::addColumn<int>("code");
        // One refusal per step, with different codes, so that a loop which checks its sync but
        // ignores the result of its close fails the second set of rows. With the six cases below
        // this makes twelve rows.
        const QList<std::tuple<DiskSync::Step, int, const char *>> refusals{
            {DiskSync::Step::Sync, ENOSPC, "the sync finds the disk full"},
            {DiskSync::Step::Close, EDQUOT, "the close finds the quota spent"},
        };
        for (const auto &[step, code, how] : refusals) {
            QTest::addRow("clip saved, %s", how) << Loop::Clip << false << step << code;
            QTest::addRow("clip saved over an earlier one, %s", how) << Loop::Clip << true << step << code;
            QTest::addRow("library copied to the disk, %s", how) << Loop::LibraryCopy << false << step << code;
            QTest::addRow("meeting exported, %s", how) << Loop::Export << false << step << code;
            QTest::addRow("meeting exported over its earlier file, %s", how) << Loop::Export << true << step << code;
            QTest::addRow("recording handed over, %s", how) << Loop::HandOver << false << step << code;
        }
    }

    void aDiskThatRefusesAtTheSyncOrCloseCommitsNothing()
    {
        QFETCH(Loop, loop);
        QFETCH(bool, earlier);
        QFETCH(DiskSync::Step, step);
        QFETCH(int, code);
        // A plain folder in the test's home, so no mount is needed and nothing is skipped. It
        // shares the home's file system, hence the `false` for otherDisk below.
        QTemporaryDir disk(m_home->file(QStringLiteral("disk-XXXXXX")));
        QVERIFY(disk.isValid());
        // The closing slash limits the fault to paths inside the folder: without it a neighbour
        // whose name merely begins with the same characters would be refused as well.
        const QString place = disk.path() + u'/';
        // The fault is global to the process. The guard is declared after the folder, so it lifts
        // the fault before the folder is removed, whichever way the function ends.
        const auto refusing = qScopeGuard([] { DiskSync::setFault(nullptr); });
        refusedWrite(loop, earlier, disk.path(), false, [place, step, code] {
            // Zero lets the step go ahead. The code is returned only when both the step and the
            // place match, so syncs and closes in the test's home work as usual.
            DiskSync::setFault([place, step, code](DiskSync::Step at, const QString &path) {
                return at == step && path.startsWith(place) ? code : 0;
            });
            return true;
        }, code);
    }

    void aRecoveryTheDiskRefusesIsSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("left");
        // The name carries a date and a time of day, which "old take" lacks; the two kinds of name
        // are recovered differently, and the log check below depends on it.
        const QString dated = QStringLiteral("Созвон 05.03.2026 14-07-09");
        QTest::newRow("a recording with its times, the mix cut short") << dated << 8 * KiB;
        QTest::newRow("a recording with its times, no room at all") << dated << qint64(0);
        QTest::newRow("a folder without times, mixed bare") << QStringLiteral("old take") << qint64(0);
    }

    // A recording that an earlier run left unfinished, found at the launch on a disk that has no
    // room for its mix: the tracks stay as they are and nothing half-mixed stays beside them; the
    // log says why in the mix's words, and the page that shows the empty library says it in the
    // person's; the next launch, with room again, finishes it.
    void aRecoveryTheDiskRefusesIsSaid()
    {
        QFETCH(QString, name);
        QFETCH(qint64, left);
        FullDisk disk(2048 * KiB);
        if (!disk.mounted())
            QSKIP("this process may not mount a file system");
        const QString root = disk.file(QStringLiteral("library"));
        const QString folder = QDir(root).filePath(QStringLiteral("Записи/") + name);
        QVERIFY(QDir().mkpath(folder));
        // The lock file a recording leaves, which the recovery takes.
        QVERIFY(write(QDir(folder).filePath(QStringLiteral(".writing")), QByteArray()));
        QVERIFY(TestAudio::make(QDir(folder).filePath(QStringLiteral("system.aac")), QStringLiteral("sine=frequency=440"), 8));
        QVERIFY(TestAudio::make(QDir(folder).filePath(QStringLiteral("mic.aac")), QStringLiteral("sine=frequency=660"), 8));
        // The lock file is in this snapshot, so the comparison after the failure also demands that
        // .writing is still there for the next launch to find.
        const QMap<QString, QByteArray> before = filesIn(disk.path());
        QVERIFY(disk.fill(left));
        // Drops what the log holds so far, so that the first line read later is the recovery's
        // own.
        m_log->take();

        Library library(LibraryFixture::options(root));
        Defaults store(m_home->file(QStringLiteral("recorder.conf")));
        ExtensionLink extension(&store);
        // Called twice on the same library to play two runs of the program. The options hold plain
        // pointers to the store and the extension, which are declared earlier and so outlive both
        // recorders.
        const auto launch = [&] {
            RecorderOptions options;
            options.captures = std::make_shared<FakeCaptureFactory>();
            options.audio = std::make_shared<FakeAudioSystem>();
            options.bridgePort = 0;
            options.language = QStringLiteral("ru");
            options.store = &store;
            options.sandbox = false;
            options.extension = &extension;
            return std::make_unique<Recorder>(library, options);
        };
        {
            // The inner block ends the first run: page, tray and recorder are destroyed, in that
            // order, before the second launch touches the same folder.
            const std::unique_ptr<Recorder> recorder = launch();
            RecorderTray tray(*recorder);
            EmptyLibrary page(&tray);
            page.resize(900, 700);
            page.show();
            QVERIFY(recorder->recovery());
            // The wait turns the event loop, which lets the recovery report its end; the long
            // limit leaves time for real mixing.
            QTRY_VERIFY_WITH_TIMEOUT(recorder->recovery()->isFinished(), 60000);

            QCOMPARE(filesIn(disk.path()), before);
            QVERIFY(library.meetings().isEmpty());
            // The log is flushed before it is read, so that a line still on its way to the file is
            // not missed.
            Log::flush();
            const QStringList lines = m_log->take();
            // Only the folder with times in its name is held to this opening line; for the other
            // the test checks just the last line.
            if (name != u"old take")
                QCOMPARE(lines.value(0), QStringLiteral("восстанавливаю недописанную запись: ") + name);
            // value() gives an empty string for an index outside the list, so an empty log fails
            // the check below with a message and does not crash the test.
            const QString said = lines.value(lines.size() - 1);
            // Only the start, the system's text and the ending are pinned. What stands between
            // them is the mixer's wording and may vary.
            QVERIFY2(said.startsWith(QStringLiteral("не свести: ")) && said.contains(qt_error_string(ENOSPC))
                         && said.endsWith(QStringLiteral(" — сырые дорожки остались в ") + folder),
                     qPrintable(lines.join(u'\n')));
            const QString sentence = QStringLiteral("Не свести недописанную запись: диск заполнен. Сырые дорожки — в %1, "
                                                    "попробую снова при следующем запуске")
                                         .arg(folder);
            QCOMPARE(recorder->error(), std::optional(sentence));
            QCOMPARE(page.recordText(), sentence);
            QVERIFY(page.recordTextIsError());
        }

        // The next launch, with room on the disk again.
        QVERIFY(QFile::remove(disk.file(QStringLiteral(".filler"))));
        const std::unique_ptr<Recorder> recorder = launch();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->recovery()->isFinished(), 60000);
        // Success turns the result round: the folder of tracks is gone and the mix stands beside
        // where it was, under the folder's name with .m4a added, as the source of the one meeting.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(library.meetings().size(), 1);
        QCOMPARE(library.meetings().first()->meta().source, folder + QStringLiteral(".m4a"));
        QVERIFY(!recorder->error());
    }

    void aRecoveryWhoseRecordTheDiskRefusesIsSaid_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the disk fills up once the mix is on it") << "full";
        QTest::newRow("meta.json's close finds the quota spent") << "quota";
        QTest::newRow("the library folder takes no new folder") << "immutable";
    }

    // A recording that an earlier run left unfinished, found at the launch on a disk with room for
    // its mix but not for its meeting's record: nothing recorded goes, the log and the page that
    // shows the empty library say what happened and where the tracks are, never that the
    // recording is queued; the next launch, with room again, makes the meeting.
    void aRecoveryWhoseRecordTheDiskRefusesIsSaid()
    {
        QFETCH(QString, refusal);
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        FullDisk disk(2048 * KiB);
        if (!disk.mounted())
            QSKIP("this process may not mount a file system");
        const QString root = disk.file(QStringLiteral("library"));
        const QString folder = QDir(root).filePath(QStringLiteral("Записи/") + name);
        // The meeting's folder has the recording's name but lies directly in the library, while
        // the recording lies one level down. The third refusal relies on this difference.
        const QString meetingFolder = QDir(root).filePath(name);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(write(QDir(folder).filePath(QStringLiteral(".writing")), QByteArray()));
        QVERIFY(TestAudio::make(QDir(folder).filePath(QStringLiteral("system.aac")), QStringLiteral("sine=frequency=440"), 2));
        QVERIFY(TestAudio::make(QDir(folder).filePath(QStringLiteral("mic.aac")), QStringLiteral("sine=frequency=660"), 2));
        const QByteArray callLog = "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n";
        QVERIFY(write(QDir(folder).filePath(QStringLiteral("call.jsonl")), callLog));
        // The call log is taken out and compared on its own, because after the failure its place
        // is asked of Recordings::callLog() and need not be the one it was written to.
        QMap<QString, QByteArray> recorded = filesIn(folder);
        recorded.remove(QStringLiteral("call.jsonl"));

        // Declared outside the branches so that the folder stays immutable through the whole first
        // launch; it is released by hand before the second.
        std::unique_ptr<UnwritableFile> stuck;
        const auto healed = qScopeGuard([] { DiskSync::setFault(nullptr); });
        QString told;
        if (refusal == u"full") {
            // The mix is whole on the disk when it is synced; from then on nothing fits.
            DiskSync::setFault([&disk, mixed = folder + QStringLiteral(".m4a")](DiskSync::Step step, const QString &path) {
                if (step == DiskSync::Step::Sync && path == mixed)
                    disk.fill(0);
                // Here the hook serves as a signal, not as a fault: zero lets the sync of the mix
                // succeed, and the trouble comes from the disk it has just filled.
                return 0;
            });
            told = QStringLiteral("Не удалось сохранить %1/meta.json: диск заполнен").arg(meetingFolder);
        } else if (refusal == u"quota") {
            DiskSync::setFault([meta = QDir(meetingFolder).filePath(QStringLiteral("meta.json"))](DiskSync::Step step,
                                                                                                const QString &path) {
                // The path is matched by its beginning, so a temporary file named after meta.json
                // with something appended is refused too.
                return step == DiskSync::Step::Close && path.startsWith(meta) ? EDQUOT : 0;
            });
            // A spent quota is told to the person in the same words as a full disk.
            told = QStringLiteral("Не удалось сохранить %1/meta.json: диск заполнен").arg(meetingFolder);
        } else {
            // An immutable folder takes no new entries itself, but its subfolders still do. The
            // mix can therefore be written among the recordings, while the meeting's folder cannot
            // be made in the root.
            stuck = std::make_unique<UnwritableFile>(root);
            if (!stuck->held())
                QSKIP("this file system cannot make a folder immutable");
            told = QStringLiteral("Не удалось создать папку встречи %1: файл или папка защищены от изменений").arg(meetingFolder);
        }
        m_log->take();

        Defaults store(m_home->file(QStringLiteral("recorder.conf")));
        ExtensionLink extension(&store);
        // Takes the library as an argument because each launch here gets a fresh one, read from
        // the disk as a new run would read it.
        const auto launch = [&](Library &library) {
            RecorderOptions options;
            options.captures = std::make_shared<FakeCaptureFactory>();
            options.audio = std::make_shared<FakeAudioSystem>();
            options.bridgePort = 0;
            options.language = QStringLiteral("ru");
            options.store = &store;
            options.sandbox = false;
            options.extension = &extension;
            return std::make_unique<Recorder>(library, options);
        };
        {
            Library library(LibraryFixture::options(root));
            const std::unique_ptr<Recorder> recorder = launch(library);
            RecorderTray tray(*recorder);
            EmptyLibrary page(&tray);
            page.resize(900, 700);
            page.show();
            QTRY_VERIFY_WITH_TIMEOUT(recorder->recovery()->isFinished(), 60000);

            QMap<QString, QByteArray> kept = filesIn(folder);
            kept.remove(QStringLiteral("call.jsonl"));
            QCOMPARE(kept, recorded);
            QCOMPARE(contents(Recordings::callLog(folder)), callLog);
            // The size of a missing file is 0, so this asks both that the mix exists and that it
            // is not empty.
            QVERIFY(QFileInfo(folder + QStringLiteral(".m4a")).size() > 0);
            QVERIFY(!QFileInfo::exists(meetingFolder));
            Log::flush();
            const QStringList lines = m_log->take();
            QCOMPARE(lines.value(lines.size() - 1),
                     QStringLiteral("встреча не создана: %1.m4a — сырые дорожки остались в %2").arg(name, folder));
            for (const QString &line : lines)
                QVERIFY2(!line.startsWith(QStringLiteral("в очередь")), qPrintable(lines.join(u'\n')));
            // Both values go in with one arg() call, so a percent sign with a digit inside the
            // reason is not taken for a placeholder.
            const QString sentence = QStringLiteral("Запись не попала в библиотеку. %1. Сырые дорожки — в %2, попробую снова при "
                                                    "следующем запуске")
                                         .arg(told, folder);
            QCOMPARE(recorder->error(), std::optional(sentence));
            QCOMPARE(page.recordText(), sentence);
            QVERIFY(page.recordTextIsError());
            // The meeting lives on in memory, marked as unwritten, though its folder was checked
            // above to be absent from the disk.
            QCOMPARE(library.meetings().size(), 1);
            QVERIFY(library.isUnwritten(library.meetings().first()));
        }

        // The next launch, with room on the disk again.
        DiskSync::setFault(nullptr);
        stuck.reset();
        // The result is not checked, because only the "full" row has a filler to remove. The three
        // remedies run for every row, whichever refusal it used.
        QFile::remove(disk.file(QStringLiteral(".filler")));
        Library again(LibraryFixture::options(root));
        // The wait has to come before the next check: a library that has not finished loading
        // could look empty and prove nothing.
        QTRY_VERIFY(again.isLoaded());
        QVERIFY(again.meetings().isEmpty());
        const std::unique_ptr<Recorder> recorder = launch(again);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->recovery()->isFinished(), 60000);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(again.meetings().size(), 1);
        QCOMPARE(again.meetings().first()->folder(), meetingFolder);
        QCOMPARE(again.meetings().first()->meta().source, folder + QStringLiteral(".m4a"));
        QCOMPARE(contents(QDir(meetingFolder).filePath(QStringLiteral("call.jsonl"))), callLog);
        QVERIFY(!recorder->error());
    }

private:
    // Writes or copies a file of `loop` into `place`, an earlier one there when `earlier`, once
    // `refuse` has made the disk refuse it with `code`, and checks that nothing of it counts.
    // `otherDisk`: `place` lies on another file system than the test's home.
    void refusedWrite(Loop loop, bool earlier, const QString &place, bool otherDisk, const std::function<bool()> &refuse,
                      int code)
    {
        // The same code in two wordings: `system` is expected in the log and in ffmpeg's reason,
        // `told` in what the person reads.
        const QString system = qt_error_string(code);
        const QString told = WriteReason::of(code);
        const auto inPlace = [&place](const QString &relative) { return QDir(place).filePath(relative); };

        if (loop == Loop::Clip) {
            // 256 KiB is far above the 8 KiB that the roomier rows leave, so the clip cannot fit
            // in either case.
            const std::optional<ClipFrame> frame = clipFrame(256 * KiB);
            QVERIFY(frame);
            const QString target = inPlace(QStringLiteral("Ролики/clip2.mp4"));
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            if (earlier)
                QVERIFY(write(target, "the earlier clip"));
            // Taken after the earlier clip is written and before the disk refuses, so one
            // comparison at the end shows both that the earlier bytes are kept and that no part of
            // the new file stays.
            const QMap<QString, QByteArray> before = filesIn(place);
            QVERIFY(refuse());

            auto work = ClipWork::make(QStringLiteral("clip2.mp4"));
            // Empty until the callback has run, which lets the wait below tell an answer that has
            // not come from a refusal.
            std::optional<std::pair<ClipWork::Saving, QString>> saved;
            work->save(*frame, target, [&saved](ClipWork::Saving outcome, const QString &reason) {
                saved = std::pair(outcome, reason);
            });
            QTRY_VERIFY(saved);
            QCOMPARE(saved->first, ClipWork::Saving::Refused);
            QCOMPARE(saved->second, QStringLiteral("Не удалось сохранить %1: %2").arg(target, told));
            QCOMPARE(filesIn(place), before);
            Log::flush();
            QCOMPARE(m_log->take(), QStringList{QStringLiteral("ролик не сохранился: %1: %2").arg(target, system)});
        } else if (loop == Loop::LibraryCopy) {
            const QString root = m_home->file(QStringLiteral("data/Talvoren"));
            MeetingSpec spec;
            spec.folder = QStringLiteral("Созвон 1");
            spec.date = QDateTime(QDate(2025, 3, 1), QTime(10, 0));
            spec.speakers = {{QStringLiteral("SPEAKER_00"), 120}};
            QVERIFY(LibraryFixture::write(root, spec));
            // The audio alone is 96 KiB, so the copy is bound to run out of room. The source lies
            // in the home, away from the refusing place, and must come through unchanged.
            QVERIFY(write(root + QStringLiteral("/Созвон 1/audio.m4a"), noise(96 * KiB)));
            const QMap<QString, QByteArray> library = LibraryFixture::files(root);
            const QString target = inPlace(QStringLiteral("Talvoren"));
            // Copied onto another disk; onto a folder of this one as if it were another.
            LibraryMove::Options move;
            move.forceCopy = !otherDisk;
            // Confirms that this move really goes by copying; a plain rename would write no file
            // contents and leave nothing to test.
            QVERIFY(LibraryMove::copies(root, target, move));
            QVERIFY(refuse());

            const LibraryMove::Placed placed = LibraryMove::place(root, target, move);
            QVERIFY(placed.error);
            QVERIFY2(placed.error->startsWith(QStringLiteral("Не удалось ")) && placed.error->endsWith(QStringLiteral(": ") + told),
                     qPrintable(*placed.error));
            QCOMPARE(LibraryFixture::files(root), library);
            // The extra parentheses keep the preprocessor from splitting the macro's argument at
            // the comma inside the template's brackets.
            QCOMPARE(filesIn(place), (QMap<QString, QByteArray>()));
            // filesIn() lists files and not folders, so an empty target or an empty working copy
            // would escape the check above.
            QVERIFY(!QFileInfo::exists(target));
            QVERIFY(!QFileInfo::exists(LibraryMove::copyFolder(target)));
            Log::flush();
            const QStringList lines = m_log->take();
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(QStringLiteral("папка встреч не скопировалась: ") + root + u'/')
                         && lines.first().endsWith(QStringLiteral(": ") + system),
                     qPrintable(lines.first()));
        } else if (loop == Loop::Export) {
            const QString root = m_home->file(QStringLiteral("library"));
            MeetingSpec spec;
            spec.folder = QStringLiteral("Планёрка");
            spec.date = QDateTime(QDate(2025, 3, 1), QTime(10, 0));
            spec.title = QStringLiteral("Планёрка");
            spec.speakers = {{QStringLiteral("SPEAKER_00"), 3600}, {QStringLiteral("SPEAKER_01"), 3600}};
            QVERIFY(LibraryFixture::write(root, spec));
            const QString folder = inPlace(QStringLiteral("Экспорт"));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(Settings::setExportFolder(folder));
            std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root));
            QVERIFY(library && library->meetings().size() == 1);
            Meeting *meeting = library->meetings().first();
            // 2 * 8 KiB is 16384 bytes: the text must be at least twice the room left, so that the
            // write cannot fit by luck if the fixture's meeting grows shorter.
            QVERIFY(Export::markdown(*meeting, Export::automaticParts()).toUtf8().size() > 2 * 8 * KiB);
            if (earlier) {
                // Done while the disk still accepts writes, so the export under test overwrites an
                // existing file.
                Export::autoExport(*meeting, Export::folder());
                QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
                // The record names the file now; what follows is a rewrite of it.
                QVERIFY(meeting->meta().exported);
            }
            const QMap<QString, QByteArray> before = filesIn(place);
            QVERIFY(refuse());
            // Drops what the setup and the earlier export logged, since the log is compared whole
            // below.
            m_log->take();

            Export::autoExport(*meeting, Export::folder());
            const QString file = QDir(folder).filePath(Export::fileName(meeting->title(), meeting->date()));
            QCOMPARE(library->notice(), std::optional(QStringLiteral("Не удалось сохранить %1: %2").arg(file, told)));
            QCOMPARE(filesIn(place), before);
            Log::flush();
            QCOMPARE(m_log->take(),
                     QStringList{QStringLiteral("авто-экспорт «Планёрка» не записался: %1: %2").arg(file, system)});
        } else {
            // Here the library itself lies on the refusing place, as the mix is written beside the
            // recording's folder.
            const QString root = inPlace(QStringLiteral("library"));
            QVERIFY(QDir().mkpath(root));
            LibraryOptions options = LibraryFixture::options(root);
            Library library(options);
            QTRY_VERIFY(library.isLoaded());
            const QString folder = QDir(root).filePath(QStringLiteral("Записи/Call 2026-12-13 14-05-09"));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(TestAudio::make(QDir(folder).filePath(QStringLiteral("system.aac")), QStringLiteral("sine=frequency=440"), 8));
            QVERIFY(TestAudio::make(QDir(folder).filePath(QStringLiteral("mic.aac")), QStringLiteral("sine=frequency=660"), 8));
            const QMap<QString, QByteArray> before = filesIn(place);
            QVERIFY(refuse());

            // Two layers with two meanings: the outer one says whether the callback has run, the
            // inner one whether it brought a refusal. A success would be a filled outer layer with
            // an empty inner one.
            std::optional<std::optional<HandOver::Refusal>> result;
            QObject context;
            // The same moment as in the folder's name, 14-05-09, and the end is 8 seconds later,
            // matching the 8 given to both tracks.
            const QDateTime from(QDate(2026, 12, 13), QTime(14, 5, 9));
            HandOver::deliver(library, {folder, from, from.addSecs(8), std::nullopt, std::nullopt}, &context,
                              [&result](const std::optional<HandOver::Refusal> &refusal) { result = refusal; });
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
            // The mix's own words: ffmpeg's.
            QVERIFY(result->has_value());
            // The refusal must come from the mixing step; a later one would mean that a mix had
            // been accepted on a disk that refused it.
            QCOMPARE(result->value().step, HandOver::Refusal::Step::Mix);
            QVERIFY2(result->value().reason.contains(system), qPrintable(result->value().reason));
            QCOMPARE(filesIn(place), before);
            QVERIFY(library.meetings().isEmpty());
        }
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
