// The hand-over of a recording folder to the library, on folders the tests make with real
// ffmpeg tracks: which side files travel with the mix, whose name the timeline carries, the
// log line, a mix that fails leaving everything as it was, and a library that refuses the
// meeting's record keeping the whole recording until a retry or the next launch makes it, after
// which a deletion of the meeting holds across launches.
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"
#include "refusedrecord.h"

#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "recording/bridge/speakertimeline.h"
#include "recording/handover.h"
#include "recording/recovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Makes recording folders with ffmpeg tones, passes them to a Library through HandOver::deliver()
// and checks the files on disk, the listed meetings and the log. tone() writes a track, bytes()
// reads a file back, and handOver() turns the asynchronous outcome into a return value. The tests
// share one log: taking its lines also empties it, so each take() must stand right after the step
// whose lines it checks. The refusal tests let a RefusedRecord block the meeting's record, then
// follow the same recording through a retry, a new Library on the same root, or a deletion.
bool tone(const QString &file, const QString &source)
{
    QProcess ffmpeg;
    // The lavfi input generates the sound from the text in `source`, so no sample files are
    // needed. -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite without
    // asking.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                                            "-c:a", "aac", "-f", "adts", file});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

// A file that is absent or cannot be opened gives an empty array, the same as an empty file.
QByteArray bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands `folder` over and waits for the outcome.
std::optional<HandOver::Refusal> handOver(Library &library, const HandOver::Recording &recording)
{
    // The outer optional says whether the callback has run, the inner one whether there was a
    // refusal. An engaged outer value holding nullopt is therefore success.
    std::optional<std::optional<HandOver::Refusal>> result;
    QObject context;
    HandOver::deliver(library, recording, &context,
                      [&result](const std::optional<HandOver::Refusal> &refusal) { result = refusal; });
    // qWaitFor() runs the event loop while it waits. A timeout comes back as a refusal with its
    // own text, so the caller's comparison fails with a readable reason and the empty result is
    // not dereferenced.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 30000))
        return HandOver::Refusal{HandOver::Refusal::Step::Mix, QStringLiteral("the hand-over never ended")};
    return *result;
}

} // namespace

class TestHandOver : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the log goes before the folder that holds
    // its file.
    std::unique_ptr<LogLines> m_log;

