// The meeting object: what it reads from its folder, its date, title and source rules, which
// audio is its own, the duration probe and its fallback, the reload after processing, why the
// engine's results could not be read (logged once) and what its observers are told.

#include "library/meeting.h"
#include "brokenresults.h"
#include "editablemeeting.h"
#include "loglines.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finishes the meeting and waits until it holds the results, as the queue does.
bool finished(Meeting &meeting)
{
    // The wait runs the event loop, so results that finish() hands back to this thread can still
    // be delivered; blocking on the future would hold them up. If nothing arrives within five
    // seconds the answer is false, and the caller's QVERIFY fails instead of hanging.
    const QFuture<void> done = meeting.finish();
    return QTest::qWaitFor([&] { return done.isFinished(); }, 5000);
}

// Makes the parent folders first, so callers can name a file deep in a tree that does not exist
// yet. Opening with WriteOnly empties an existing file, which lets a test replace an earlier
// result. A failed open or a short write gives false.
bool put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The added time is a fixed UTC moment, not the current time, so tests can compare with it exactly
// when a meeting's date falls back to it. Everything else in the record keeps its default.
Meta metaFor(const QString &source)
{
    Meta meta;
    meta.source = source;
    meta.addedAt = QDateTime(QDate(2024, 11, 5), QTime(9, 30), Qt::UTC);
    return meta;
}

// A summary with all six keys, which the meeting accepts. The "partial summary" row of
// creationReadsFolder leaves out decisions, tasks and open_questions and is rejected. The title
// here is also the one the "summary" row of title() expects.
const QByteArray summaryJson = R"({"title": "Итоги квартала", "speakers": [], "short": [], "decisions": [],
    "tasks": [], "open_questions": []})";

// Makes a short audio file with the ffmpeg program.
bool makeAudio(const QString &path, double seconds, const QString &codec)
{
    // The sound is a sine wave generated by ffmpeg itself, so the tests carry no audio files. The
    // codec must suit the container that ffmpeg picks from the suffix of the path.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=16000:duration=%1").arg(seconds),
                  QStringLiteral("-c:a"), codec, path});
    // The order matters: the exit code means something only once the process has ended normally. A
    // program that is not installed never starts, so waitForFinished() gives false and the
    // function reports failure.
    return ffmpeg.waitForFinished(60'000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot named with _data
// first to fill the rows for its test. Tests that need a meeting make a temporary folder of their
// own, so rows cannot see each other's files; only m_audio is shared.
class TestMeeting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void recordedAt_data();
    void recordedAt();
    void dateComesFromSourceFileName_data();
    void dateComesFromSourceFileName();
    void creationReadsFolder_data();
    void creationReadsFolder();
    void title_data();
    void title();
    void source_data();
    void source();
    void ownSourceAndAudioFiles_data();
    void ownSourceAndAudioFiles();
    void duration_data();
    void duration();
    void finishReloadsResults();
    void unreadableResultsAreSaidOnce_data();
    void unreadableResultsAreSaidOnce();
    void silence();
    void indexDerivesSpeakerData();
    void speakerColor_data();
    void speakerColor();
    void observersAreToldOfChanges();
    void saveMeta();

private:
    // Filled once by initTestCase() and afterwards only read: duration() copies files out of it or
    // names them as a source. The folder goes away with the test object.
    QTemporaryDir m_audio;
};

void TestMeeting::initTestCase()
{
    // The two files differ in length, 2.5 and 1 second, so that duration() can tell from the
    // result which one was measured. If this check fails, Qt Test runs none of the tests, so
    // ffmpeg is needed even for those without audio.
    QVERIFY2(makeAudio(m_audio.filePath(QStringLiteral("tone.m4a")), 2.5, QStringLiteral("aac")),
             "the ffmpeg program could not make a test file");
    QVERIFY(makeAudio(m_audio.filePath(QStringLiteral("tone.wav")), 1.0, QStringLiteral("pcm_s16le")));
}

// ---- dates ----------------------------------------------------------------------------------

void TestMeeting::recordedAt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("expected");  // invalid: no date in the name

    // Times in file names are read as local time, so the expected values are local too and the
    // rows hold in any time zone.
    const QDateTime call(QDate(2025, 3, 12), QTime(14, 5), Qt::LocalTime);
    const QDateTime midnight(QDate(2025, 3, 12), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("day first, seconds ignored") << "Созвон 12.03.2025 14-05-33.m4a" << call;
    QTest::newRow("year first") << "Call 2025-03-12 14-05-33.m4a" << call;
    QTest::newRow("colon") << "12.03.2025, 14:05.m4a" << call;
    QTest::newRow("year first, no time") << "Call 2025-03-12.m4a" << midnight;
    // The year-first date stands earlier in the name, yet 03.04.2025 is taken, and as day then
    // month: 3 April, not 4 March and not 2 January.
    QTest::newRow("day first wins wherever it stands")
        << "2025-01-02 notes 03.04.2025.m4a" << QDateTime(QDate(2025, 4, 3), QTime(0, 0), Qt::LocalTime);
    // Without a separator between hours and minutes, 1405 is not taken as a time. The date still
    // counts, and the result is midnight.
    QTest::newRow("time without separator") << "12.03.2025_1405.m4a" << midnight;
    // A time must stand close to its date. The comma and space of the "colon" row are accepted,
    // but the four characters of " at " are too many, so 14.05 is dropped and midnight remains.
    QTest::newRow("four characters before the time") << "12.03.2025 at 14.05.m4a" << midnight;
    QTest::newRow("no date") << "interview.m4a" << QDateTime();
    // These are Arabic-Indic digits laid out as 12.03.2025. A pattern that takes any Unicode digit
    // would match them; the rule is that they give no date.
    QTest::newRow("digits of another script") << QString::fromUtf8("١٢.٠٣.٢٠٢٥.m4a") << QDateTime();
}

