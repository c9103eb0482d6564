// The hand-over of a recording folder to the library, on folders the tests make with real
// ffmpeg tracks: which side files travel with the mix, whose name the timeline carries, the
// log line, and a mix that fails leaving everything as it was.
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"

#include "library/library.h"
#include "library/meeting.h"
#include "recording/bridge/speakertimeline.h"
#include "recording/handover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool tone(const QString &file, const QString &source)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                                            "-c:a", "aac", "-f", "adts", file});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
}

} // namespace

class TestHandOver : public QObject {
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

    void sideFiles_data()
    {
        QTest::addColumn<bool>("callLog");
        QTest::addColumn<bool>("micTrack");
        QTest::addColumn<bool>("speakers");
        QTest::addColumn<QString>("me"); // "" absent; "*" the account's name
        QTest::newRow("no call log, a voice") << false << true << true << "*";
        QTest::newRow("no call log, no microphone track") << false << false << false << "";
        QTest::newRow("call log naming the user, a voice") << true << true << true << "Оля";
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
        const QString folder = QDir(options.root).filePath(QStringLiteral("Записи/") + name);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(tone(QDir(folder).filePath(QStringLiteral("system.aac")), "sine=frequency=440:duration=4"));
        if (micTrack) {
            // Speech in bursts over a faint floor.
            QVERIFY(tone(QDir(folder).filePath(QStringLiteral("mic.aac")),
                         "aevalsrc=exprs='0.4*sin(2*PI*660*t)*lt(mod(t\\,2)\\,1)+0.004*(random(0)-0.5)':s=48000:d=4"));
        }
        const QDateTime from(QDate(2026, 12, 13), QTime(14, 5, 9));
        const QDateTime to = from.addSecs(4);
        if (callLog) {
            QFile log(QDir(folder).filePath(QStringLiteral("call.jsonl")));
            QVERIFY(log.open(QIODevice::WriteOnly));
            const qint64 t = from.addSecs(1).toMSecsSinceEpoch();
            log.write(QStringLiteral("{\"platform\":\"meet\",\"url\":\"https://meet.google.com/abc-defg-hij\",\"t\":%1,"
                                     "\"participants\":[{\"name\":\"Оля\",\"self\":true,\"speaking\":true,\"muted\":false},"
                                     "{\"name\":\"Пётр\",\"self\":false,\"speaking\":false,\"muted\":false}]}\n")
                          .arg(t)
                          .toUtf8());
        }

        std::optional<std::optional<QString>> result;
        QObject context;
        HandOver::deliver(library, {folder, from, to, QStringLiteral("https://meet.google.com/abc-defg-hij"), QStringLiteral("Chrome")},
                          &context, [&result](const std::optional<QString> &error) { result = error; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::nullopt);

        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(library.meetings().size(), 1);
        const Meeting *meeting = library.meetings().first();
        QCOMPARE(meeting->meta().source, folder + QStringLiteral(".m4a"));
        QCOMPARE(meeting->meta().app, std::optional(QStringLiteral("Chrome")));
        const QDir meetingFolder(meeting->folder());
        QCOMPARE(meetingFolder.exists(QStringLiteral("call.jsonl")), callLog);
        QCOMPARE(meetingFolder.exists(QStringLiteral("speakers.json")), speakers);
        QCOMPARE(QDir(QFileInfo(folder).path()).entryList(QDir::Files), QStringList{name + QStringLiteral(".m4a")});

        const QStringList lines = m_log->take();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("в очередь: %1.m4a, реплик по снимкам из браузера: %2, твоих по микрофону: ")
                                             .arg(name)
                                             .arg(callLog ? 1 : 0)));
        if (!micTrack)
            QVERIFY(lines.first().endsWith(QStringLiteral("твоих по микрофону: 0")));
        if (!speakers)
            return;
        QFile file(meetingFolder.filePath(QStringLiteral("speakers.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto timeline = SpeakerTimeline::fromJson(file.readAll());
        QVERIFY(timeline);
        if (me.isEmpty())
            QCOMPARE(timeline->me, std::nullopt);
        else if (me == QLatin1String("*"))
            QCOMPARE(timeline->me, std::optional(Library::systemFullUserName()));
        else
            QCOMPARE(timeline->me, std::optional(me));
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
        for (const char *file : {"mic.aac", "system.aac", ".writing"})
            QVERIFY(QFile(QDir(folder).filePath(QLatin1String(file))).open(QIODevice::WriteOnly));
        QFile log(QDir(folder).filePath(QStringLiteral("call.jsonl")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/1\",\"t\":1,\"participants\":[]}\n");
        log.close();

        std::optional<std::optional<QString>> result;
        QObject context;
        const QDateTime from(QDate(2026, 12, 13), QTime(14, 5, 9));
        HandOver::deliver(library, {folder, from, from.addSecs(5), std::nullopt, std::nullopt}, &context,
                          [&result](const std::optional<QString> &error) { result = error; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(*result, std::optional(QStringLiteral("обе дорожки пустые")));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
        QCOMPARE(QDir(QFileInfo(folder).path()).entryList(QDir::Files), QStringList{});
        QVERIFY(library.meetings().isEmpty());
        QVERIFY(m_log->take().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