private:
    // The next launch, a new library in place of `library`: its recovery over `recordings` makes
    // no meeting, leaves nothing there and says nothing.
    void nothingComesBackAtLaunch(std::unique_ptr<Library> &library, const LibraryOptions &options,
                                  const QString &recordings)
    {
        // The new library is built before the old one is destroyed, so both exist for a moment on
        // the same root. Meeting pointers taken from the old one must not be used after this line.
        library = std::make_unique<Library>(options);
        Recovery recovery(*library, [recordings] { return recordings; }, [](const QString &) { return false; });
        recovery.run();
        // run() may return before the recovery is over, so the checks below wait for isFinished().
        QTRY_VERIFY_WITH_TIMEOUT(recovery.isFinished(), 60000);
        QVERIFY(library->meetings().isEmpty());
        // Hidden entries are listed too, so a leftover dot file would fail this as well as a
        // folder or a mix.
        QCOMPARE(QDir(recordings).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(m_log->take(), QStringList{});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Made here rather than in the constructor, once the folder is known to be valid.
        m_log = std::make_unique<LogLines>(m_dir.filePath(QStringLiteral("Talvoren.log")));
    }

    // Drops lines left by the previous test or data row, so that a count of lines covers one
    // hand-over.
    void init() { m_log->take(); }

    void sideFiles_data()
    {
        QTest::addColumn<bool>("callLog");
        QTest::addColumn<bool>("micTrack");
        QTest::addColumn<bool>("speakers");
        QTest::addColumn<QString>("me"); // "" absent; "*" the account's name
        // A voice on the microphone is enough for a timeline. With no call log to name the user,
        // the name is the account's.
        QTest::newRow("no call log, a voice") << false << true << true << "*";
        // With neither browser snapshots nor a microphone track there is nothing to put on a
        // timeline, so speakers.json is not expected.
        QTest::newRow("no call log, no microphone track") << false << false << false << "";
        QTest::newRow("call log naming the user, a voice") << true << true << true << "Оля";
        // The log marks Оля as the user, yet without a microphone track the timeline names nobody
        // as `me`. It still exists because of the snapshot.
        QTest::newRow("call log naming the user, no microphone track") << true << false << true << "";
    }

    void sideFiles()
    {
        QFETCH(bool, callLog);
        QFETCH(bool, micTrack);
        QFETCH(bool, speakers);
        QFETCH(QString, me);
        TempHome home;
        LibraryOptions options;
        options.root = home.file(QStringLiteral("Library"));
        QDir().mkpath(options.root);
        Library library(options);
        QTRY_VERIFY(library.isLoaded());

        const QString name = QStringLiteral("Созвон 13.12.2026 14-05-09");
        // The recording lies in a subfolder of the library's root. The mix is written beside this
        // folder under the same name plus .m4a.
        const QString folder = QDir(options.root).filePath(QStringLiteral("Записи/") + name);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(tone(QDir(folder).filePath(QStringLiteral("system.aac")), "sine=frequency=440:duration=4"));
        // lt(mod(t,2),1) is 1 during seconds 0 to 1 and 2 to 3, and 0 otherwise, so the 660 Hz
        // tone sounds in two bursts. The noise term stays within 0.002 on either side of zero,
        // against 0.4 for the tone. The backslashes keep ffmpeg from taking the commas inside the
        // expression for separators between filters.
        if (micTrack) {
            // Speech in bursts over a faint floor.
            QVERIFY(tone(QDir(folder).filePath(QStringLiteral("mic.aac")),
                         "aevalsrc=exprs='0.4*sin(2*PI*660*t)*lt(mod(t\\,2)\\,1)+0.004*(random(0)-0.5)':s=48000:d=4"));
        }
        const QDateTime from(QDate(2026, 12, 13), QTime(14, 5, 9));
        const QDateTime to = from.addSecs(4);
        if (callLog) {
            // The file is closed at the end of this block, so the line is on disk before deliver()
            // looks for it.
            QFile log(QDir(folder).filePath(QStringLiteral("call.jsonl")));
            QVERIFY(log.open(QIODevice::WriteOnly));
            // One second after the start, so the snapshot falls inside the four seconds of the
            // recording.
            const qint64 t = from.addSecs(1).toMSecsSinceEpoch();
            // Of the two participants only Оля is speaking, which gives the single remark that the
            // log line counts below.
            log.write(QStringLiteral("{\"platform\":\"meet\",\"url\":\"https://meet.google.com/abc-defg-hij\",\"t\":%1,"
                                     "\"participants\":[{\"name\":\"Оля\",\"self\":true,\"speaking\":true,\"muted\":false},"
                                     "{\"name\":\"Пётр\",\"self\":false,\"speaking\":false,\"muted\":false}]}\n")
                          .arg(t)
                          .toUtf8());
        }

        std::optional<std::optional<HandOver::Refusal>> result;
        QObject context;
        HandOver::deliver(library, {folder, from, to, QStringLiteral("https://meet.google.com/abc-defg-hij"), QStringLiteral("Chrome")},
                          &context, [&result](const std::optional<HandOver::Refusal> &refusal) { result = refusal; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        // value_or() supplies a blank refusal, so the message can be built even when there is
        // none.
        QVERIFY2(!result->has_value(), qPrintable(result->value_or(HandOver::Refusal{}).reason));

        // After success the tracks' folder is gone, and the mix beside it is what the meeting
        // names as its source.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(library.meetings().size(), 1);
        const Meeting *meeting = library.meetings().first();
        QCOMPARE(meeting->meta().source, folder + QStringLiteral(".m4a"));
        QCOMPARE(meeting->meta().app, std::optional(QStringLiteral("Chrome")));
        const QDir meetingFolder(meeting->folder());
        QCOMPARE(meetingFolder.exists(QStringLiteral("call.jsonl")), callLog);
        QCOMPARE(meetingFolder.exists(QStringLiteral("speakers.json")), speakers);
        // The mix is the only file left there, so a call log or timeline parked beside it must
        // have moved on to the meeting's folder.
        QCOMPARE(QDir(QFileInfo(folder).path()).entryList(QDir::Files), QStringList{name + QStringLiteral(".m4a")});

        const QStringList lines = m_log->take();
        QCOMPARE(lines.size(), 1);
        // The text stops before the last number, which depends on how the microphone's sound is
        // split into remarks. Only without a microphone track is it known, and then it must be 0.
        QVERIFY(lines.first().startsWith(QStringLiteral("в очередь: %1.m4a, реплик по снимкам из браузера: %2, твоих по микрофону: ")
                                             .arg(name)
                                             .arg(callLog ? 1 : 0)));
        if (!micTrack)
            QVERIFY(lines.first().endsWith(QStringLiteral("твоих по микрофону: 0")));
        // The rest reads speakers.json, which this row has already been shown not to have.
        if (!speakers)
            return;
        QFile file(meetingFolder.filePath(QStringLiteral("speakers.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto timeline = SpeakerTimeline::fromJson(file.readAll());
        QVERIFY(timeline);
        // Three cases: empty expects no name, the star expects the account's full name, and other
        // text is the name from the call log.
        if (me.isEmpty())
            QCOMPARE(timeline->me, std::nullopt);
        else if (me == QLatin1String("*"))
            QCOMPARE(timeline->me, std::optional(Library::systemFullUserName()));
        else
            QCOMPARE(timeline->me, std::optional(me));
        // Microphone remarks are present exactly when there was a microphone track.
        QCOMPARE(timeline->mic.isEmpty(), !micTrack);
    }

    void aFailedMixChangesNothing()
    {
        TempHome home;
        LibraryOptions options;
        options.root = home.file(QStringLiteral("Library"));
        QDir().mkpath(options.root);
        Library library(options);
        QTRY_VERIFY(library.isLoaded());
        const QString folder = QDir(options.root).filePath(QStringLiteral("Записи/Call 2026-12-13 14-05-09"));
        QVERIFY(QDir().mkpath(folder));
        // Opening for writing creates the file, and the temporary QFile closes it at once. Both
        // tracks thus exist with zero bytes, which is what makes the mix fail.
        for (const char *file : {"mic.aac", "system.aac", ".writing"})
            QVERIFY(QFile(QDir(folder).filePath(QLatin1String(file))).open(QIODevice::WriteOnly));
        QFile log(QDir(folder).filePath(QStringLiteral("call.jsonl")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n");
        // Closed explicitly because `log` lives to the end of the test, and the written line must
        // be on disk before the hand-over starts.
        log.close();

        std::optional<std::optional<HandOver::Refusal>> result;
        QObject context;
        const QDateTime from(QDate(2026, 12, 13), QTime(14, 5, 9));
        HandOver::deliver(library, {folder, from, from.addSecs(5), std::nullopt, std::nullopt}, &context,
                          [&result](const std::optional<HandOver::Refusal> &refusal) { result = refusal; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::optional(HandOver::Refusal{HandOver::Refusal::Step::Mix, QStringLiteral("обе дорожки пустые")}));
        // The four are mic.aac, system.aac, call.jsonl and .writing; the last is counted only
        // because hidden files are included. The next check shows that no mix or side file was
        // left beside the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
        QCOMPARE(QDir(QFileInfo(folder).path()).entryList(QDir::Files), QStringList{});
        QVERIFY(library.meetings().isEmpty());
        // A failed mix is reported through the callback alone and adds no line to the log.
        QVERIFY(m_log->take().isEmpty());
    }

    void aRecordTheLibraryRefusesKeepsTheRecording_data()
    {
        QTest::addColumn<QString>("refused"); // what of the meeting the disk does not take
        QTest::addColumn<QString>("then");    // how the meeting is made once it does
        QTest::addColumn<bool>("deleted");    // the meeting made is deleted, and the program launched again
        QTest::newRow("library folder immutable, then retried") << "folder" << "retry" << false;
        QTest::newRow("library folder immutable, then the next launch") << "folder" << "launch" << false;
        QTest::newRow("meta.json's sync finds the disk full, then retried") << "record" << "retry" << false;
        QTest::newRow("meta.json's sync finds the disk full, then the next launch") << "record" << "launch" << false;
        QTest::newRow("library folder immutable, retried, deleted, launched again") << "folder" << "retry" << true;
        QTest::newRow("meta.json's sync finds the disk full, retried, deleted, launched again") << "record" << "retry" << true;
        QTest::newRow("meta.json's sync finds the disk full, the next launch, deleted, launched again")
            << "record" << "launch" << true;
    }

    // The mix stands beside the folder, but the library does not make the meeting's record: the
    // tracks stay in their folder, the call log waits beside the mix, the meeting is listed as
    // unwritten with the reason, and the log says what happened instead of "в очередь". Once the
    // disk takes writes, a retry or the next launch's hand-over makes the meeting with
    // everything the recording had, still marked new though its page was opened meanwhile, and
    // the tracks' folder goes: a deletion of the meeting holds at every later launch.
    void aRecordTheLibraryRefusesKeepsTheRecording()
    {
        QFETCH(QString, refused);
        QFETCH(QString, then);
        QFETCH(bool, deleted);
        TempHome home;
        LibraryOptions options;
        options.root = home.file(QStringLiteral("Library"));
        const QString name = QStringLiteral("Созвон 13.12.2026 14-05-09");
        const QString folder = QDir(options.root).filePath(QStringLiteral("Записи/") + name);
        // The meeting's folder takes the recording's name but stands directly under the root. Its
        // path is worked out here because the refusal is set up before the folder exists.
        const QString meetingFolder = QDir(options.root).filePath(name);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(tone(QDir(folder).filePath(QStringLiteral("system.aac")), "sine=frequency=440:duration=4"));
        QVERIFY(tone(QDir(folder).filePath(QStringLiteral("mic.aac")),
                     "aevalsrc=exprs='0.4*sin(2*PI*660*t)*lt(mod(t\\,2)\\,1)+0.004*(random(0)-0.5)':s=48000:d=4"));
        QVERIFY(QFile(QDir(folder).filePath(QStringLiteral(".writing"))).open(QIODevice::WriteOnly));
        const QDateTime from(QDate(2026, 12, 13), QTime(14, 5, 9));
        const QByteArray callLog = QStringLiteral("{\"platform\":\"meet\",\"url\":\"https://meet.google.com/abc-defg-hij\",\"t\":%1,"
                                                  "\"participants\":[{\"name\":\"Оля\",\"self\":true,\"speaking\":true,\"muted\":false}]}\n")
                                       .arg(from.addSecs(1).toMSecsSinceEpoch())
                                       .toUtf8();
        {
            QFile log(QDir(folder).filePath(QStringLiteral("call.jsonl")));
            QVERIFY(log.open(QIODevice::WriteOnly) && log.write(callLog) == callLog.size());
        }
        // The contents before the hand-over, for the byte by byte comparison after the refusal.
        QMap<QString, QByteArray> tracks;
        for (const char *track : {"mic.aac", "system.aac", ".writing"})
            tracks.insert(QLatin1String(track), bytes(QDir(folder).filePath(QLatin1String(track))));
        const HandOver::Recording recording{folder, from, from.addSecs(4), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                            QStringLiteral("Chrome")};

        // Held by pointer so that the next launch can be played by putting a new library in its
        // place.
        auto library = std::make_unique<Library>(options);
        QTRY_VERIFY(library->isLoaded());
        // Set up once the library has loaded and before the hand-over, so that the refusal meets
        // the meeting's record and not the loading.
        RefusedRecord refusing(refused, options.root, meetingFolder);
        // If the condition cannot be produced here, the row is skipped, since the hand-over would
        // then have nothing to refuse it.
        if (!refusing.held())
            QSKIP("this file system cannot make a folder immutable");
        // The reason expected twice below: in the refusal passed to the callback and in the state
        // of the listed meeting.
        const QString told = refusing.told();

        QCOMPARE(handOver(*library, recording), std::optional(HandOver::Refusal{HandOver::Refusal::Step::Record, told}));
        for (auto it = tracks.cbegin(); it != tracks.cend(); ++it)
            QCOMPARE(bytes(QDir(folder).filePath(it.key())), it.value());
        // The call log has left the tracks' folder and waits beside the mix, under the folder's
        // name with .call.jsonl added.
        QCOMPARE(bytes(folder + QStringLiteral(".call.jsonl")), callLog);
        QVERIFY(QFileInfo(folder + QStringLiteral(".m4a")).size() > 0);
        QVERIFY(!QFileInfo::exists(meetingFolder));
        QCOMPARE(library->meetings().size(), 1);
        Meeting *unwritten = library->meetings().first();
        QVERIFY(library->isUnwritten(unwritten));
        QCOMPARE(unwritten->state(), Meeting::State::failed(told));
        // Other lines may come before the one about the refusal, so only the last is compared. On
        // an empty list value() gives an empty string, and the comparison fails without a crash.
        const QStringList lines = m_log->take();
        QCOMPARE(lines.value(lines.size() - 1),
                 QStringLiteral("встреча не создана: %1.m4a — сырые дорожки остались в %2").arg(name, folder));
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(QStringLiteral("в очередь")), qPrintable(line));
        // Its page opened: a folder that is not there yet takes no record.
        unwritten->markSeen();
        // markSeen() neither logs anything nor creates the meeting's folder. That the mark has no
        // later effect is checked through `fresh` once the record exists.
        QVERIFY(m_log->take().isEmpty());
        QVERIFY(!QFileInfo::exists(meetingFolder));

        // Must come before both branches, which expect the same write to succeed.
        refusing.heal();
        if (then == QLatin1String("retry")) {
            // The retry works on the meeting already listed, so `unwritten` stays in use here. It
            // is queued as soon as retry() returns, while the tracks' folder may go later and is
            // waited for.
            library->retry(unwritten);
            QVERIFY(!library->isUnwritten(unwritten));
            QVERIFY(unwritten->state().isQueued());
            QTRY_VERIFY(!QFileInfo::exists(folder));
            QVERIFY(m_log->take().isEmpty());
        } else {
            // Replaces the library that `unwritten` came from, so that pointer is not used in this
            // branch again.
            library = std::make_unique<Library>(options);
            QTRY_VERIFY(library->isLoaded());
            // The unwritten meeting was known only to the old library. The new one lists nothing
            // until the same recording is handed over again.
            QVERIFY(library->meetings().isEmpty());
            QCOMPARE(handOver(*library, recording), std::nullopt);
            // No waiting here, unlike after a retry: by the time the hand-over reports success the
            // folder has to be gone.
            QVERIFY(!QFileInfo::exists(folder));
            const QStringList queued = m_log->take();
            QVERIFY2(queued.value(0).startsWith(
                         QStringLiteral("в очередь: %1.m4a, реплик по снимкам из браузера: 1, твоих по микрофону: ").arg(name)),
                     qPrintable(queued.join(u'\n')));
        }
        // Both ways must end in the same place, so the checks from here on are shared. One meeting
        // means that the retry or second hand-over did not add another beside the first.
        QCOMPARE(library->meetings().size(), 1);
        const Meeting *made = library->meetings().first();
        QCOMPARE(made->folder(), meetingFolder);
        // Read from the file and not from the Meeting in memory, which shows that the record
        // reached the disk.
        const std::optional<Meta> meta = Meta::read(QDir(meetingFolder).filePath(QStringLiteral("meta.json")));
        QVERIFY(meta);
        QCOMPARE(meta->source, folder + QStringLiteral(".m4a"));
        // Still new, although markSeen() was called while the meeting had no record.
        QCOMPARE(meta->fresh, std::optional(true));
        QCOMPARE(meta->link, recording.link);
        QCOMPARE(bytes(QDir(meetingFolder).filePath(QStringLiteral("call.jsonl"))), callLog);
        const auto timeline = SpeakerTimeline::fromJson(bytes(QDir(meetingFolder).filePath(QStringLiteral("speakers.json"))));
        QVERIFY(timeline);
        // The call log has one snapshot with one person speaking, hence one entry.
        QCOMPARE(timeline->speaking.size(), 1);
        QCOMPARE(timeline->me, std::optional(QStringLiteral("Оля")));
        QVERIFY(!timeline->mic.isEmpty());
        const QString recordings = QFileInfo(folder).path();
        // The parked call log must be gone as well as the tracks. A tracks' folder left here could
        // be taken for an unfinished recording at the next launch.
        QCOMPARE(QDir(recordings).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name + QStringLiteral(".m4a")});
        if (!deleted)
            return;

        // «Удалить…» → «Переместить в Корзину», then the next launch: nothing comes back.
        QVERIFY(library->remove(library->meetings().first()));
        QVERIFY(!QFileInfo::exists(meetingFolder));
        // The mix lies outside the meeting's folder, so its arrival in the Trash is checked
        // separately from that folder's removal.
        QVERIFY(QFileInfo::exists(home.file(QStringLiteral(".local/share/Trash/files/") + name + QStringLiteral(".m4a"))));
        nothingComesBackAtLaunch(library, options, recordings);
    }

    // A meeting the library listed without its record, deleted before any retry: its mix and
    // its tracks go to the Trash together, so the next launch does not make it again.
    void anUnwrittenMeetingDeletedStaysDeleted()
    {
        TempHome home;
        LibraryOptions options;
        options.root = home.file(QStringLiteral("Library"));
        const QString name = QStringLiteral("Созвон 13.12.2026 14-05-09");
        const QString recordings = QDir(options.root).filePath(QStringLiteral("Записи"));
        const QString folder = QDir(recordings).filePath(name);
        const QString meetingFolder = QDir(options.root).filePath(name);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(tone(QDir(folder).filePath(QStringLiteral("system.aac")), "sine=frequency=440:duration=2"));
        QVERIFY(tone(QDir(folder).filePath(QStringLiteral("mic.aac")), "sine=frequency=660:duration=2"));
        const QDateTime from(QDate(2026, 12, 13), QTime(14, 5, 9));
        // No link and no app: this test is about which files go, so it gives the recording only
        // its folder and times.
        const HandOver::Recording recording{folder, from, from.addSecs(2), std::nullopt, std::nullopt};

        auto library = std::make_unique<Library>(options);
        QTRY_VERIFY(library->isLoaded());
        {
            // The block limits the refusal to this one hand-over, so it is over before the
            // deletion below.
            RefusedRecord refusing(QStringLiteral("record"), options.root, meetingFolder);
            // Only the step is compared; the wording of the reason is covered by the test above.
            QCOMPARE(handOver(*library, recording)->step, HandOver::Refusal::Step::Record);
        }
        // Removes the lines about the refusal. nothingComesBackAtLaunch() expects an empty log,
        // and a line written by remove() would also fail it there.
        m_log->take();
        QCOMPARE(library->meetings().size(), 1);
        QVERIFY(library->remove(library->meetings().first()));
        const QString trash = home.file(QStringLiteral(".local/share/Trash/files/"));
        QVERIFY(QFileInfo::exists(trash + name + QStringLiteral(".m4a")));
        // The mix has to be in the Trash when remove() returns, while the tracks' folder may
        // follow a little later and so is waited for.
        QTRY_VERIFY(QFileInfo::exists(QDir(trash + name).filePath(QStringLiteral("mic.aac"))));
        QVERIFY(QFileInfo::exists(QDir(trash + name).filePath(QStringLiteral("system.aac"))));

        // Had the tracks stayed behind, the recovery over this folder would find a recording to
        // turn into a meeting again.
        nothingComesBackAtLaunch(library, options, recordings);
    }
};

// A core application is enough: the waits need an event loop, but nothing here needs a window or
// the clipboard.
QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