void TestMeeting::recordedAt()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, expected);
    // An invalid expected value stands for "no date", so presence is compared first and the value
    // is read only when there is one.
    const std::optional<QDateTime> date = Meeting::recordedAt(name);
    QCOMPARE(date.has_value(), expected.isValid());
    if (date)
        QCOMPARE(*date, expected);
}

void TestMeeting::dateComesFromSourceFileName_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QDateTime>("expected");

    // What date() must return when the source's file name holds no date: the moment the meeting
    // was added.
    const QDateTime added = metaFor({}).addedAt;
    QTest::newRow("recording") << "/home/u/Записи/Созвон 12.03.2025 14-05-33.m4a"
                               << QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::LocalTime);
    QTest::newRow("imported file") << "/home/u/interview.m4a" << added;
    // Only the last part of the path is searched. Looking through the whole path would give every
    // file in such a folder the folder's date.
    QTest::newRow("date in the folder only") << "/home/u/12.03.2025/interview.m4a" << added;
}

void TestMeeting::dateComesFromSourceFileName()
{
    QFETCH(QString, source);
    QFETCH(QDateTime, expected);
    QTemporaryDir dir;
    const Meeting meeting(dir.path(), metaFor(source), QString());
    QCOMPARE(meeting.date(), expected);
}

// ---- creation -------------------------------------------------------------------------------

void TestMeeting::creationReadsFolder_data()
{
    QTest::addColumn<bool>("processed");
    QTest::addColumn<QByteArray>("summary");  // empty: no file
    QTest::addColumn<QByteArray>("notes");    // empty: no file
    QTest::addColumn<bool>("hasSummary");
    QTest::addColumn<QString>("expectedNotes");

    QTest::newRow("processed") << true << summaryJson << QByteArray("Спросить про бюджет\n") << true
                               << QStringLiteral("Спросить про бюджет\n");
    QTest::newRow("queued, nothing yet") << false << QByteArray() << QByteArray() << false << QString();
    // The byte e9 is é in Latin-1 but is not valid UTF-8 at this place. The expected notes are
    // empty, not a text with replacement characters. The summary lacks three of its lists and
    // counts as absent, yet the meeting is still done, because the state does not depend on the
    // summary.
    QTest::newRow("partial summary, notes not UTF-8")
        << true << QByteArray(R"({"title": "x", "speakers": [], "short": []})") << QByteArray("caf\xe9\n")
        << false << QString();
}

void TestMeeting::creationReadsFolder()
{
    QFETCH(bool, processed);
    QFETCH(QByteArray, summary);
    QFETCH(QByteArray, notes);
    QFETCH(bool, hasSummary);
    QFETCH(QString, expectedNotes);

    QTemporaryDir dir;
    // The files must be in place before the meeting is made, since the constructor reads them. The
    // document alone decides between done and queued.
    if (processed)
        QVERIFY(put(dir.filePath(MeetingFile::document), "# Итоги\n"));
    if (!summary.isEmpty())
        QVERIFY(put(dir.filePath(MeetingFile::summary), summary));
    if (!notes.isEmpty())
        QVERIFY(put(dir.filePath(MeetingFile::notes), notes));

    const Meeting meeting(dir.path(), metaFor(QStringLiteral("/x/a.m4a")), QString());
    QCOMPARE(meeting.state(), processed ? Meeting::State::done() : Meeting::State::queued());
    QCOMPARE(meeting.summary().has_value(), hasSummary);
    QCOMPARE(meeting.notes(), expectedNotes);
    // Creation leaves the duration, transcript text and turns unset; loadDuration() and finish()
    // fill them later.
    QVERIFY(!meeting.duration());
    QVERIFY(!meeting.transcriptText());
    QVERIFY(meeting.turns().isEmpty());
    QVERIFY(!meeting.hasAudio());
    // The file is added after the meeting was made and is seen without a reload, so hasAudio()
    // looks at the disk when asked. One byte that is no real audio is enough: presence counts, not
    // content.
    QVERIFY(put(dir.filePath(MeetingFile::audio), "x"));
    QVERIFY(meeting.hasAudio());
}

// ---- title and source -----------------------------------------------------------------------

