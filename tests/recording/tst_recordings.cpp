// Where recordings go and what they are called: the recordings folder's name in each language
// and the reuse of an existing one, recording names and the dates read back from them, the
// next free second, removing only the recorder's own files, and the writing lock against a
// second holder and against a child process.
#include "recording/recordinglock.h"
#include "recording/recordings.h"

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <latch>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Makes the file or empties an existing one. The bytes reach the disk when `file` is destroyed on
// return, so the code under test sees them. A failed QVERIFY here marks the test as failed but
// returns only from this helper, and the caller runs on.
void touch(const QString &path, const QByteArray &bytes = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table whose rows
// its namesake runs through one by one. Every test builds its own temporary folders, so the tests
// share no state and their order does not matter.
class TestRecordings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folderChoice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("existing"); // "name/" is a folder, "name" a plain file
        QTest::addColumn<QString>("chosen");
        QTest::newRow("ru, empty root") << "ru" << QStringList{} << "Записи";
        QTest::newRow("en, empty root") << "en" << QStringList{} << "Recordings";
        QTest::newRow("de, empty root") << "de" << QStringList{} << "Aufnahmen";
        // A language with no name of its own falls back to the English one.
        QTest::newRow("unknown language") << "pt" << QStringList{} << "Recordings";
        QTest::newRow("own name wins over others") << "ru" << QStringList{"Recordings/", "Записи/"} << "Записи";
        // Neither folder has the Russian name, so sorted order decides: Aufnahmen comes before
        // Recordings although it is listed and made second.
        QTest::newRow("first sorted existing") << "ru" << QStringList{"Recordings/", "Aufnahmen/"} << "Aufnahmen";
        QTest::newRow("a plain file counts") << "ru" << QStringList{"Recordings"} << "Recordings";
        QTest::newRow("japanese") << "en" << QStringList{"録音/"} << "録音";
        // Only a whole name counts as a match: Записи.txt is not Записи, and Music is no
        // language's name for the folder.
        QTest::newRow("unrelated entries") << "en" << QStringList{"Music/", "Записи.txt"} << "Recordings";
    }

    void folderChoice()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, existing);
        QFETCH(QString, chosen);
        QTemporaryDir root;
        for (const QString &entry : existing) {
            if (entry.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(root.path()).mkdir(entry.chopped(1)));
            else
                touch(root.filePath(entry));
        }
        QCOMPARE(Recordings::recordingsFolder(root.path(), language), root.filePath(chosen));
    }

    void folderIsFixedByItsFirstUse()
    {
        QTemporaryDir root;
        RecordingsFolder place(root.path(), QStringLiteral("ru"));
        QCOMPARE(place.get(), root.filePath(QStringLiteral("Записи")));
        // As long as Записи itself is not on disk, a fresh lookup would now pick Aufnahmen, as
        // folderChoice shows. The object must keep its first answer, or recordings of one run
        // could end up in two folders.
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("Aufnahmen")));
        QCOMPARE(place.get(), root.filePath(QStringLiteral("Записи")));
    }

    void names_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        // Russian puts the day first, the other languages use year-month-day. The 5th of March
        // tells the two apart: swapping day and month would give 03.05 and fail.
        QTest::newRow("ru") << "ru" << "Созвон 05.03.2026 14-07-09";
        QTest::newRow("en") << "en" << "Call 2026-03-05 14-07-09";
        QTest::newRow("fr") << "fr" << "Appel 2026-03-05 14-07-09";
        QTest::newRow("unknown") << "pt" << "Call 2026-03-05 14-07-09";
    }

    void names()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        // The 640 ms must be cut off, not rounded: rounding would name the recording 14-07-10.
        const QDateTime local(QDate(2026, 3, 5), QTime(14, 7, 9, 640));
        QCOMPARE(Recordings::name(local, language), name);
        // Read back as the same local second.
        QCOMPARE(Recordings::date(name), std::optional(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))));
    }

    void datesFromNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reads");
        QTest::newRow("renamed prefix") << "Встреча с Ольгой 05.03.2026 14-07-09" << true;
        QTest::newRow("iso") << "Llamada 2026-03-05 14-07-09" << true;
        QTest::newRow("no date") << "Созвон" << false;
        QTest::newRow("broken time") << "Call 2026-03-05 14-07-9x" << false;
        // The digits have the right shape, but February has no 31st, so matching the pattern is
        // not enough and the date itself must be valid.
        QTest::newRow("impossible day") << "Call 2026-02-31 14-07-09" << false;
    }

    void datesFromNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, reads);
        QCOMPARE(Recordings::date(name).has_value(), reads);
    }

    void theSameSecondTwiceTakesTheNext_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("free");
        QTest::newRow("free") << QStringList{} << "Созвон 05.03.2026 14-07-09";
        QTest::newRow("folder taken") << QStringList{"Созвон 05.03.2026 14-07-09/"} << "Созвон 05.03.2026 14-07-10";
        // A mixed file occupies its second even when no folder of that name is left; otherwise a
        // new recording's mix would land on the old one.
        QTest::newRow("mixed file taken") << QStringList{"Созвон 05.03.2026 14-07-09.m4a"} << "Созвон 05.03.2026 14-07-10";
        QTest::newRow("two seconds taken")
            << QStringList{"Созвон 05.03.2026 14-07-09/", "Созвон 05.03.2026 14-07-10.m4a"} << "Созвон 05.03.2026 14-07-11";
        // The next second comes from time arithmetic, not from counting up the last digits:
        // 14-07-59 plus one second is 14-08-00, never 14-07-60.
        QTest::newRow("over the minute") << QStringList{"Созвон 05.03.2026 14-07-59/"} << "Созвон 05.03.2026 14-08-00";
    }

    void theSameSecondTwiceTakesTheNext()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, free);
        QTemporaryDir recordings;
        for (const QString &entry : taken) {
            if (entry.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(recordings.path()).mkdir(entry.chopped(1)));
            else
                touch(recordings.filePath(entry));
        }
        // The start time is derived from the expected name: only the row that ends in 08-00 starts
        // at second 59, all others start at 9.
        const int second = free.endsWith(QLatin1String("08-00")) ? 59 : 9;
        const QDateTime start(QDate(2026, 3, 5), QTime(14, 7, second));
        // freeName only proposes a name and must leave nothing on disk. Had it made the folder,
        // makeFolder below would find that second taken and return the next one.
        const QString name = Recordings::freeName(recordings.path(), start, QStringLiteral("ru"));
        QCOMPARE(name, free);
        QVERIFY(Recordings::date(name).has_value());

        // Making the folder follows the same rule.
        QString failure;
        const QString made = Recordings::makeFolder(recordings.path(), start, QStringLiteral("ru"), &failure);
        QCOMPARE(made, recordings.filePath(free));
        QVERIFY(QFileInfo(made).isDir());
        QVERIFY(failure.isEmpty());
    }

    // Copies of the program that start recording in the same second each get a folder of their
    // own, the recordings folder and its parents made on the way.
    void copiesStartingInTheSameSecondNeverShareAFolder()
    {
        // Threads stand in for the copies of the program. Whether they collide depends on timing,
        // hence twenty rounds with a fresh root each.
        constexpr int copies = 8;
        const QDateTime start(QDate(2026, 3, 5), QTime(14, 7, 9));
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir root;
            // Neither level exists yet, so the threads also race to make the parents; finding a
            // parent already made by another thread must not count as a failure.
            const QString recordings = root.filePath(QStringLiteral("Talvoren/Записи"));
            // Holds the threads back until all eight have arrived. Without it the first could be
            // done before the last has started, and nothing would collide.
            std::latch ready(copies);
            // Sized before the threads start and never resized, so each thread can write its own
            // element without a lock; the elements are read only after every join.
            std::vector<QString> made(copies);
            std::vector<std::thread> threads;
            for (int c = 0; c < copies; ++c) {
                threads.emplace_back([&, c] {
                    ready.arrive_and_wait();
                    made[size_t(c)] = Recordings::makeFolder(recordings, start, QStringLiteral("ru"), nullptr);
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            const QSet<QString> distinct(made.begin(), made.end());
            QCOMPARE(distinct.size(), copies);
            // A failed makeFolder returns an empty string, and a single one would still pass as
            // the eighth distinct value, so it is checked separately.
            QVERIFY(!distinct.contains(QString()));
            // Counts what is really on disk: a thread that lost a race must not leave an extra
            // folder behind.
            QCOMPARE(QDir(recordings).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), copies);
        }
    }

    void aFolderThatCannotBeMadeSaysWhy()
    {
        QTemporaryDir root;
        // A plain file in the way stops the folder from being made even for root, which permission
        // bits would not do.
        touch(root.filePath(QStringLiteral("Записи")), "a file where the folder would be");
        QString failure;
        const QString made = Recordings::makeFolder(root.filePath(QStringLiteral("Записи")),
                                                    QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), QStringLiteral("ru"), &failure);
        QVERIFY(made.isEmpty());
        QVERIFY(!failure.isEmpty());
    }

    void removingLeavesForeignFiles()
    {
        QTemporaryDir recordings;
        const QString folder = recordings.filePath(QStringLiteral("Call 2026-03-05 14-07-09"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &own : {"mic.aac", "system.aac", "mic.m4a", "system.m4a", "call.jsonl", ".writing"})
            touch(QDir(folder).filePath(own), "x");
        QVERIFY(Recordings::remove(folder));
        QVERIFY(!QFileInfo::exists(folder));

        // A user's own file keeps the folder, and itself.
        QVERIFY(QDir().mkpath(folder));
        touch(QDir(folder).filePath(QStringLiteral("mic.aac")), "x");
        touch(QDir(folder).filePath(QStringLiteral("заметки.txt")), "мои");
        // False means that the folder is still there, not that nothing was removed: the recorder's
        // mic.aac is gone all the same.
        QVERIFY(!Recordings::remove(folder));
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("mic.aac"))));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("заметки.txt"))));
    }

    void removingNeverFollowsALink()
    {
        QTemporaryDir recordings;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("mic.aac"));
        touch(target, "precious");
        const QString folder = recordings.filePath(QStringLiteral("Call 2026-03-05 14-07-09"));
        QVERIFY(QDir().mkpath(folder));
        // The folder's own mic.aac is a link to a file elsewhere: the link goes, the file stays.
        QVERIFY(QFile::link(target, QDir(folder).filePath(QStringLiteral("mic.aac"))));
        QVERIFY(Recordings::remove(folder));
        QVERIFY(QFileInfo::exists(target));

        // A folder that is itself a link is not emptied through it.
        QVERIFY(QDir().mkpath(elsewhere.filePath(QStringLiteral("real"))));
        touch(elsewhere.filePath(QStringLiteral("real/mic.aac")), "precious");
        const QString linked = recordings.filePath(QStringLiteral("Call 2026-03-05 14-07-10"));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("real")), linked));
        // The result is not checked, since what matters here is only that the files behind the
        // link survive.
        Recordings::remove(linked);
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("real/mic.aac"))));
    }

    void lockIsExclusive()
    {
        QTemporaryDir folder;
        RecordingLock::Outcome outcome{};
        auto first = RecordingLock::take(folder.path(), &outcome);
        QVERIFY(first);
        QCOMPARE(outcome, RecordingLock::Outcome::Taken);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder.filePath(QStringLiteral(".writing"))).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0644));
        // The lock must also hold within one process. A POSIX record lock belongs to the process
        // and would let this second take through.
        QVERIFY(!RecordingLock::take(folder.path(), &outcome));
        QCOMPARE(outcome, RecordingLock::Outcome::Held);
        // Destroying the returned object is what releases the lock; the next take proves it, and
        // also that the outcome pointer may be left out.
        first.reset();
        QVERIFY(RecordingLock::take(folder.path()));

        // A missing folder is reported as Failed, not Held, so a caller can tell a real error from
        // a recording in progress.
        QVERIFY(!RecordingLock::take(folder.filePath(QStringLiteral("missing")), &outcome));
        QCOMPARE(outcome, RecordingLock::Outcome::Failed);
    }

    void lockHeldByAnotherProcess()
    {
        QTemporaryDir folder;
        // Goes to the script as $0, so spaces or quotes in the path need no escaping.
        const QString file = folder.filePath(QStringLiteral(".writing"));
        QProcess holder;
        // One process that takes the lock itself and then becomes the sleep, so killing it ends
        // the hold.
        holder.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\"; flock -x 9; echo held; exec sleep 30"), file});
        // The script prints only after flock has succeeded, so output means the lock is held.
        // Waiting merely for the process to start would leave a race.
        QVERIFY(holder.waitForReadyRead(5000));
        RecordingLock::Outcome outcome{};
        QVERIFY(!RecordingLock::take(folder.path(), &outcome));
        QCOMPARE(outcome, RecordingLock::Outcome::Held);
        holder.kill();
        // kill() only sends the signal. The kernel drops the lock once the process has ended, so
        // taking it earlier could still find it held.
        QVERIFY(holder.waitForFinished());
        QVERIFY(RecordingLock::take(folder.path()));
    }

    void aChildDoesNotKeepTheLock()
    {
        QTemporaryDir folder;
        // The lock has to be taken before the child starts: only then is there an open descriptor
        // the child could inherit and keep the lock alive with.
        auto lock = RecordingLock::take(folder.path());
        QVERIFY(lock);
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.waitForStarted());
        lock.reset();
        // The child outlives our hold, as an ffmpeg or engine child would outlive a crash.
        QCOMPARE(child.state(), QProcess::Running);
        QVERIFY(RecordingLock::take(folder.path()));
        child.kill();
        child.waitForFinished();
    }

    void lockNeverFollowsALink()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        // The link dangles on purpose: an open that followed it and created the file would leave
        // `target` behind, which the last check would catch.
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral(".writing"))));
        RecordingLock::Outcome outcome{};
        QVERIFY(!RecordingLock::take(folder.path(), &outcome));
        QCOMPARE(outcome, RecordingLock::Outcome::Failed);
        QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("target"))));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRecordings)
#include "tst_recordings.moc"
