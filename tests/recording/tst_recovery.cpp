// The recovery of unfinished recordings on folders the tests make with real ffmpeg tracks and a
// real library on a temporary root: a recording handed over with its link, bare mixes of
// folders without usable times, a folder still being written, a folder already delivered,
// folders without sound that go to the Trash and folders with sound that stay, a library that
// refuses the meeting's record, a folder the disk does not let be touched, symbolic links, and a
// user's own files that must survive; and all of it on a shared thread pool of one or two
// threads, as a one- or two-core machine has it.
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"
#include "refusedrecord.h"
#include "unwritablefile.h"

#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "recording/recordings.h"
#include "recording/recovery.h"
#include "services/workpools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// A tone of `seconds` as an ADTS AAC track, as the captures write them.
bool tone(const QString &file, int frequency, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=48000").arg(frequency).arg(seconds),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("adts"), file});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

QByteArray bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A track of one kind: "tone" (2 s), "empty" (0 bytes), "header" (an ADTS header alone, as a
// quit moments after the start can leave it), "not audio" (bytes of no audio at all) or
// "missing".
void track(const QString &path, const QString &kind, int frequency)
{
    if (kind == QLatin1String("tone")) {
        QVERIFY(tone(path, frequency, 2));
    } else if (kind == QLatin1String("empty")) {
        write(path, {});
    } else if (kind == QLatin1String("header")) {
        QVERIFY(tone(path, frequency, 1));
        QFile whole(path);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray header = whole.read(7);
        whole.close();
        write(path, header);
    } else if (kind == QLatin1String("not audio")) {
        write(path, "not audio at all");
    } else {
        QCOMPARE(kind, QStringLiteral("missing"));
    }
}

struct Rig {
    Rig()
    {
        LibraryOptions options;
        options.root = home.file(QStringLiteral("Library"));
        options.fullUserName = QStringLiteral("Ольга Петрова");
        recordings = QDir(options.root).filePath(QStringLiteral("Записи"));
        QDir().mkpath(recordings);
        library = std::make_unique<Library>(options);
        recovery = another();
    }

    // A recovery of this library, as the next launch runs it.
    std::unique_ptr<Recovery> another()
    {
        return std::make_unique<Recovery>(
            *library, [this] { return recordings; }, [this](const QString &folder) { return ours.contains(folder); });
    }

    // A recording folder with both tracks.
    QString folder(const QString &name, double seconds = 2)
    {
        const QString path = QDir(recordings).filePath(name);
        QDir().mkpath(path);
        if (seconds > 0) {
            tone(QDir(path).filePath(QStringLiteral("system.aac")), 440, seconds);
            tone(QDir(path).filePath(QStringLiteral("mic.aac")), 660, seconds);
        }
        return path;
    }

    // A recording folder with its lock file and the tracks of the kinds given.
    QString folder(const QString &name, const QString &mic, const QString &system)
    {
        const QString path = folder(name, 0);
        write(QDir(path).filePath(QStringLiteral(".writing")), {});
        track(QDir(path).filePath(QStringLiteral("mic.aac")), mic, 660);
        track(QDir(path).filePath(QStringLiteral("system.aac")), system, 440);
        return path;
    }

    // Where the Trash of the test's own data folder has the item of `name`.
    QString inTrash(const QString &name) const { return home.file(QStringLiteral(".local/share/Trash/files/") + name); }

    bool run()
    {
        recovery->run();
        return QTest::qWaitFor([this] { return recovery->isFinished(); }, 60000);
    }

    TempHome home;
    QString recordings;
    QStringList ours; // the folders this run records
    std::unique_ptr<Library> library;
    std::unique_ptr<Recovery> recovery;
};

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LogLines> m_log;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = std::make_unique<LogLines>(m_dir.filePath(QStringLiteral("Talvoren.log")));
    }

    void init() { m_log->take(); }

    void nothingToRecover()
    {
        Rig rig;
        QVERIFY(rig.run());
        QVERIFY(m_log->take().isEmpty());
        QVERIFY(rig.library->meetings().isEmpty());

        Rig none;
        QDir(none.recordings).removeRecursively();
        QVERIFY(none.run());
        QVERIFY(m_log->take().isEmpty());
    }

    // A quit moments after the start can leave one track without a byte; the other is enough.
    void aRecordingIsHandedOverWithItsLink_data()
    {
        QTest::addColumn<QString>("mic");
        QTest::addColumn<QString>("system");
        QTest::newRow("both tracks") << "tone" << "tone";
        QTest::newRow("an empty microphone track") << "empty" << "tone";
        QTest::newRow("an empty computer-sound track") << "tone" << "empty";
        QTest::newRow("no computer-sound track") << "tone" << "missing";
        // A kill moments after the start can cut a track off before its first frame.
        QTest::newRow("a header cut short beside a real track") << "header" << "tone";
        QTest::newRow("no audio at all beside a real track") << "tone" << "not audio";
    }

    void aRecordingIsHandedOverWithItsLink()
    {
        QFETCH(QString, mic);
        QFETCH(QString, system);
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name, mic, system);
        // The last line with an address gives the link; lines after it without one, or broken,
        // are passed over.
        write(QDir(folder).filePath(QStringLiteral("call.jsonl")),
              "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n"
              "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/2\",\"t\":2,\"participants\":[]}\n"
              "{\"platform\":\"zoom\",\"t\":3,\"participants\":[]}\n"
              "{broken\n");
        QVERIFY(rig.run());
        const QStringList lines = m_log->take();
        QCOMPARE(lines.value(0), QStringLiteral("восстанавливаю недописанную запись: ") + name);
        QVERIFY(lines.value(1).startsWith(QStringLiteral("в очередь: %1.m4a, ").arg(name)));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(rig.library->meetings().size(), 1);
        const Meeting *meeting = rig.library->meetings().first();
        QCOMPARE(meeting->meta().source, folder + QStringLiteral(".m4a"));
        QCOMPARE(meeting->meta().link, std::optional(QStringLiteral("https://zoom.us/j/2")));
        QCOMPARE(meeting->meta().app, std::nullopt);
        QVERIFY(QFileInfo::exists(QDir(meeting->folder()).filePath(QStringLiteral("speakers.json"))));
        QVERIFY(QFileInfo::exists(QDir(meeting->folder()).filePath(QStringLiteral("call.jsonl"))));
    }

    void bareMixes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no date in the name") << "old take";
        QTest::newRow("end not after the start") << "Call 2099-01-01 00-00-00";
    }

    void bareMixes()
    {
        QFETCH(QString, name);
        Rig rig;
        const QString folder = rig.folder(name);
        write(QDir(folder).filePath(QStringLiteral("call.jsonl")),
              "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n");
        // A user's own file in the folder outlives the recovery.
        write(QDir(folder).filePath(QStringLiteral("заметки.txt")), "мои заметки");
        QVERIFY(rig.run());
        QVERIFY(m_log->take().isEmpty());
        QCOMPARE(rig.library->meetings().size(), 1);
        const Meeting *meeting = rig.library->meetings().first();
        QCOMPARE(meeting->meta().source, folder + QStringLiteral(".m4a"));
        QCOMPARE(meeting->meta().link, std::nullopt);
        QVERIFY(!QFileInfo::exists(QDir(meeting->folder()).filePath(QStringLiteral("speakers.json"))));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("заметки.txt")});

        // The next launch finds the folder again, and its mixed file already a meeting's
        // source: nothing is handed over twice.
        Rig again;
        again.library.reset();
        LibraryOptions options;
        options.root = QFileInfo(rig.recordings).path();
        again.recordings = rig.recordings;
        again.library = std::make_unique<Library>(options);
        again.recovery = std::make_unique<Recovery>(
            *again.library, [&again] { return again.recordings; }, [](const QString &) { return false; });
        QVERIFY(again.run());
        QCOMPARE(again.library->meetings().size(), 1);
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("заметки.txt"))));
    }

    void anAlreadyDeliveredFolderIsOnlyCleared()
    {
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name);
        QVERIFY(tone(folder + QStringLiteral(".m4a"), 440, 1));
        QTRY_VERIFY(rig.library->isLoaded());
        rig.library->add({folder + QStringLiteral(".m4a")});
        QCOMPARE(rig.library->meetings().size(), 1);
        QVERIFY(rig.run());
        QVERIFY(m_log->take().isEmpty());
        QCOMPARE(rig.library->meetings().size(), 1);
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A recording that has only just started has no sound yet, and must not go for it.
    void aFolderBeingWrittenIsLeftAlone_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("tracks");
        QTest::newRow("another process, with sound") << "another process" << "tone";
        QTest::newRow("another process, no sound yet") << "another process" << "empty";
        QTest::newRow("this run, no sound yet") << "this run" << "empty";
    }

    void aFolderBeingWrittenIsLeftAlone()
    {
        QFETCH(QString, writer);
        QFETCH(QString, tracks);
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name, tracks, tracks);
        QProcess holder;
        QStringList expected;
        if (writer == "this run") {
            rig.ours << folder;
        } else {
            holder.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\"; flock -x 9; echo held; exec sleep 60"),
                                                  QDir(folder).filePath(QStringLiteral(".writing"))});
            QVERIFY(holder.waitForReadyRead(5000));
            expected << QStringLiteral("недописанную запись не трогаю — её ещё пишет другой Talvoren: ") + name;
        }
        QVERIFY(rig.run());
        QCOMPARE(m_log->take(), expected);
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("mic.aac"))));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("system.aac"))));
        QVERIFY(!QFileInfo::exists(rig.inTrash(name)));
        QVERIFY(rig.library->meetings().isEmpty());
        holder.kill();
        holder.waitForFinished();
    }

    // Tracks without a single frame of sound give nothing to mix at this launch or any later
    // one: the folder goes to the Trash, whole, once.
    void aRecordingWithoutSoundGoesToTheTrash_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mic");
        QTest::addColumn<QString>("system");
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        QTest::newRow("both tracks 0 bytes") << name << "empty" << "empty";
        QTest::newRow("no tracks, the lock file alone") << name << "missing" << "missing";
        QTest::newRow("a header cut short, no other track") << name << "header" << "missing";
        QTest::newRow("no audio at all beside 0 bytes") << name << "not audio" << "empty";
        QTest::newRow("no date in the name, both tracks 0 bytes") << "old take" << "empty" << "empty";
    }

    void aRecordingWithoutSoundGoesToTheTrash()
    {
        QFETCH(QString, name);
        QFETCH(QString, mic);
        QFETCH(QString, system);
        Rig rig;
        const QString folder = rig.folder(name, mic, system);
        write(QDir(folder).filePath(QStringLiteral("call.jsonl")),
              "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n");
        const QStringList kept = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QVERIFY(rig.run());
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("пустая недописанная запись убрана в Корзину: ") + name});
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral(".m4a")));
        QVERIFY(rig.library->meetings().isEmpty());
        // All of it is there to be put back.
        QCOMPARE(QDir(rig.inTrash(name)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), kept);
        QVERIFY(QFileInfo::exists(rig.home.file(QStringLiteral(".local/share/Trash/info/%1.trashinfo").arg(name))));

        // The next launch has nothing left to say about it.
        rig.recovery = rig.another();
        QVERIFY(rig.run());
        QVERIFY(m_log->take().isEmpty());
        QVERIFY(rig.library->meetings().isEmpty());
    }

    // Where the Trash cannot take the folder, it stays as it was: it is never deleted outright.
    void aRecordingWithoutSoundStaysWhereTheTrashRefusesIt()
    {
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name, QStringLiteral("empty"), QStringLiteral("empty"));
        const QStringList kept = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // A data folder that cannot be made: a file stands where its parent should be.
        write(rig.home.file(QStringLiteral("file")), "x");
        const QString data = rig.home.file(QStringLiteral("file/share"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QVERIFY(rig.run());
        const QStringList lines = m_log->take();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("пустую недописанную запись не убрать в Корзину: %1 (").arg(name))
                     && lines.first().contains(data),
                 qPrintable(lines.first()));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), kept);
        QVERIFY(rig.library->meetings().isEmpty());
    }

    // A folder of the recordings folder that holds anything the recorder does not write is
    // somebody's: it is never sent to the Trash, sound or none.
    void aFolderWithSomebodysFilesStays()
    {
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name, QStringLiteral("empty"), QStringLiteral("empty"));
        write(QDir(folder).filePath(QStringLiteral("заметки.txt")), "не выбрасывать");
        const QStringList kept = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QVERIFY(rig.run());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), kept);
        QVERIFY(!QFileInfo::exists(rig.inTrash(name)));
        QVERIFY(rig.library->meetings().isEmpty());
    }

    // A recording with sound is never given up: a mix that fails (here its output leads
    // nowhere) leaves it for the next launch; the log says why, in one line, and so does the
    // recovery's signal.
    void aRecordingWithSoundWhoseHandOverFailsStays()
    {
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name, QStringLiteral("tone"), QStringLiteral("tone"));
        QVERIFY(QFile::link(rig.home.file(QStringLiteral("gone/nowhere.m4a")), folder + QStringLiteral(".m4a")));
        const QStringList kept = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (int launch = 0; launch < 2; ++launch) {
            if (launch > 0)
                rig.recovery = rig.another();
            QSignalSpy refused(rig.recovery.get(), &Recovery::refused);
            QVERIFY(rig.run());
            const QStringList lines = m_log->take();
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(0), QStringLiteral("восстанавливаю недописанную запись: ") + name);
            QVERIFY2(lines.at(1).startsWith(QStringLiteral("не свести: "))
                         && lines.at(1).endsWith(QStringLiteral(" — сырые дорожки остались в ") + folder),
                     qPrintable(lines.at(1)));
            QCOMPARE(refused.count(), 1);
            QCOMPARE(refused.at(0).at(0).toString(), folder);
            QVERIFY(!refused.at(0).at(1).toString().isEmpty());
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), kept);
            QVERIFY(!QFileInfo::exists(rig.inTrash(name)));
            QVERIFY(rig.library->meetings().isEmpty());
        }
    }

    void aRecordTheLibraryRefusesStaysForTheNextLaunch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refused"); // what of the meeting the disk does not take
        QTest::addColumn<QString>("then");    // how the meeting is made once it does
        const QString dated = QStringLiteral("Созвон 05.03.2026 14-07-09");
        QTest::newRow("handed over, library folder immutable") << dated << "folder" << "launch";
        QTest::newRow("mixed bare, meta.json's sync finds the disk full") << "old take" << "record" << "launch";
        QTest::newRow("handed over, library folder immutable, retried, deleted") << dated << "folder" << "retry";
        QTest::newRow("mixed bare, meta.json's sync finds the disk full, retried, deleted")
            << "old take" << "record" << "retry";
    }

    // The tracks mix, but the library does not make the meeting's record: a mixed file that no
    // meeting names would be lost to every later launch, so the folder stays whole (its call log
    // beside the mix once a hand-over moved it there), the log and the signal say why, and
    // nothing claims the recording is queued. The next launch, with room, makes the meeting with
    // its link and side files; so does a retry, and the meeting it made, deleted, stays deleted
    // at the next launch.
    void aRecordTheLibraryRefusesStaysForTheNextLaunch()
    {
        QFETCH(QString, name);
        QFETCH(QString, refused);
        QFETCH(QString, then);
        const bool dated = name != QLatin1String("old take");
        Rig rig;
        const QString root = QFileInfo(rig.recordings).path();
        const QString folder = rig.folder(name, QStringLiteral("tone"), QStringLiteral("tone"));
        const QByteArray callLog = "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n";
        write(QDir(folder).filePath(QStringLiteral("call.jsonl")), callLog);
        QMap<QString, QByteArray> tracks;
        for (const char *track : {"mic.aac", "system.aac", ".writing"})
            tracks.insert(QLatin1String(track), bytes(QDir(folder).filePath(QLatin1String(track))));
        const QString meetingFolder = QDir(root).filePath(name);

        RefusedRecord refusing(refused, root, meetingFolder);
        if (!refusing.held())
            QSKIP("this file system cannot make a folder immutable");
        const QString told = refusing.told();
        QSignalSpy unlisted(rig.recovery.get(), &Recovery::unlisted);
        QSignalSpy unmixed(rig.recovery.get(), &Recovery::refused);
        QVERIFY(rig.run());
        QCOMPARE(unlisted.count(), 1);
        QCOMPARE(unlisted.at(0).at(0).toString(), folder);
        QCOMPARE(unlisted.at(0).at(1).toString(), told);
        QCOMPARE(unmixed.count(), 0);
        const QStringList lines = m_log->take();
        if (dated)
            QCOMPARE(lines.value(0), QStringLiteral("восстанавливаю недописанную запись: ") + name);
        QCOMPARE(lines.value(lines.size() - 1),
                 QStringLiteral("встреча не создана: %1.m4a — сырые дорожки остались в %2").arg(name, folder));
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(QStringLiteral("в очередь")) && !line.startsWith(QStringLiteral("не свести")),
                     qPrintable(line));
        for (auto it = tracks.cbegin(); it != tracks.cend(); ++it)
            QCOMPARE(bytes(QDir(folder).filePath(it.key())), it.value());
        QCOMPARE(bytes(Recordings::callLog(folder)), callLog);
        QVERIFY(QFileInfo(folder + QStringLiteral(".m4a")).size() > 0);
        QVERIFY(!QFileInfo::exists(meetingFolder));
        QCOMPARE(rig.library->meetings().size(), 1);
        QVERIFY(rig.library->isUnwritten(rig.library->meetings().first()));

        // The next launch, or a retry, the disk taking writes again.
        refusing.heal();
        LibraryOptions options;
        options.root = root;
        options.fullUserName = QStringLiteral("Ольга Петрова");
        const auto relaunch = [&rig, &options] {
            rig.recovery.reset();
            rig.library = std::make_unique<Library>(options);
            rig.recovery = rig.another();
            return rig.run();
        };
        if (then == QLatin1String("retry")) {
            rig.library->retry(rig.library->meetings().first());
            QVERIFY(!rig.library->isUnwritten(rig.library->meetings().first()));
            QTRY_VERIFY(!QFileInfo::exists(folder));
        } else {
            QVERIFY(relaunch());
        }
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(rig.library->meetings().size(), 1);
        const Meeting *meeting = rig.library->meetings().first();
        QCOMPARE(meeting->folder(), meetingFolder);
        QCOMPARE(meeting->meta().source, folder + QStringLiteral(".m4a"));
        QVERIFY(Meta::read(QDir(meetingFolder).filePath(QStringLiteral("meta.json"))));
        if (dated) {
            QCOMPARE(meeting->meta().link, std::optional(QStringLiteral("https://zoom.us/j/1")));
            QCOMPARE(bytes(QDir(meetingFolder).filePath(QStringLiteral("call.jsonl"))), callLog);
            QVERIFY(QFileInfo::exists(QDir(meetingFolder).filePath(QStringLiteral("speakers.json"))));
        } else {
            QCOMPARE(meeting->meta().link, std::nullopt);
        }
        QCOMPARE(QDir(rig.recordings).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name + QStringLiteral(".m4a")});
        if (then != QLatin1String("retry"))
            return;

        m_log->take();
        QVERIFY(rig.library->remove(rig.library->meetings().first()));
        QVERIFY(QFileInfo::exists(rig.inTrash(name + QStringLiteral(".m4a"))));
        QVERIFY(relaunch());
        QVERIFY(rig.library->meetings().isEmpty());
        QCOMPARE(QDir(rig.recordings).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(m_log->take(), QStringList{});
    }

    // A recording cut off in a library the disk does not let be written at the next launch: its
    // lock cannot be taken, so the folder stays as it is, and that is said, as every other
    // refusal is, in the log and to the person.
    void aFolderTheDiskWillNotLetBeTouchedIsSaid_data()
    {
        QTest::addColumn<QString>("stuck"); // what is immutable
        QTest::newRow("its lock file") << ".writing";
        QTest::newRow("the folder, with no lock file in it") << "";
    }

    void aFolderTheDiskWillNotLetBeTouchedIsSaid()
    {
        QFETCH(QString, stuck);
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name, QStringLiteral("tone"), QStringLiteral("tone"));
        if (stuck.isEmpty())
            QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral(".writing"))));
        const QStringList kept = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        UnwritableFile unwritable(stuck.isEmpty() ? folder : QDir(folder).filePath(stuck));
        if (!unwritable.held())
            QSKIP("this file system cannot make a file immutable");

        QSignalSpy said(rig.recovery.get(), &Recovery::unwritable);
        QVERIFY(rig.run());
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("недописанную запись не восстановить: %1 — сырые дорожки остались в %2")
                                                .arg(qt_error_string(EPERM), folder)});
        QCOMPARE(said.count(), 1);
        QCOMPARE(said.at(0).at(0).toString(), folder);
        QCOMPARE(said.at(0).at(1).toString(), QStringLiteral("файл или папка защищены от изменений"));
        unwritable.release();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), kept);
        QVERIFY(rig.library->meetings().isEmpty());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral(".m4a")));
    }

    // A call log made by hand: the recovery never waits on it, reads no more of it than a
    // recording writes, and never follows a link to it.
    void hostileCallLogs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recovered");
        QTest::newRow("FIFO") << "fifo" << true;
        QTest::newRow("sparse, over the limit") << "sparse" << true;
        QTest::newRow("one line longer than any snapshot") << "long line" << true;
        QTest::newRow("a link to a call log") << "link" << false;
    }

    void hostileCallLogs()
    {
        QFETCH(QString, kind);
        QFETCH(bool, recovered);
        Rig rig;
        QTemporaryDir elsewhere;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name);
        const QString callLog = QDir(folder).filePath(QStringLiteral("call.jsonl"));
        const QByteArray snapshot = "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n";
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(callLog).constData(), 0644), 0);
        } else if (kind == "sparse") {
            write(callLog, snapshot);
            QVERIFY(QFile::resize(callLog, 3LL << 30));
        } else if (kind == "long line") {
            write(callLog, "{\"url\":\"https://zoom.us/j/" + QByteArray(1 << 20, '1') + "\",\"t\":1,\"participants\":[]}\n");
        } else {
            write(elsewhere.filePath(QStringLiteral("call.jsonl")), snapshot);
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("call.jsonl")), callLog));
        }
        QVERIFY2(rig.run(), "the recovery did not end");
        if (!recovered) {
            QVERIFY(m_log->take().isEmpty());
            QVERIFY(rig.library->meetings().isEmpty());
            QVERIFY(QFileInfo(callLog).isSymLink());
            QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("call.jsonl"))));
            return;
        }
        QCOMPARE(m_log->take().value(0), QStringLiteral("восстанавливаю недописанную запись: ") + name);
        QCOMPARE(rig.library->meetings().size(), 1);
        QCOMPARE(rig.library->meetings().first()->meta().link, std::nullopt);
        QVERIFY(!QFileInfo::exists(folder));
    }

    void symbolicLinksAreNeverFollowed()
    {
        Rig rig;
        QTemporaryDir elsewhere;
        // A link in the recordings folder to a folder with tracks elsewhere.
        const QString outside = elsewhere.filePath(QStringLiteral("Созвон 05.03.2026 14-07-09"));
        QDir().mkpath(outside);
        QVERIFY(tone(QDir(outside).filePath(QStringLiteral("mic.aac")), 660, 1));
        QVERIFY(QFile::link(outside, QDir(rig.recordings).filePath(QStringLiteral("Созвон 05.03.2026 14-07-09"))));
        // A folder whose track is a link to a file elsewhere.
        const QString linked = rig.folder(QStringLiteral("Созвон 05.03.2026 15-00-00"), 0);
        QVERIFY(tone(elsewhere.filePath(QStringLiteral("precious.aac")), 440, 1));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("precious.aac")), QDir(linked).filePath(QStringLiteral("mic.aac"))));
        QVERIFY(rig.run());
        QVERIFY(m_log->take().isEmpty());
        QVERIFY(rig.library->meetings().isEmpty());
        QVERIFY(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("mic.aac"))));
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("precious.aac"))));
        QVERIFY(QFileInfo(QDir(linked).filePath(QStringLiteral("mic.aac"))).isSymLink());
    }

    void aSmallPoolIsEnough_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("two threads") << 2;
    }

    // More libraries scan at once than the pools have threads, while a recording is recovered:
    // no pool thread may wait for work that needs another thread of the same pool.
    void aSmallPoolIsEnough()
    {
        QFETCH(int, threads);
        QThreadPool *brief = WorkPools::brief();
        QThreadPool *pool = WorkPools::bulk();
        const int briefBefore = brief->maxThreadCount();
        const int before = pool->maxThreadCount();
        brief->setMaxThreadCount(threads);
        pool->setMaxThreadCount(threads);
        const auto restore = qScopeGuard([=] {
            brief->setMaxThreadCount(briefBefore);
            pool->setMaxThreadCount(before);
        });

        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name);
        write(QDir(folder).filePath(QStringLiteral(".writing")), {});

        QTemporaryDir roots;
        std::vector<std::unique_ptr<Library>> libraries;
        for (int l = 0; l < 2 * threads; ++l) {
            const QString root = roots.filePath(QString::number(l));
            for (int m = 0; m < 3; ++m) {
                const QString meeting = QDir(root).filePath(QStringLiteral("Встреча %1").arg(m));
                QVERIFY(QDir().mkpath(meeting));
                Meta meta;
                meta.source = QDir(root).filePath(QStringLiteral("нет.m4a"));
                meta.addedAt = QDateTime(QDate(2025, 1, 1), QTime(12, m), Qt::UTC);
                QVERIFY(meta.write(QDir(meeting).filePath(QStringLiteral("meta.json"))));
            }
            LibraryOptions options;
            options.root = root;
            libraries.push_back(std::make_unique<Library>(options));
        }

        QVERIFY(rig.run());
        for (const auto &library : libraries) {
            QTRY_VERIFY_WITH_TIMEOUT(library->isLoaded(), 30000);
            QCOMPARE(library->meetings().size(), 3);
        }
        QCOMPARE(rig.library->meetings().size(), 1);
        QCOMPARE(rig.library->meetings().first()->meta().source, folder + QStringLiteral(".m4a"));
        QVERIFY(!QFileInfo::exists(folder));
        // The recovery's work, and the durations that come in after the listing.
        QVERIFY(brief->waitForDone(30000));
        QVERIFY(pool->waitForDone(30000));
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