void TestMeeting::title_data()
{
    QTest::addColumn<QString>("metaTitle");   // null: absent
    QTest::addColumn<QString>("roomName");    // null: absent
    QTest::addColumn<bool>("withSummary");
    QTest::addColumn<QString>("expected");

    QTest::newRow("own title") << "Ретро" << "Планёрка" << true << "Ретро";
    // An empty title is still a title the record holds, so it wins over the room name. The literal
    // "" becomes an empty QString that is not null, and title() relies on that difference to set
    // the field.
    QTest::newRow("empty own title") << "" << "Планёрка" << true << "";
    QTest::newRow("room name") << QString() << "Планёрка" << true << "Планёрка";
    QTest::newRow("summary") << QString() << QString() << true << "Итоги квартала";
    // Only the last suffix is cut: Standup.final.m4a becomes "Standup.final", not "Standup".
    QTest::newRow("file name") << QString() << QString() << false << "Standup.final";
}

void TestMeeting::title()
{
    QFETCH(QString, metaTitle);
    QFETCH(QString, roomName);
    QFETCH(bool, withSummary);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // Written before the meeting is made, because the summary is read at creation. The room name
    // is different: it is set on the living object below.
    if (withSummary)
        QVERIFY(put(dir.filePath(MeetingFile::summary), summaryJson));
    Meta meta = metaFor(QStringLiteral("/home/u/Standup.final.m4a"));
    if (!metaTitle.isNull())
        meta.title = metaTitle;
    EditableMeeting meeting(dir.path(), meta, QString());
    if (!roomName.isNull())
        meeting.setRoomName(roomName);
    QCOMPARE(meeting.title(), expected);
}

void TestMeeting::source_data()
{
    QTest::addColumn<QString>("link");  // null: absent
    QTest::addColumn<QString>("app");   // null: absent
    QTest::addColumn<bool>("hasSource");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    // A signed 64-bit column holds any 32-bit colour and still leaves -1 free to mean that there
    // is no tint.
    QTest::addColumn<qint64>("tint");   // -1: none

    // The link is asked before the app: the call ran in Chrome, but the source shown is the
    // meeting site.
    QTest::newRow("known meeting site") << "https://meet.google.com/abc-defg-hij" << "Chrome" << true
                                        << "Google Meet" << "google" << qint64(0x1E8E3E);
    // The port, path and query are dropped while the capitals stay. QUrl::host() would return the
    // name in lower case, so it cannot supply this value as it is.
    QTest::newRow("other site: host as written") << "https://Calls.Example.COM:8443/room?x=1" << QString() << true
                                                 << "Calls.Example.COM" << "globe-02" << qint64(-1);
    QTest::newRow("user in the link") << "https://guest@rooms.example.org/x" << QString() << true
                                      << "rooms.example.org" << "globe-02" << qint64(-1);
    // "room 42" has no host, so the link is passed over and the app decides. A link that is
    // present but unusable must not hide a known app.
    QTest::newRow("link without host, known app") << "room 42" << "Zoom" << true
                                                  << "Zoom" << "zoom" << qint64(0x0B5CFF);
    // An app that is not known keeps its own name and gets a general icon without a tint, so it is
    // still a source. Only when link and app are both absent is there none.
    QTest::newRow("unknown app") << QString() << "Jitsi Desktop" << true
                                 << "Jitsi Desktop" << "computer-video-call" << qint64(-1);
    QTest::newRow("nothing") << QString() << QString() << false << QString() << QString() << qint64(-1);
}

void TestMeeting::source()
{
    QFETCH(QString, link);
    QFETCH(QString, app);
    QFETCH(bool, hasSource);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QFETCH(qint64, tint);

    Meta meta = metaFor(QStringLiteral("/x/a.m4a"));
    // The field is set only for a row that has a link. Assigning a null string would make the
    // optional present but empty, which is a different case from absent.
    if (!link.isNull())
        meta.link = link;
    if (!app.isNull())
        meta.app = app;
    QTemporaryDir dir;
    const Meeting meeting(dir.path(), meta, QString());
    const std::optional<Meeting::Source> source = meeting.source();
    QCOMPARE(source.has_value(), hasSource);
    if (!source)
        return;
    QCOMPARE(source->name, name);
    QCOMPARE(source->icon, icon);
    QCOMPARE(source->tint ? qint64(*source->tint) : qint64(-1), tint);
}

// ---- audio ----------------------------------------------------------------------------------

