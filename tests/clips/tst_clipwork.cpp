// The clip sheet's rendering: one render for a copy and a save of the same clip, a new folder
// for a changed clip or a file gone meanwhile, progress that ends with the render, failures told
// and cleared, the private folders and files, the saved copy put in place whole, the sweep of old
// clip folders, stopping at quit, and one real export.

#include "clipfixture.h"
#include "clips/clipart.h"
#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "clips/clipwork.h"
#include "editablemeeting.h"
#include "loglines.h"
#include "services/log.h"
#include "testaudio.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <mutex>
#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

// An export that writes a small file of its own, counts its calls, can be held half-way and can
// fail; it keeps the last progress callback so a test can report late.
struct FakeExport {
    std::atomic<int> calls{0};
    std::atomic<bool> fail{false};
    std::atomic<bool> held{false};
    QSemaphore gate;
    std::mutex mutex;
    std::function<void(double)> lastProgress;

    void run(const ClipFrame &frame, const QString &destination, const std::function<void(double)> &progress,
             std::stop_token stop)
    {
        ++calls;
        {
            const std::lock_guard lock(mutex);
            lastProgress = progress;
        }
        progress(0.5);
        if (held) {
            while (!gate.tryAcquire(1, 10)) {
                if (stop.stop_requested())
                    throw ClipExport::Failure(ClipExport::Failure::Kind::Cancelled, u"остановлено"_s);
            }
        }
        if (fail)
            throw ClipExport::Failure(ClipExport::Failure::Kind::Encoder, u"кодер отказал"_s);
        QFile out(destination);
        if (!out.open(QIODevice::WriteOnly))
            throw ClipExport::Failure(ClipExport::Failure::Kind::File, u"не пишется"_s);
        out.write("clip of " + QByteArray::number(frame.clip().words.size()) + " words #" +
                  QByteArray::number(calls.load()));
        out.close();
        progress(1.0);
    }
};

