// The recovery of unfinished recordings on folders the tests make with real ffmpeg tracks and a
// real library on a temporary root: a recording handed over with its link, bare mixes of
// folders without usable times, a folder another process still writes, a folder already
// delivered, symbolic links, and a user's own files that must survive; and all of it on a
// shared thread pool of one or two threads, as a one- or two-core machine has it.
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"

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

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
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
        recovery = std::make_unique<Recovery>(
            *library, [this] { return recordings; }, [](const QString &) { return false; });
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

    bool run()
    {
        recovery->run();
        return QTest::qWaitFor([this] { return recovery->isFinished(); }, 60000);
    }

    TempHome home;
    QString recordings;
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

    void aRecordingIsHandedOverWithItsLink()
    {
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name);
        write(QDir(folder).filePath(QStringLiteral(".writing")), {});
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

    void aFolderAnotherProcessWritesIsLeftAlone()
    {
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name);
        QProcess holder;
        holder.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\"; flock -x 9; echo held; exec sleep 60"),
                                              QDir(folder).filePath(QStringLiteral(".writing"))});
        QVERIFY(holder.waitForReadyRead(5000));
        QVERIFY(rig.run());
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("недописанную запись не трогаю — её ещё пишет другой Talvoren: ") + name});
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("mic.aac"))));
        QVERIFY(rig.library->meetings().isEmpty());
        holder.kill();
        holder.waitForFinished();
    }

    void aLockFileAloneStays()
    {
        Rig rig;
        const QString name = QStringLiteral("Созвон 05.03.2026 14-07-09");
        const QString folder = rig.folder(name, 0);
        write(QDir(folder).filePath(QStringLiteral(".writing")), {});
        QVERIFY(rig.run());
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("восстанавливаю недописанную запись: ") + name});
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".writing"))));
        QVERIFY(rig.library->meetings().isEmpty());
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
        QThreadPool *shared = QThreadPool::globalInstance();
        QThreadPool *pool = WorkPools::bulk();
        const int sharedBefore = shared->maxThreadCount();
        const int before = pool->maxThreadCount();
        shared->setMaxThreadCount(threads);
        pool->setMaxThreadCount(threads);
        const auto restore = qScopeGuard([=] {
            shared->setMaxThreadCount(sharedBefore);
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
        QVERIFY(shared->waitForDone(30000));
        QVERIFY(pool->waitForDone(30000));
    }
};

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