void TestMeeting::ownSourceAndAudioFiles_data()
{
    // Paths are relative to a temporary folder that holds the library root "Meetings", whose
    // meeting "Call" has its audio.m4a.
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("own");  // null: not the meeting's own
    QTest::addColumn<bool>("listed");  // the own source is listed beside audio.m4a

    QTest::newRow("recording inside the library") << "Meetings" << "Meetings/Записи/x.m4a" << "Meetings/Записи/x.m4a" << true;
    QTest::newRow("root with trailing slash") << "Meetings/" << "Meetings/Записи/x.m4a" << "Meetings/Записи/x.m4a" << true;
    // "Meetings Old" begins with the same letters as the root "Meetings". Comparing the paths as
    // plain text prefixes would count this file as the library's own.
    QTest::newRow("sibling folder") << "Meetings" << "Meetings Old/x.m4a" << QString() << false;
    QTest::newRow("the root itself") << "Meetings" << "Meetings" << QString() << false;
    // The path starts inside the root, but once ".." is applied it names Elsewhere/x.m4a, so it
    // has to be resolved before it is compared.
    QTest::newRow("climbs out") << "Meetings" << "Meetings/../Elsewhere/x.m4a" << QString() << false;
    QTest::newRow("outside") << "Meetings" << "Downloads/x.m4a" << QString() << false;
    // Here the text of the path stays inside the library and contains no "..", but "out" is a
    // symbolic link to Elsewhere. Only following the link shows that the file lies outside.
    QTest::newRow("through a link that leads out") << "Meetings" << "Meetings/out/x.m4a" << QString() << false;
    QTest::newRow("no library root") << "" << "Meetings/Записи/x.m4a" << QString() << false;
    QTest::newRow("the meeting's own audio.m4a: once")
        << "Meetings" << "Meetings/Call/audio.m4a" << "Meetings/Call/audio.m4a" << false;
    // The "./" is cleaned away, so the source comes back in the same form as the meeting's audio
    // path and is recognised as the same file.
    QTest::newRow("its own audio.m4a by another way: once")
        << "Meetings" << "Meetings/Call/./audio.m4a" << "Meetings/Call/audio.m4a" << false;
    // The source keeps the path of the link and is not replaced by its target. Still, audioFiles()
    // lists the recording once, so it must compare the files the paths lead to, not the paths.
    QTest::newRow("a link to its own audio.m4a: once")
        << "Meetings" << "Meetings/Call/link.m4a" << "Meetings/Call/link.m4a" << false;
}

void TestMeeting::ownSourceAndAudioFiles()
{
    QFETCH(QString, root);
    QFETCH(QString, source);
    QFETCH(QString, own);
    QFETCH(bool, listed);

    QTemporaryDir home;
    const QDir base(home.path());
    QVERIFY(put(base.filePath(QStringLiteral("Meetings/Записи/x.m4a")), "audio"));
    QVERIFY(put(base.filePath(QStringLiteral("Meetings Old/x.m4a")), "audio"));
    QVERIFY(put(base.filePath(QStringLiteral("Elsewhere/x.m4a")), "audio"));
    // The put() calls above have made both Meetings and Elsewhere; the link needs the first as its
    // parent and the second as its target.
    QVERIFY(QFile::link(base.filePath(QStringLiteral("Elsewhere")), base.filePath(QStringLiteral("Meetings/out"))));
    const QString folder = base.filePath(QStringLiteral("Meetings/Call"));
    QVERIFY(put(QDir(folder).filePath(MeetingFile::audio), "audio"));
    QVERIFY(QFile::link(QDir(folder).filePath(MeetingFile::audio), QDir(folder).filePath(QStringLiteral("link.m4a"))));

    // An empty root is passed as null. Joined to the temporary folder it would name that folder
    // itself, and the "no library root" row would find its source inside.
    const Meeting meeting(folder, metaFor(base.filePath(source)),
                          root.isEmpty() ? QString() : home.path() + u'/' + root);
    const std::optional<QString> ownSource = meeting.ownSource();
    QCOMPARE(ownSource.has_value(), !own.isNull());
    if (ownSource)
        QCOMPARE(*ownSource, base.filePath(own));
    // The order is part of the check: the engine's audio.m4a comes first, and the meeting's own
    // source follows only if it is another file.
    QStringList audioFiles{QDir(folder).filePath(MeetingFile::audio)};
    if (listed)
        audioFiles.append(base.filePath(own));
    QCOMPARE(meeting.audioFiles(), audioFiles);
}

void TestMeeting::duration_data()
{
    QTest::addColumn<QString>("audio");     // copied to audio.m4a; "garbage" writes junk; empty: none
    QTest::addColumn<QString>("source");    // a file of the test's audio folder, or a path as is
    QTest::addColumn<QByteArray>("segments");
    QTest::addColumn<double>("expected");

    // The first phrase ends at 70 and the last one at 61.5. The fallback takes the end of the last
    // phrase, not the largest end, so 61.5 is expected. The malformed "words" value must not make
    // the phrases unreadable.
    const QByteArray phrases = R"([{"start": 0, "end": 70, "text": "a"}, {"start": 50, "end": 61.5, "text": "b",
        "words": "not a list"}])";
    // Both files can be read, and 2.5 shows that audio.m4a is preferred to the source, which would
    // give 1.0.
    QTest::newRow("engine audio") << "tone.m4a" << "tone.wav" << phrases << 2.5;
    QTest::newRow("source file") << QString() << "tone.wav" << phrases << 1.0;
    // The source could be measured at 1 second, yet it is not used: once audio.m4a exists but
    // cannot be read, the phrases decide. The source counts only when there is no audio.m4a, as in
    // the row above.
    QTest::newRow("unreadable audio: last phrase") << "garbage" << "tone.wav" << phrases << 61.5;
    QTest::newRow("text as audio: last phrase") << "text" << QString() << phrases << 61.5;
    QTest::newRow("source is a network address") << QString() << "http://127.0.0.1:9/tone.m4a" << phrases << 61.5;
    // An empty list has no last phrase, so the 7 seconds set before the load stay instead of
    // becoming zero or unset.
    QTest::newRow("no phrases: keeps its value") << "garbage" << QString() << QByteArray("[]") << 7.0;
    QTest::newRow("nothing: keeps its value") << QString() << "missing.m4a" << QByteArray() << 7.0;
}