// Only the user may read and write it (and enter it, for a folder).
bool isPrivate(const QString &path, bool folder)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (folder)
        owner |= QFileDevice::ExeOwner;
    const QFileDevice::Permissions p = QFile::permissions(path);
    return !(p & others) && (p & owner) == owner;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestClipWork : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<FakeExport> m_fake;
    QTemporaryDir m_dir;
    std::optional<ClipArt> m_art;
    std::unique_ptr<EditableMeeting> m_meeting;
    std::optional<Clip::Source> m_source;

    ClipFrame frame(bool markFirst = false)
    {
        Clip clip = m_source->fit({0, m_source->count()}, true)->clip;
        clip.words[0].mark = markFirst;
        return *ClipFrame::make(clip, *m_art);
    }

    // Renders and waits for the answer.
    std::optional<QString> render(ClipWork &work, const ClipFrame &f)
    {
        std::optional<std::optional<QString>> answer;
        work.render(f, [&answer](std::optional<QString> file) { answer = file; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20'000))
            return u"(no answer)"_s;
        return *answer;
    }

    std::pair<ClipWork::Saving, QString> save(ClipWork &work, const ClipFrame &f, const QString &target)
    {
        std::optional<std::pair<ClipWork::Saving, QString>> answer;
        work.save(f, target, [&answer](ClipWork::Saving s, const QString &reason) { answer = std::pair{s, reason}; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20'000))
            return {ClipWork::Saving::NotRendered, u"(no answer)"_s};
        return *answer;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_art = ClipArt::load();
        QVERIFY(m_art);
        const Turn turn = ClipFixture::turn(0, u"раз два три"_s, {2.0, 2.6, 5.0});
        m_meeting = ClipFixture::meeting(m_dir.filePath(u"meeting"_s), {turn});
        m_source = Clip::Source::make(*m_meeting, turn);
        QVERIFY(m_source);
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Log::setFile(m_home->file(u"Talvoren.log"_s));
        m_fake = std::make_shared<FakeExport>();
        ClipWork::setExport([fake = m_fake](const ClipFrame &f, const QString &to,
                                            const std::function<void(double)> &progress,
                                            std::stop_token stop) { fake->run(f, to, progress, stop); });
    }

    void cleanup()
    {
        m_fake->held = false;
        m_fake->gate.release(10);
        ClipWork::setExport(nullptr);
        m_home.reset();
    }

    // Copy, then save: one render into <cache>/Talvoren/clips/<UUID>/<name>, private to the
    // user, and the saved file is a copy of it.
    void oneRenderForCopyAndSave()
    {
        auto work = ClipWork::make(u"2025-03-05 12-00 Встреча.mp4"_s);
        const ClipFrame f = frame();
        const std::optional<QString> file = render(*work, f);
        QVERIFY(file);
        const QFileInfo info(*file);
        QCOMPARE(info.fileName(), u"2025-03-05 12-00 Встреча.mp4"_s);
        QCOMPARE(info.absoluteDir().absolutePath(),
                 m_home->file(u".cache/Talvoren/clips/"_s) + info.absoluteDir().dirName());
        const QString uuid = info.absoluteDir().dirName();
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QCOMPARE(uuid, uuid.toUpper());
        QVERIFY(isPrivate(info.absolutePath(), true));
        QVERIFY(isPrivate(ClipWork::root(), true));
        QVERIFY(isPrivate(*file, false));
        QVERIFY(!work->progress());
        QCOMPARE(work->made()->path, *file);

        QCOMPARE(render(*work, f), file);
        const QString target = m_dir.filePath(u"saved.mp4"_s);
        const auto [outcome, reason] = save(*work, f, target);
        QCOMPARE(outcome, ClipWork::Saving::Placed);
        QCOMPARE(m_fake->calls.load(), 1);
        QCOMPARE(contents(target), contents(*file));
    }

    // A changed clip, or a file removed meanwhile, is rendered again into a new folder.
    void rendersAgain_data()
    {
        QTest::addColumn<bool>("markChanged");
        QTest::addColumn<bool>("fileRemoved");
        QTest::newRow("a mark changed") << true << false;
        QTest::newRow("the file was removed") << false << true;
    }
    void rendersAgain()
    {
        QFETCH(bool, markChanged);
        QFETCH(bool, fileRemoved);
        auto work = ClipWork::make(u"clip.mp4"_s);
        const std::optional<QString> first = render(*work, frame());
        QVERIFY(first);
        if (fileRemoved)
            QVERIFY(QFile::remove(*first));
        const ClipFrame next = frame(markChanged);
        QVERIFY(!work->holds(next.clip()));
        const std::optional<QString> second = render(*work, next);
        QVERIFY(second);
        QCOMPARE(m_fake->calls.load(), 2);
        QVERIFY(QFileInfo(*second).absolutePath() != QFileInfo(*first).absolutePath());
        QVERIFY(QFileInfo::exists(*second));
        QCOMPARE(work->made()->clip, next.clip());
    }

    // The bar shows the export's progress and goes with its end; a report that comes after
    // the end does not bring it back.
    void progressEndsWithTheRender()
    {
        auto work = ClipWork::make(u"clip.mp4"_s);
        m_fake->held = true;
        std::optional<std::optional<QString>> answer;
        work->render(frame(), [&answer](std::optional<QString> file) { answer = file; });
        QCOMPARE(work->progress(), std::optional<double>(0));
        QTRY_COMPARE(work->progress(), std::optional<double>(0.5));
        m_fake->gate.release();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!work->progress());
        QSignalSpy changed(work.get(), &ClipWork::changed);
        std::function<void(double)> late;
        {
            const std::lock_guard lock(m_fake->mutex);
            late = m_fake->lastProgress;
        }
        late(0.9);
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QVERIFY(!work->progress());
        QCOMPARE(changed.size(), 0);
    }

    // A failed render is logged and shown; the next one clears it as it starts.
    void failureShownAndCleared()
    {
        auto work = ClipWork::make(u"clip.mp4"_s);
        LogLines log(m_home->file(u"Talvoren.log"_s));
        m_fake->fail = true;
        QVERIFY(!render(*work, frame()));
        QVERIFY(work->failed());
        QVERIFY(!work->progress());
        QVERIFY(!work->made());
        Log::flush();
        QCOMPARE(log.take(), QStringList{u"ролик не собрался: кодер отказал"_s});

        m_fake->fail = false;
        m_fake->held = true;
        bool done = false;
        work->render(frame(), [&done](std::optional<QString>) { done = true; });
        QVERIFY(!work->failed());
        QVERIFY(work->progress());
        m_fake->gate.release();
        QTRY_VERIFY(done);
        QVERIFY(!work->failed());
        QVERIFY(work->made());
    }

    // A render goes on after the sheet let go of its work, and still answers.
    void renderOutlivesItsOwner()
    {
        auto work = ClipWork::make(u"clip.mp4"_s);
        const std::weak_ptr<ClipWork> weak = work;
        m_fake->held = true;
        std::optional<std::optional<QString>> answer;
        work->render(frame(), [&answer](std::optional<QString> file) { answer = file; });
        work.reset();
        QVERIFY(!weak.expired());
        m_fake->gate.release();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QVERIFY(QFileInfo::exists(**answer));
        QTRY_VERIFY(weak.expired());
    }

    // Quitting asks an export under way to stop; it ends as a failure, not a file.
    void stopAllEndsTheExport()
    {
        auto work = ClipWork::make(u"clip.mp4"_s);
        m_fake->held = true;
        std::optional<std::optional<QString>> answer;
        work->render(frame(), [&answer](std::optional<QString> file) { answer = file; });
        QTRY_COMPARE(work->progress(), std::optional<double>(0.5));
        ClipWork::stopAll();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
        QVERIFY(work->failed());
        // Later renders are not stopped by it.
        m_fake->held = false;
        QVERIFY(render(*work, frame()));
    }

    // Saving puts a whole copy in place, over a file already there; a failure leaves what was
    // there, and a folder at the target is never touched.
    void place_data()
    {
        QTest::addColumn<QString>("there");  // "file", "folder" or "nothing"
        QTest::addColumn<bool>("sourceGone");
        QTest::addColumn<bool>("placed");
        QTest::newRow("a new file") << u"nothing"_s << false << true;
        QTest::newRow("over an existing file") << u"file"_s << false << true;
        QTest::newRow("a folder at the target") << u"folder"_s << false << false;
        QTest::newRow("a failed copy keeps the old file") << u"file"_s << true << false;
    }
    void place()
    {
        QFETCH(QString, there);
        QFETCH(bool, sourceGone);
        QFETCH(bool, placed);
        QTemporaryDir out;
        const QString source = out.filePath(u"rendered.mp4"_s);
        QVERIFY(write(source, "new clip"));
        if (sourceGone)
            QVERIFY(QFile::remove(source));
        const QString target = out.filePath(u"Мой ролик.mp4"_s);
        if (there == u"file")
            QVERIFY(write(target, "old clip"));
        if (there == u"folder") {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(write(target + u"/inside.txt"_s, "keep me"));
        }
        const std::optional<ClipWork::Refusal> error = ClipWork::place(source, target);
        QCOMPARE(!error.has_value(), placed);
        if (placed) {
            QCOMPARE(contents(target), QByteArray("new clip"));
        } else {
            QVERIFY(!error->sentence.isEmpty());
            if (there == u"file")
                QCOMPARE(contents(target), QByteArray("old clip"));
            if (there == u"folder")
                QCOMPARE(contents(target + u"/inside.txt"_s), QByteArray("keep me"));
        }
        // No half-written copy is left beside it.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 qsizetype(sourceGone ? (there == u"file" ? 1 : 0) : (there == u"folder" ? 1 : 2)));
    }

    // A save that cannot put its copy in place says why and logs it.
    void saveRefusedIsLogged()
    {
        auto work = ClipWork::make(u"clip.mp4"_s);
        LogLines log(m_home->file(u"Talvoren.log"_s));
        const QString target = m_dir.filePath(u"taken"_s);
        QVERIFY(QDir().mkpath(target));
        const auto [outcome, reason] = save(*work, frame(), target);
        QCOMPARE(outcome, ClipWork::Saving::Refused);
        QVERIFY(reason.contains(u"папка"_s));
        QVERIFY(QFileInfo(target).isDir());
        Log::flush();
        QCOMPARE(log.take(), QStringList{u"ролик не сохранился: "_s + reason});
    }

    // Clip folders older than a day go; newer ones and anything not named like a clip folder
    // stay.
    void sweep()
    {
        const QDateTime now = QDateTime::currentDateTime();
        struct Folder {
            QString name;
            int hoursOld;
            bool stays;
        };
        const QList<Folder> folders{
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), 30, false},
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), 2, true},
            {u"notes"_s, 48, true},
        };
        for (const Folder &f : folders) {
            const QString path = ClipWork::root() + u'/' + f.name;
            QVERIFY(QDir().mkpath(path));
            QVERIFY(write(path + u"/clip.mp4"_s, "x"));
            const qint64 when = now.addSecs(-3600 * f.hoursOld).toSecsSinceEpoch();
            const utimbuf times{time_t(when), time_t(when)};
            QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
        }
        ClipWork::sweep(now);
        for (const Folder &f : folders)
            QCOMPARE(QFileInfo::exists(ClipWork::root() + u'/' + f.name + u"/clip.mp4"_s), f.stays);
    }

    // The real export once: an MPEG-4 file of the clip, private to the user.
    void realExport()
    {
        ClipWork::setExport(nullptr);
        const QString folder = m_dir.filePath(u"tones"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(TestAudio::make(folder + u"/audio.m4a"_s, u"sine=frequency=440:sample_rate=16000"_s, 8));
        const Turn turn = ClipFixture::turn(0, u"раз два"_s, {2.0, 2.6});
        const auto meeting = ClipFixture::meeting(folder, {turn});
        const std::optional<Clip::Source> source = Clip::Source::make(*meeting, turn);
        QVERIFY(source);
        const std::optional<ClipFrame> f = ClipFrame::make(source->fit({0, 2}, true)->clip, *m_art);
        QVERIFY(f);
        auto work = ClipWork::make(u"real.mp4"_s);
        QSignalSpy changed(work.get(), &ClipWork::changed);
        const std::optional<QString> file = render(*work, *f);
        QVERIFY(file);
        QVERIFY(changed.size() >= 2);
        QCOMPARE(contents(*file).mid(4, 4), QByteArray("ftyp"));
        QVERIFY(isPrivate(*file, false));
    }
};

QTEST_MAIN(TestClipWork)
#include "tst_clipwork.moc"