void TestMeeting::duration()
{
    QFETCH(QString, audio);
    QFETCH(QString, source);
    QFETCH(QByteArray, segments);
    QFETCH(double, expected);

    QTemporaryDir dir;
    if (audio == u"garbage")
        QVERIFY(put(dir.filePath(MeetingFile::audio), QByteArray(4096, '\x5a')));
    else if (audio == u"text")
        QVERIFY(put(dir.filePath(MeetingFile::audio), QByteArray("Протокол встречи\n").repeated(50)));
    else if (!audio.isEmpty())
        QVERIFY(QFile::copy(m_audio.filePath(audio), dir.filePath(MeetingFile::audio)));
    if (!segments.isEmpty())
        QVERIFY(put(dir.filePath(MeetingFile::segments), segments));
    // A colon marks a network address, which is passed on unchanged; other names are looked up in
    // the shared audio folder. An empty source therefore names that folder itself, which is not an
    // audio file.
    const QString sourcePath = source.contains(u':') ? source : m_audio.filePath(source);

    EditableMeeting meeting(dir.path(), metaFor(sourcePath), QString());
    // Set before the spy is attached, so the spy counts only what the load changes. The value 7
    // differs from the other expected lengths, so a kept value cannot be mistaken for a measured
    // one.
    meeting.setDuration(7.0);
    QSignalSpy changed(&meeting, &Meeting::durationChanged);
    QFuture<std::optional<double>> load = meeting.loadDuration();
    // This wait blocks without running the event loop, so whatever the load has queued for this
    // thread is handled only by processEvents() below. Without that call the checks could still
    // see 7.
    load.waitForFinished();
    QCoreApplication::processEvents();

    QVERIFY(meeting.duration());
    // A tolerance is needed because an encoded file, AAC above all, need not last exactly as long
    // as the tone that was asked for.
    QVERIFY2(qAbs(*meeting.duration() - expected) < 0.1,
             qPrintable(QStringLiteral("duration %1, expected %2").arg(*meeting.duration()).arg(expected)));
    QCOMPARE(changed.count(), expected == 7.0 ? 0 : 1);
}

// ---- processing results ---------------------------------------------------------------------

void TestMeeting::finishReloadsResults()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.filePath(MeetingFile::summary), summaryJson));
    QVERIFY(put(dir.filePath(MeetingFile::segments),
                R"([{"start": 0, "end": 2, "text": "Добрый день", "speaker": "SPEAKER_00"},
                    {"start": 2, "end": 5, "text": "Начнём", "speaker": "SPEAKER_01"}])"));
    EditableMeeting meeting(dir.path(), metaFor(QStringLiteral("/x/a.m4a")), QString());
    // The folder has no document, so the meeting would not be done by itself. The done state
    // checked below comes from finish(), not from a file.
    meeting.setState(Meeting::State::running(QStringLiteral("audio"), 0.5));

    QVERIFY(finished(meeting));
    QCOMPARE(meeting.state(), Meeting::State::done());
    QVERIFY(meeting.summary());
    QCOMPARE(meeting.turns().size(), 2);
    QCOMPARE(meeting.transcriptText().value_or(QString()), QStringLiteral("Добрый день Начнём"));
    QCOMPARE(meeting.labels(), (QStringList{QStringLiteral("SPEAKER_00"), QStringLiteral("SPEAKER_01")}));

    // A second run that removed its summary and left a broken transcript.
    QVERIFY(QFile::remove(dir.filePath(MeetingFile::summary)));
    // The second phrase has no end and no text. One bad phrase makes the whole transcript
    // unreadable, so the valid "x" before it must not be taken over either.
    QVERIFY(put(dir.filePath(MeetingFile::segments), R"([{"start": 0, "end": 2, "text": "x"}, {"start": 2}])"));
    const QList<Turn> turns = meeting.turns();
    meeting.setState(Meeting::State::failed(QStringLiteral("Движок упал")));
    QSignalSpy summaryChanged(&meeting, &Meeting::summaryChanged);
    QVERIFY(finished(meeting));
    // The two results are treated differently: a summary that is gone is cleared, while a
    // transcript that cannot be read leaves the earlier turns and text in place. The failed state
    // set above gives way to done all the same.
    QCOMPARE(summaryChanged.count(), 1);
    QVERIFY(!meeting.summary());
    QCOMPARE(meeting.turns(), turns);
    QCOMPARE(meeting.transcriptText().value_or(QString()), QStringLiteral("Добрый день Начнём"));
    QCOMPARE(meeting.state(), Meeting::State::done());
}

void TestMeeting::unreadableResultsAreSaidOnce_data()
{
    BrokenResults::addRows();
}

void TestMeeting::unreadableResultsAreSaidOnce()
{
    QFETCH(BrokenResults::Kind, broken);
    QTemporaryDir dir;
    LogLines log(dir.filePath(QStringLiteral("Talvoren.log")));
    // The folder's name matters here: the log lines below call the meeting «Планёрка», although
    // its source file is a.m4a.
    const QString folder = dir.filePath(QStringLiteral("Планёрка"));
    QVERIFY(put(folder + QStringLiteral("/meeting.md"), "# Итоги\n"));
    const QString summary = QDir(folder).filePath(MeetingFile::summary);
    const QString segments = QDir(folder).filePath(MeetingFile::segments);
    QVERIFY(BrokenResults::make(summary, broken));
    QVERIFY(BrokenResults::make(segments, broken));
    // A file without read permission can still be read by the superuser, so under that account
    // this kind of damage cannot be produced and the row is skipped, not failed.
    if (BrokenResults::readableHere(broken))
        QSKIP("the superuser reads a file of mode 000");
    const QString summaryWhy = BrokenResults::reason(broken, summary);
    const QString segmentsWhy = BrokenResults::reason(broken, segments);

    // Made and finished twice, as a second scan and a second run do: each reason is logged once.
    for (int i = 0; i < 2; ++i) {
        // Each pass makes a new meeting, so what has already been logged must be remembered
        // outside the object. The summary is read at creation and again by finish(), four times in
        // all, and the transcript twice, yet the log may hold only one line for each.
        EditableMeeting meeting(folder, metaFor(QStringLiteral("/x/a.m4a")), QString());
        QVERIFY(!meeting.summary());
        QCOMPARE(meeting.summaryProblem(), std::optional<QString>(summaryWhy));
        QVERIFY(finished(meeting));
        QVERIFY(!meeting.summary());
        QVERIFY(meeting.turns().isEmpty());
        QCOMPARE(meeting.summaryProblem(), std::optional<QString>(summaryWhy));
        QCOMPARE(meeting.transcriptProblem(), std::optional<QString>(segmentsWhy));
    }
    // The whole log is compared, so any extra line fails the test. The summary's line comes first
    // because creation already reads the summary, while the transcript waits for finish().
    QCOMPARE(log.all(),
             (QStringList{QStringLiteral("резюме встречи «Планёрка» не прочитано: summary.json — ") + summaryWhy,
                          QStringLiteral("расшифровка встречи «Планёрка» не прочитана: segments.json — ") + segmentsWhy}));

    // Results that read again leave no problem behind.
    EditableMeeting meeting(folder, metaFor(QStringLiteral("/x/a.m4a")), QString());
    // The meeting above was made while the files were still broken, so it starts with a summary
    // problem to clear. Removing comes before writing because put() could not open a file of mode
    // 000, while deleting it needs only rights to the folder.
    QVERIFY(QFile::remove(summary) && QFile::remove(segments));
    QVERIFY(put(summary, summaryJson));
    QVERIFY(put(segments, R"([{"start": 0, "end": 2, "text": "Добрый день", "speaker": "SPEAKER_00"}])"));
    QSignalSpy told(&meeting, &Meeting::summaryProblemChanged);
    QVERIFY(finished(meeting));
    QVERIFY(meeting.summary());
    QCOMPARE(meeting.turns().size(), 1);
    QVERIFY(!meeting.summaryProblem());
    QVERIFY(!meeting.transcriptProblem());
    // One signal, for the summary's problem going away.
    QCOMPARE(told.count(), 1);
}

void TestMeeting::silence()
{
    QTemporaryDir dir;
    QVERIFY(put(dir.filePath(MeetingFile::document), "# —\n"));
    QVERIFY(put(dir.filePath(MeetingFile::segments), "[]"));
    EditableMeeting meeting(dir.path(), metaFor(QStringLiteral("/x/a.m4a")), QString());
    QVERIFY(meeting.state().isDone());
    QVERIFY(!meeting.isSilent());  // not indexed yet

    QVERIFY(finished(meeting));
    // Finishing has read an empty list of phrases. Now the meeting is known to hold no speech,
    // whereas before it was merely not known.
    QVERIFY(meeting.isSilent());

    // Silence is a statement about a finished meeting: with the same empty transcript, a queued
    // one is not silent.
    meeting.setState(Meeting::State::queued());
    QVERIFY(!meeting.isSilent());
    meeting.setState(Meeting::State::done());
    // Spaces and tabs are not speech, so a phrase made only of them leaves the meeting silent.
    meeting.index({Segment::fromPhrase({0, 1, QStringLiteral(" \t "), std::nullopt})});
    QVERIFY(meeting.isSilent());
    meeting.index({Segment::fromPhrase({0, 1, QStringLiteral("Алло?"), std::nullopt})});
    QVERIFY(!meeting.isSilent());
}

void TestMeeting::indexDerivesSpeakerData()
{
    QTemporaryDir dir;
    EditableMeeting meeting(dir.path(), metaFor(QStringLiteral("/x/a.m4a")), QString());
    QSignalSpy colours(&meeting, &Meeting::colorSlotsChanged);
    const QList<Segment> segments = {
        Segment::fromPhrase({0, 10, QStringLiteral("раз"), QStringLiteral("SPEAKER_2")}),
        Segment::fromPhrase({10, 40, QStringLiteral("два"), QStringLiteral("SPEAKER_10")}),
        Segment::fromPhrase({40, 45, QStringLiteral("три"), std::nullopt}),
    };
    meeting.index(segments);
    // SPEAKER_2 speaks first but is listed second: labels are ordered as text, where "1" comes
    // before "2", not by appearance or by number. The third phrase has no speaker, so it adds to
    // the text below but not to the labels, speakers or colour slots.
    QCOMPARE(meeting.labels(), (QStringList{QStringLiteral("SPEAKER_10"), QStringLiteral("SPEAKER_2")}));
    QCOMPARE(meeting.speakers().size(), 2);
    QCOMPARE(meeting.speakers().first().label, QStringLiteral("SPEAKER_10"));
    QCOMPARE(meeting.transcriptText().value_or(QString()), QStringLiteral("раз два три"));
    QCOMPARE(meeting.colorSlots().size(), 2);
    // Two speakers get their slots in one step, so observers are told once per index, not once per
    // speaker.
    QCOMPARE(colours.count(), 1);

    // Naming a speaker after the user's own name takes it out of the palette.
    Meta meta = meeting.meta();
    meta.names.insert(QStringLiteral("SPEAKER_2"), QStringLiteral("Иван Петров"));
    meeting.setMeta(meta);
    // The user's name is in lower case with two spaces, the speaker's is "Иван Петров". They must
    // match, so case and repeated spaces do not count in the comparison.
    meeting.setMe({QStringLiteral("иван  петров")});
    // The user's label stays in the map with -1 as its mark. A label missing from the map would
    // give the default value 0, so this also shows that the entry is there.
    QCOMPARE(meeting.colorSlots().value(QStringLiteral("SPEAKER_2")), -1);
    QVERIFY(meeting.colorSlots().value(QStringLiteral("SPEAKER_10")) >= 0);
}

void TestMeeting::speakerColor_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("color");
    // SPEAKER_00 hashes to slot 7, SPEAKER_01 to slot 4; SPEAKER_02 is the user.
    QTest::newRow("own voice, light") << "SPEAKER_02" << false << "#007aff";
    QTest::newRow("own voice, dark") << "SPEAKER_02" << true << "#0a84ff";
    QTest::newRow("slot 7, light") << "SPEAKER_00" << false << "#3f9775";
    QTest::newRow("slot 4, light") << "SPEAKER_01" << false << "#1e683d";
    QTest::newRow("slot 4, dark") << "SPEAKER_01" << true << "#74d697";
    // "Guest" does not speak in this meeting and has no slot. It gets the neutral grey, which is
    // the same in both schemes, and so does a phrase without a label.
    QTest::newRow("no slot") << "Guest" << false << "#8e8e93";
    QTest::newRow("no slot, dark") << "Guest" << true << "#8e8e93";
    QTest::newRow("no label") << QString() << false << "#8e8e93";
}

// The colour is a light and dark pair: resolving it for the other scheme needs no new slots.
void TestMeeting::speakerColor()
{
    QFETCH(QString, label);
    QFETCH(bool, dark);
    QFETCH(QString, color);
    QTemporaryDir dir;
    EditableMeeting meeting(dir.path(), metaFor(QStringLiteral("/x/a.m4a")), QString());
    Meta meta = meeting.meta();
    meta.names.insert(QStringLiteral("SPEAKER_02"), QStringLiteral("Анна"));
    meeting.setMeta(meta);
    meeting.setMe({QStringLiteral("анна")});
    // Here the names and the user are known before the first index; indexDerivesSpeakerData sets
    // them afterwards. The user's label must be recognised in either order.
    meeting.index({
        Segment::fromPhrase({0, 10, QStringLiteral("раз"), QStringLiteral("SPEAKER_00")}),
        Segment::fromPhrase({10, 20, QStringLiteral("два"), QStringLiteral("SPEAKER_01")}),
        Segment::fromPhrase({20, 30, QStringLiteral("три"), QStringLiteral("SPEAKER_02")}),
    });
    // A null label in the row becomes an absent one, since speakerColor() takes an optional and an
    // empty string would be a label.
    const std::optional<QString> asked = label.isNull() ? std::nullopt : std::optional<QString>(label);
    QCOMPARE(meeting.speakerColor(asked).resolve(dark).name(), color);
}

// ---- observation and saving -----------------------------------------------------------------

void TestMeeting::observersAreToldOfChanges()
{
    QTemporaryDir dir;
    EditableMeeting meeting(dir.path(), metaFor(QStringLiteral("/x/Standup.m4a")), QString());
    QSignalSpy state(&meeting, &Meeting::stateChanged);
    QSignalSpy duration(&meeting, &Meeting::durationChanged);
    QSignalSpy notes(&meeting, &Meeting::notesChanged);
    QSignalSpy room(&meeting, &Meeting::roomNameChanged);
    QSignalSpy text(&meeting, &Meeting::transcriptTextChanged);
    QSignalSpy me(&meeting, &Meeting::meChanged);
    QSignalSpy meta(&meeting, &Meeting::metaChanged);
    QSignalSpy summary(&meeting, &Meeting::summaryChanged);
    QSignalSpy turns(&meeting, &Meeting::turnsChanged);
    QSignalSpy speakers(&meeting, &Meeting::speakersChanged);
    QSignalSpy title(&meeting, &Meeting::titleChanged);

    // Compared values: equal assignments are silent.
    meeting.setState(Meeting::State::queued());
    meeting.setState(Meeting::State::running(QStringLiteral("audio"), 0));
    meeting.setState(Meeting::State::running(QStringLiteral("audio"), 0));
    meeting.setState(Meeting::State::running(QStringLiteral("audio"), 0.25));
    meeting.setState(Meeting::State::failed(QStringLiteral("a")));
    meeting.setState(Meeting::State::failed(QStringLiteral("b")));
    // The meeting starts queued, so the first assignment is silent. Running at 0, running at 0.25,
    // failed with "a" and failed with "b" make four; the repeated running state adds nothing. A
    // new progress value or a new error text is thus a change of its own.
    QCOMPARE(state.count(), 4);
    meeting.setDuration(12.5);
    meeting.setDuration(12.5);
    meeting.setNotes(QString());
    meeting.setNotes(QStringLiteral("x"));
    meeting.setRoomName(std::nullopt);
    meeting.setRoomName(QStringLiteral("Планёрка"));
    meeting.setRoomName(QStringLiteral("Планёрка"));
    // The text starts absent, and absent differs from empty, so the first assignment tells and the
    // second does not. The notes start as an empty string instead, so setting them to empty above
    // is silent.
    meeting.setTranscriptText(QString());
    meeting.setTranscriptText(QString());
    meeting.setMe({});
    QCOMPARE(duration.count(), 1);
    QCOMPARE(notes.count(), 1);
    QCOMPARE(room.count(), 1);
    QCOMPARE(text.count(), 1);
    QCOMPARE(me.count(), 0);
    // The one title change comes from the room name, which replaces "Standup", taken from the
    // source's file name.
    QCOMPARE(title.count(), 1);

    // Records and lists: every assignment tells.
    meeting.setMeta(meeting.meta());
    meeting.setMeta(meeting.meta());
    // The summary was absent already, but it is not compared, so the signal is still sent.
    // Observers of these records must not take a signal as proof that something differs.
    meeting.setSummary(std::nullopt);
    meeting.setTurns({});
    meeting.setSpeakers({});
    QCOMPARE(meta.count(), 2);
    QCOMPARE(summary.count(), 1);
    QCOMPARE(turns.count(), 1);
    QCOMPARE(speakers.count(), 1);
    // Still one: the title is derived and compared, so new records that leave it at "Планёрка" do
    // not announce it.
    QCOMPARE(title.count(), 1);
}

void TestMeeting::saveMeta()
{
    QTemporaryDir dir;
    Meta meta = metaFor(QStringLiteral("/home/u/Записи/a.m4a"));
    meta.link = QStringLiteral("https://meet.google.com/abc");
    meta.fresh = true;
    EditableMeeting meeting(dir.path(), meta, QString());
    QSignalSpy changed(&meeting, &Meeting::metaChanged);
    QVERIFY(meeting.saveMeta());
    // Saving writes what the meeting already holds, so observers of the record have nothing to
    // hear about.
    QCOMPARE(changed.count(), 0);
    // The record read back must equal the one written as a whole, including the link, the fresh
    // mark and the time with its zone.
    QCOMPARE(Meta::read(dir.filePath(MeetingFile::meta)), std::optional<Meta>(meta));

    // Changing the record in memory leaves the file alone until the next save.
    meta.fresh.reset();
    meeting.setMeta(meta);
    // The file still holds the mark that was just reset in memory, so setMeta() alone does not
    // store a change; the caller has to follow it with saveMeta().
    QVERIFY(Meta::read(dir.filePath(MeetingFile::meta))->fresh);

    // This folder was never made. Saving must fail and give a reason instead of creating it, so a
    // meeting whose folder has been deleted does not come back as a folder with only its record.
    const Meeting gone(dir.filePath(QStringLiteral("removed")), meta, QString());
    QString error;
    QVERIFY(!gone.saveMeta(&error));
    QVERIFY(!error.isEmpty());
}

// This main creates a QCoreApplication, which gives the tests the event loop they wait on and
// needs no display. The moc file is included below because the class with Q_OBJECT is declared in
// this source file, not in a header.
QTEST_GUILESS_MAIN(TestMeeting)
#include "tst_meeting.moc"
